#pragma once
// The widgets of the full-screen layer: menu rows with a title and a wrapped summary, rows with a value,
// an image or a toggle switch, headings, floating buttons, the navigation bar's title, buttons and tabs,
// and the horizontal menu of large tiles. All share one
// hit-testing row, one highlight (a translucent fill with a pulsing border, gliding between items under
// keyboard or pad navigation) and one text routine with a one-unit drop shadow. The arithmetic lives in
// the plain functions below; the rest draws through Dear ImGui.

#include "common/Types.h"

#include <imgui.h>

#include <imgui_internal.h>

#include <optional>

namespace ImGuiFullscreen {

struct AnimatedPoint {
    ImVec2 current{}, start{}, target{};
    float elapsed = 0.0f;
    float duration = 1.0f;
    // Advances by dt seconds and answers the current point: an eased move that lands once its fraction
    // reaches 1.
    ImVec2 Update(float dt);
};

// The knob position 0..1 of a two-state switch: a 0.08 s slide while the item was the last active one.
float ToggleKnobPosition(bool value, bool last_active, float last_active_timer);
// Track colour of a switch at knob position t.
ImVec4 ToggleTrackColor(bool enabled, float t);

// The state of a three-way toggle: unset, on, off.
struct TriState {
    bool value = false;
    bool has_value = false;
};
TriState NextTriState(TriState s);
float TriStateKnobPosition(TriState s, bool last_active, float last_active_timer);

// Position of a floating button of size on one axis: anchor -1 puts its far edge at x, -0.5 its centre,
// 0.5 centres it in the window moved back by x, 1 puts its far edge x before the window's; others use x.
float FloatingButtonPosition(float x, float size, float anchor, float window_size);

// Height in layout units of a summary row whose title is title_size pixels and whose wrapped summary is
// summary_height pixels at layout scale s.
float SummaryRowHeight(float given_height, float title_size, float summary_height, float s);

// Frame flags of the smooth highlight, rolled by EndLayout.
void RollHighlightFlags();
void ResetHighlight();

void BeginMenuButtonList(u32 count, float alignment, float x_padding, float y_padding, float item_height);
void EndMenuButtonList();
void RenderClippedText(const ImVec2& min, const ImVec2& max, const char* text, const char* end, const ImVec2* size,
                       const ImVec2& align, const ImRect* clip);
bool MenuButtonFrame(const char* id, bool enabled, float height, bool* visible, bool* hovered, ImRect* bb,
                     ImGuiButtonFlags flags = 0, float hover_alpha = 0.7f);
bool MenuButtonFrameWithBounds(const char* id, bool enabled, float height, bool* visible, bool* hovered, ImVec2* min,
                               ImVec2* max, ImGuiButtonFlags flags = 0, float hover_alpha = 0.7f);
void DrawMenuButtonFrame(const ImVec2& min, const ImVec2& max, u32 fill, bool border, float rounding);
void DrawMenuItemHighlight();
// The hover fill of a pressable item (ButtonActive while held, else ButtonHovered at alpha), with the
// pulsing border when asked.
void DrawHoverFrame(const ImVec2& min, const ImVec2& max, bool held, float alpha, bool pulse);

struct FontPair {
    ImFont* font;
    float size;
};
FontPair LargeFont();
FontPair MediumFont();
// Dear ImGui 1.86 draws a pushed font at the size it was built at; these push the pair at its own size.
void PushFontPair(FontPair font);
void PopFontPair();

bool MenuButton(const char* title, const char* summary, bool enabled, float height, FontPair title_font,
                FontPair summary_font);
bool MenuButtonWithoutSummary(const char* title, bool enabled, float height, FontPair font, const ImVec2& text_align);
bool MenuImageButton(const char* title, const char* summary, ImTextureID texture, const ImVec2& image_size, bool enabled,
                     float height, const ImVec2& uv0, const ImVec2& uv1, FontPair title_font, FontPair summary_font);
bool MenuButtonWithValue(const char* title, const char* summary, const char* value, bool enabled, float height,
                         FontPair title_font, FontPair summary_font);
bool ToggleButton(const char* title, const char* summary, bool* v, bool enabled, float height, FontPair title_font,
                  FontPair summary_font);
bool ThreeWayToggleButton(const char* title, const char* summary, TriState* v, bool enabled, float height,
                          FontPair title_font, FontPair summary_font);
bool SelectableMenuButton(const char* title, bool selected, bool enabled, float height, FontPair font);
bool SelectableMenuButtonWithRightText(const char* title, const char* right_text, bool selected, bool enabled,
                                       float height, FontPair font);
void MenuHeading(const char* title, bool draw_line);
bool MenuHeadingButton(const char* title, const char* value, bool enabled, bool draw_line);
bool MenuButtonEx(const char* text, float x, float y, float width, float height, float anchor_x, float anchor_y,
                  bool enabled, FontPair font, ImVec2* out_position, bool repeat);

void BeginNavBar(float x_padding, float y_padding);
void EndNavBar();
void NavTitle(const char* title, float height, FontPair font);
bool NavButton(const char* title, bool active, bool enabled, float width, float height, FontPair font);
// Moves the cursor so that count NavButtons of that width end at the window's right edge.
void RightAlignNavButtons(u32 count, float width, float height);
bool NavTab(const char* title, bool active, bool enabled, float width, float height, const ImVec4& background,
            FontPair font);

// The landing page's row of large tiles (250 x 320 units each), centred in its window.
bool BeginHorizontalMenu(const char* name, const ImVec2& position, const ImVec2& size, u32 item_count);
void EndHorizontalMenu();
bool HorizontalMenuItem(ImTextureID texture, const ImVec2& uv0, const ImVec2& uv1, const char* title,
                        const char* description);
// The image rendered at 150 x 150 units from the texture cache (mode is the SVG fit mode).
bool HorizontalMenuItem(const char* image_name, const char* title, const char* description, u8 mode = 0);
// Left edge of the first tile of a row of count tiles in a window width wide (pixels).
float HorizontalMenuStartX(float width, u32 count);

} // namespace ImGuiFullscreen
