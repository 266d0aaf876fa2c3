#pragma once
// The look the setup screens share: embedded fonts, Dear ImGui style, the scale rules and the widgets. Drawing
// only; the window and its events belong to the host.
#include <imgui.h>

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

// The glyph ranges the fonts are built with (every character the setup texts use).
const ImWchar* setup_glyph_ranges();

} // namespace qor_setup
