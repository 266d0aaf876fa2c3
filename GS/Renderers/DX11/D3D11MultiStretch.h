#pragma once
// One run of stretch rectangles that share source, filtering and mask, drawn as one strip of quads joined
// by degenerate triangles: 4 vertices and 6 indices per rectangle, less one.

#include "GS/Renderers/DX11/D3D11StateCache.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"

namespace D3D11 {

// 16-bit indices reach 65536 vertices: 16384 rectangles per draw.
inline constexpr u32 kMultiStretchRectsPerDraw = 16384;

struct StretchRectPair {
    FloatRect src; // normalised
    FloatRect dst; // pixels
};

// Places and draws the run over a target of w x h, in draws of at most 16384 rectangles; a draw whose
// vertices or indices cannot be placed is logged and abandoned with the rest of the run. False then.
bool DrawMultiStretchRun(StateCache& cache, const StretchRectPair* rects, u32 count, float w, float h);

} // namespace D3D11
