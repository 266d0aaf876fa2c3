#pragma once
// The look the setup screens share: embedded fonts, Dear ImGui style, the scale rules and the widgets. Drawing
// only; the window and its events belong to the host.
#include <imgui.h>

#include <string>

namespace qor_setup {

extern ImFont* title_font; // 92 px
extern ImFont* menu_font;  // 52 px
extern ImFont* body_font;  // 30 px

bool load_setup_fonts();
void apply_setup_style();
void set_ui_scale(float v);
float ui_scale_x(float v);
float ui_scale();
void set_ui_viewport_size(float width, float height);
ImVec2 ui_viewport_size();
void draw_screen_backdrop();
void begin_screen(const char* title, bool accent, bool compact);
void end_screen();
float screen_margin();
void draw_gradient_text(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 top, ImU32 bottom,
                        const char* text, float shadow);
// 0 nothing, 2 activated, -1 / 1 the left / right arrow.
int menu_button(const char* label, bool focused, bool enabled);
int settings_row(const char* label, const char* value, bool non_default, bool focused, bool arrows,
                 const char* description);
int draw_row(const char* label, const char* value, bool non_default, bool focused, bool arrows,
             const char* description, bool upper_case);

// A block of rows on the left with the description panel on the right: the hovered row's description, else
// the focused row's, else the one shown last (by any block), else the block's fallback.
void begin_rows(const char* id);
void set_rows_fallback_text(const char* text);
void end_rows();
const std::string& rows_shown_description();

// The items of a popup the caller opened; the index clicked in this frame, else -1.
int choice_popup(const char* id, const char* const* items, int count, int current);
// One lobby player: a dot, the name (" (you)" for the local player) and the ping ("—" when negative).
void player_row(const char* name, bool is_you, int ping_ms);
// A card with the text and a COPY square; true when clicked.
bool copy_card(const std::string& text);
void text_paragraph(const char* text, ImU32 colour);
void spinner(float radius, float thickness);
// Fades the whole window toward the backdrop colour; alpha 0 or below draws nothing.
void dim_screen(float alpha);

// The glyph ranges the fonts are built with (every character the setup texts use).
const ImWchar* setup_glyph_ranges();

} // namespace qor_setup
