// Block numbers of buffer pixels and the block-range tests built on them.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

// Whole pages are counted in steps of 32 blocks, then the table gives the block within the page.
// For 64x32 pages and bw 2, pixel (64, 32) lies 32 + 64 = 96 blocks on, in page 3.
u32 GSTextureCache::BlockAddress(u32 bp, u32 bw, u32 psm, int x, int y) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
    const u32 ux = static_cast<u32>(x), uy = static_cast<u32>(y);
    const u32 width_in_pages = bw >> (e.pageShiftX - 6);
    const u32 block = bp + ((ux >> (e.pageShiftX - 5)) & ~31u) + ((uy >> (e.pageShiftY - 5)) & ~31u) * width_in_pages +
                      e.blockOrder[(uy >> e.blockShiftY) & 7][(ux >> e.blockShiftX) & 7];
    return block ^ e.blockXor;
}

bool GSTextureCache::BlockRangeOverlaps(u32 start, u32 end, u32 bp, u32 bw, u32 psm, const GSVector4i& r) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
    u32 s = BlockAddress(bp, bw, psm, r.left, r.top);
    u32 last = BlockAddress(bp, bw, psm, r.right - 1, r.bottom - 1);
    // Blocks within a page are not in raster order, so the corners of a partial page can come out
    // reversed.
    if ((r.right & e.pageSizeMask[0]) != 0 || (r.bottom & e.pageSizeMask[1]) != 0) {
        if (last < s && s - last < 32) std::swap(s, last);
    } else {
        last = ((last + 31) & ~31u) - 1;
    }
    // A range running past 0x4000 meets low blocks one lap up: 0x3F00 to 0x4100 is compared with
    // block 0x40 as 0x4040.
    if (!(end <= 0x4000 || last >= start)) {
        s += 0x4000;
        last += 0x4000;
    }
    return end >= s && last >= start && last >= s && end >= start;
}
