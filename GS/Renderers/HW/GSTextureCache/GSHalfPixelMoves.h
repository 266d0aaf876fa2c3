#pragma once
// A PSMCT16 move 8 pixels along, seen in the PSMCT32 target that holds its memory. A 16-bit block (16x8) is
// one 32-bit block (8x8): its left half the red-green of each pixel, its right half the blue-alpha. Within a
// page the 16-bit blocks lie transposed against the 32-bit ones, so a 16-bit rectangle is in general many
// 32-bit ones, and a half moved across a block edge lands in another 32-bit pixel, not its own.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "common/Types.h"

#include <optional>
#include <vector>

// One rectangle of target pixels (unscaled) that takes, from the pixels at (from_x, from_y) (the rectangle's
// top-left there, read before any of the move is written), red and green from their blue and alpha
// (to_red_green), else blue and alpha from their red and green.
struct GSChannelMove {
    GSVector4i rect;
    int from_x = 0, from_y = 0;
    bool to_red_green = false;
    bool operator==(const GSChannelMove&) const = default;
};

// The rectangles of the move of w x h 16-bit pixels from (sx, y) to (dx, y), |dx - sx| = 8, in the buffer
// (bp, bw), drawn in the 32-bit target at (tbp, tbw); adjacent ones are merged. None when a pixel read or
// written lies outside `within` (target pixels) or the geometry is not such a move.
std::optional<std::vector<GSChannelMove>> HalfPixelMoves(u32 bp, u32 bw, int sx, int dx, int y, int w, int h, u32 tbp,
                                                        u32 tbw, const GSVector4i& within);
