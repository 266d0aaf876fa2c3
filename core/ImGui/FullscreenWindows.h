#pragma once
// The windows of the full-screen layer: plain full-screen windows, the column parent that spans the canvas
// (or the display) under a top edge and above the footer, column child windows placed by canvas x, and the
// primary colour set.

#include <imgui.h>

namespace ImGuiFullscreen {

// Every begin is paired with its end whatever the begin answered.
bool BeginFullscreenWindow(const ImVec2& position, const ImVec2& size, const char* name, const ImVec4& background,
                           float rounding = 0.0f, const ImVec2& padding = ImVec2(0.0f, 0.0f), ImGuiWindowFlags flags = 0);
void EndFullscreenWindow();

bool BeginFullscreenColumns(const char* title = nullptr, float top = 0.0f, bool expand_to_screen_width = false,
                            bool footer = false);
void EndFullscreenColumns();

// start and end in canvas units: a negative start counts from the display's right edge, an end of zero or
// less as well (0 reaches the edge).
bool BeginFullscreenColumnWindow(float start, float end, const char* name, const ImVec4& background);
void EndFullscreenColumnWindow();
// The pixel span [x0, x1) of such a column on a display width wide.
ImVec2 ColumnWindowSpan(float start, float end, float display_width);

void PushPrimaryColor();
void PopPrimaryColor();

} // namespace ImGuiFullscreen
