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
        if (r.empty()) return;
        const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
        const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
        const u32 per_row = (bw * 64) / static_cast<u32>(pw);
        // A base inside a page puts the rest of every page's blocks into the next page.
        const bool spill = (bp & 31) != 0;
        const int x0 = std::max(0, r.left) / pw, x1 = (std::max(r.right, 1) - 1) / pw;
        const int y0 = std::max(0, r.top) / ph, y1 = (std::max(r.bottom, 1) - 1) / ph;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const u32 page = (bp >> 5) + static_cast<u32>(py) * per_row + static_cast<u32>(px);
                add(page);
                if (spill) add(page + 1);
            }
    }
    bool empty() const { return pages.empty(); }

private:
    void add(u32 page) {
        page &= 511;
        if (set.test(page)) return;
        set.set(page);
        pages.push_back(static_cast<u16>(page));
    }
};
