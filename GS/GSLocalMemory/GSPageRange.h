#pragma once
// The local-memory pages (8 KiB, numbered modulo 512) that a rectangle of a buffer touches, each once.

#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <bitset>
#include <vector>

struct GSPageRange {
    std::vector<u16> pages;
    std::bitset<512> set;

    GSPageRange() = default;
    // bp in blocks, bw in units of 64 pixels.
    GSPageRange(u32 bp, u32 bw, u32 psm, const GSVector4i& r) {
        ForEach(bp, bw, psm, r, [this](u32 page) { pages.push_back(static_cast<u16>(page)); });
        for (u16 p : pages) set.set(p);
    }
    // Visits each page the rectangle touches once, without building the list.
    template <typename F>
    static void ForEach(u32 bp, u32 bw, u32 psm, const GSVector4i& r, F&& visit) {
        if (r.empty()) return;
        const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
        const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
        const u32 per_row = (bw * 64) / static_cast<u32>(pw);
        // A base inside a page puts the rest of every page's blocks into the next page.
        const bool spill = (bp & 31) != 0;
        const int x0 = std::max(0, r.left) / pw, x1 = (std::max(r.right, 1) - 1) / pw;
        const int y0 = std::max(0, r.top) / ph, y1 = (std::max(r.bottom, 1) - 1) / ph;
        if (!spill && x0 == x1 && y0 == y1) {
            visit(((bp >> 5) + static_cast<u32>(y0) * per_row + static_cast<u32>(x0)) & 511);
            return;
        }
        std::bitset<512> seen;
        const auto add = [&](u32 page) {
            page &= 511;
            if (seen.test(page)) return;
            seen.set(page);
            visit(page);
        };
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const u32 page = (bp >> 5) + static_cast<u32>(py) * per_row + static_cast<u32>(px);
                add(page);
                if (spill) add(page + 1);
            }
    }
    bool empty() const { return pages.empty(); }

};
