#pragma once
// The look of the full-screen interface: the theme, the shared banner and star images, and the user's
// background picture behind the pages shown without a VM. The layout of that picture is plain arithmetic,
// kept apart from the drawing.

#include "common/Types.h"

#include <string_view>
#include <vector>

namespace FullscreenUI {

// The tiling never draws more tiles than this in a frame.
inline constexpr u32 kMaxBackgroundTiles = 16384;

struct BackgroundQuad {
    float x0, y0, x1, y1; // screen rectangle
    float u1, v1;         // texture coordinates run from (0, 0) to (u1, v1)
};

// The quads of a texture of tw x th on a display of dw x dh in a mode ("fit", "fill", "tile", "center",
// "stretch"; anything else lays out as "fit").
std::vector<BackgroundQuad> LayoutCustomBackground(std::string_view mode, float dw, float dh, float tw, float th);
// The tint's alpha from UI/FSUIBackgroundOpacity (percent).
u8 BackgroundAlpha(float opacity);

bool LoadResources();
void DestroyResources();
void LoadCustomBackground();
void DrawCustomBackground();
// From the CPU thread: the theme named in the settings, applied on the GS thread between frames.
void PostThemeChange();

} // namespace FullscreenUI
