/*
 * Turns one stored dirty area into target pixels by scaling it with the ratio of the two formats'
 * page sizes, then optionally rounding it out to pages and clamping it. The stored entry is not
 * changed.
 */
#include "GS/Renderers/Common/GSDirtyRect.h"

#include <algorithm>

namespace {

// Page sizes are powers of two.
GSVector4i align_to_pages(GSVector4i r, u32 psm) {
    const int pw = static_cast<int>(GSLocalMemory::m_psm[psm & 63].pageSize[0]);
    const int ph = static_cast<int>(GSLocalMemory::m_psm[psm & 63].pageSize[1]);
    // Left and top round down, right and bottom up: with 64x32 pages, (10, 5, 70, 40) becomes (0,
    // 0, 128, 64).
    return {r.left & ~(pw - 1), r.top & ~(ph - 1), (r.right + pw - 1) & ~(pw - 1), (r.bottom + ph - 1) & ~(ph - 1)};
}

} // namespace

GSVector4i GSDirtyRectList::GetDirtyRect(size_t n, u32 tex0_word, const GSVector4i& clamp, bool align) const {
    const GSDirtyRect& d = (*this)[n];
    const u32 target = (tex0_word >> 20) & 0x3F;
    const u32 source = d.psm & 63;
    GSVector4i r = d.rect;
    if (target != source) {
        const int tw = static_cast<int>(GSLocalMemory::m_psm[target].pageSize[0]);
        const int th = static_cast<int>(GSLocalMemory::m_psm[target].pageSize[1]);
        const int sw = static_cast<int>(GSLocalMemory::m_psm[source].pageSize[0]);
        const int sh = static_cast<int>(GSLocalMemory::m_psm[source].pageSize[1]);
        // From 64x32 to 64x64 pages, rows 32 to 64 become 64 to 128.
        r = {r.left * tw / sw, r.top * th / sh, r.right * tw / sw, r.bottom * th / sh};
    }
    if (align) r = align_to_pages(align_to_pages(r, source), target);
    auto fit = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
    // An area wholly outside clamp collapses to zero width or height at its edge.
    return {fit(r.left, clamp.left, clamp.right), fit(r.top, clamp.top, clamp.bottom),
            fit(r.right, clamp.left, clamp.right), fit(r.bottom, clamp.top, clamp.bottom)};
}
