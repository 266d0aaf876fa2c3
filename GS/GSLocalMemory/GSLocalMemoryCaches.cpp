// The two caches of derived addressing: frame/depth offsets of the software renderer and the page lists
// the texture caches invalidate by.
#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <algorithm>
#include <map>

namespace {

// Moves bits 4 and 5 of a format code onto bits 2 and 3, so that both codes fit the 32-bit cache
// key. The eight frame and depth formats stay distinct: PSMZ32 (0x30) gives 0xC, PSMZ16S (0x3A)
// gives 6.
u32 code4(u32 psm) { return (psm & 0xF) ^ ((psm >> 2) & 0xC); }

s32 row_offset(const GSLocalMemory::psm_t& e, u32 y, u32 bp, u32 bw) {
    const u32 units = e.unitsPerBlock * 32 * 512;
    const u32 ph = e.pageSize[1], pw = e.pageSize[0];
    // bw counts 64 pixels, so 128-pixel pages halve it. PSMCT32 with bw 10 at y = 40 lies one page
    // row down: 32 * 10 * 64 = 20480 words, or 10 pages.
    const u32 page_part = ((y & ~(ph - 1)) * (bw >> (e.pageShiftX - 6)) * pw + bp * e.unitsPerBlock) & (units - 1);
    const u32 v = e.unitXor ^ (static_cast<u32>(e.columnOffsets[y & e.columnTableMask][0]) + e.rowOffsets[y & (ph - 1)] + page_part);
    return static_cast<s32>(e.unitBits == 32 ? v * 2 : v);
}

// The XOR must come before the subtraction, and a depth step can be negative: for PSMZ32 at x =
// 32, (1024 ^ 0x600) - 0x600 is -1024, doubled to -2048 halfwords. Added to the row's 3072 it
// gives 1024.
s32 column_offset(const GSLocalMemory::psm_t& e, u32 x) {
    const u32 r0 = e.rowOffsets[0];
    const s32 d = static_cast<s32>(e.unitXor ^ (r0 + static_cast<u32>(e.columnOffsets[0][x]))) -
                  static_cast<s32>(e.unitXor ^ (r0 + static_cast<u32>(e.columnOffsets[0][0])));
    return e.unitBits == 32 ? d * 2 : d;
}

} // namespace

const GSFrameDepthOffsets& GSLocalMemory::GetFrameDepthOffsets(u64 frame, u64 zbuf) {
    const u32 fbp = frame & 0x1FF, fbw = (frame >> 16) & 0x3F, fpsm = (frame >> 24) & 0x3F;
    const u32 zbp = zbuf & 0x1FF, zpsm = 0x30 | ((zbuf >> 24) & 0xF);
    const u32 key = fbp | zbp << 9 | fbw << 18 | code4(fpsm) << 24 | code4(zpsm) << 28;
    auto found = m_fzb_cache.find(key);
    if (found != m_fzb_cache.end()) return *found->second;
    auto o = std::make_unique<GSFrameDepthOffsets>();
    o->key = key;
    o->fbp = fbp * 32;
    o->zbp = zbp * 32;
    o->fpsm = fpsm;
    o->zpsm = zpsm;
    o->fbw = fbw;
    const psm_t& fe = m_psm[fpsm];
    const psm_t& ze = m_psm[zpsm];
    for (u32 y = 0; y < 2048; ++y) {
        o->row[y][0] = row_offset(fe, y, o->fbp, fbw);
        o->row[y][1] = row_offset(ze, y, o->zbp, fbw);
    }
    for (u32 i = 0; i < 512; ++i) {
        o->col[i][0] = column_offset(fe, i * 4);
        o->col[i][1] = column_offset(ze, i * 4);
    }
    // The map owns the tables through pointers, so a later insertion leaves references already
    // handed out valid.
    return *m_fzb_cache.emplace(key, std::move(o)).first->second;
}

const GSTexturePages& GSLocalMemory::GetTexturePages(u64 tex0) {
    // The low 34 bits are all that the list depends on: base, width, format and the two size
    // exponents.
    const u64 key = tex0 & 0x3FFFFFFFFull;
    auto found = m_pages_cache.find(key);
    if (found != m_pages_cache.end()) return *found->second;
    const u32 tbp = tex0 & 0x3FFF, tbw = (tex0 >> 14) & 0x3F, psm = (tex0 >> 20) & 0x3F;
    const u32 tw = (tex0 >> 26) & 0xF, th = (tex0 >> 30) & 0xF;
    const psm_t& e = m_psm[psm];
    u64 w = std::max<u64>(1ull << tw, e.blockSize[0]), h = std::max<u64>(1ull << th, e.blockSize[1]);
    if (w * h > 0x400000) w = h = 2048;
    const u32 cols = static_cast<u32>(w >> e.blockShiftX), rows = static_cast<u32>(h >> e.blockShiftY);
    const u32 per_row = e.pageSize[0] >> e.blockShiftX, per_col = e.pageSize[1] >> e.blockShiftY;
    const u32 row_step = (tbw >> (e.pageShiftX - 6)) * 32;
    std::map<u32, std::map<u32, u32>> groups; // page -> group -> mask
    u32 row_base = tbp;
    for (u32 r = 0; r < rows; ++r) {
        u32 base = row_base;
        for (u32 c = 0; c < cols; ++c) {
            if (c > 0 && c % per_row == 0) base += 32;
            // A base inside a page spills over: base 16 plus block 20 is 36, in page 1. blockXor
            // is left out because it changes only bits 3 and 4, below the page number.
            const u32 page = ((e.blockOrder[r & 7][c & 7] + base) >> 5) & 0x1FF;
            const u32 index = r * 128 + c;
            groups[page][index >> 5] |= 1u << (index & 31);
        }
        if ((r + 1) % per_col == 0) row_base += row_step;
    }
    auto pages = std::make_unique<GSTexturePages>();
    for (const auto& [page, masks] : groups) {
        std::vector<u64>& list = (*pages)[page];
        // The upper half is inverted, so a clear bit marks a block in the page: row 1, column 2
        // has index 130, which clears bit 2 of group 4.
        for (const auto& [group, mask] : masks) list.push_back(group | static_cast<u64>(~mask) << 32);
        std::sort(list.begin(), list.end(),
                  [](u64 a, u64 b) { return static_cast<s32>(a) < static_cast<s32>(b); });
    }
    return *m_pages_cache.emplace(key, std::move(pages)).first->second;
}
