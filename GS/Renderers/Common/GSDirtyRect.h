#pragma once
// Areas of GS local memory written behind a texture-cache target's back, to be uploaded into it before its
// next use; each measured in pixels of the format of the write that made it dirty.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "common/Types.h"

#include <vector>

struct GSDirtyRect {
    GSVector4i rect; // right and bottom exclusive
    u32 psm = 0;
    u32 buffer_width = 0;
    u32 channel_mask = 0;
    bool flag = false;

    GSDirtyRect() = default;
    GSDirtyRect(const GSVector4i& r, u32 psm_, u32 buffer_width_, u32 channel_mask_, bool flag_)
        : rect(r), psm(psm_), buffer_width(buffer_width_), channel_mask(channel_mask_), flag(flag_) {}
};
static_assert(sizeof(GSDirtyRect) == 32);

class GSDirtyRectList : public std::vector<GSDirtyRect> {
public:
    // Entry n in pixels of the format in bits 20-25 of tex0_word, optionally page aligned, clamped to clamp.
    GSVector4i GetDirtyRect(size_t n, u32 tex0_word, const GSVector4i& clamp, bool align) const;
};
