#pragma once
// The layout of the full-screen layer: a 1280 x 720 design canvas mapped onto the window, n design units
// being ceil(n x scale) pixels, and the style every full-screen frame draws in.

#include "common/Types.h"

#include <imgui.h>

namespace ImGuiFullscreen {

struct LayoutMetrics {
    float scale = 1.0f;
    float padding_x = 0.0f, padding_y = 0.0f;
};
// The canvas on a display of w x h pixels: wider than 16:9 fits the height and centres horizontally,
// else it fits the width and centres vertically.
LayoutMetrics ComputeLayoutScale(float w, float h);

// From Dear ImGui's display size; answers whether the scale changed.
bool UpdateLayoutScale();
const LayoutMetrics& GetLayoutScale();
void SetLayoutScale(const LayoutMetrics& layout);
float LayoutScale(float units);
ImVec2 LayoutScale(float x, float y);
float LayoutUnscale(float pixels);

// The widget layer's one font at its three sizes.
struct FontSizes {
    float standard = 0.0f, medium = 0.0f, large = 0.0f;
};
void UpdateFontSizes();
const FontSizes& GetFontSizes();
void SetFonts(ImFont* font);
ImFont* GetFont();

struct Rect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};
// An image of size (iw, ih) in a box (w, h): fitted inside (letter- or pillarbox), or covering it when fill.
Rect FitSizeToAspect(float w, float h, float iw, float ih, bool fill);
Rect FitRectToAspect(const Rect& box, float iw, float ih, bool fill);

// The style of a full-screen frame: 12 style variables and 11 theme colours.
void PushResetLayout();
void PopResetLayout();

} // namespace ImGuiFullscreen
