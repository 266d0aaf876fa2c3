// A write made in one buffer layout marked dirty in a target of another layout, page by page.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSUtil/GSUtil.h"

namespace {

GSVector4i intersect(const GSVector4i& a, const GSVector4i& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Rounds the rectangle outwards to whole w by h units, and does so for negative edges as well,
// where plain integer division would round towards zero. With a unit of 64, a left edge of -1
// becomes -64 and a right edge of 65 becomes 128.
GSVector4i align_out(const GSVector4i& r, int w, int h) {
    const auto down = [](int v, int u) { return v >= 0 ? v / u * u : -((-v + u - 1) / u) * u; };
    const auto up = [&](int v, int u) { return -down(-v, u); };
    return {down(r.left, w), down(r.top, h), up(r.right, w), up(r.bottom, h)};
}

// Each edge is clamped by itself, so a rectangle moved partly past the origin loses that part, and
// one moved wholly past it ends up empty.
GSVector4i clamp_min0(GSVector4i r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::max(r.right, 0);
    r.bottom = std::max(r.bottom, 0);
    return r;
}

} // namespace

// Brings the written rectangle into the target's pixel units, folds the distance between the two
// base blocks into a page index plus an offset inside the page, then marks the pages through emit.
// The rectangle is in the writer's pixels, with right and bottom exclusive.
void GSTextureCache::AddDirtyRectTranslated(u32 wb, u32 wpsm, u32 wbw, Target* t, const GSVector4i& rect) {
    if (rect.empty()) return;
    const u32 mask = GSGetChannelMask(wpsm);
    const u32 tb0 = t->Tbp(), tpsm = t->Format(), tbw = t->Bw();
    const GSLocalMemory::psm_t& we = GSLocalMemory::m_psm[wpsm & 63];
    const GSLocalMemory::psm_t& te = GSLocalMemory::m_psm[tpsm & 63];
    const int tw = static_cast<int>(std::max(tbw, 1u) * 64);

    const u32 start = GSLocalMemory::GetStartBlockAddress(wb, wbw, wpsm, rect);
    const u32 end = GSLocalMemory::GetEndBlockAddressPageRounded(wb, wbw, wpsm, rect);
    // Block addresses wrap at 0x4000, so an end below the base has passed the top of memory. A
    // base of 0x3F00 with an end of 0x00FF is compared as 0x40FF.
    const u32 tend = t->m_end_block < tb0 ? t->m_end_block + 0x4000 : t->m_end_block;
    // A write that spans the target from its base to its end needs no translation: the whole valid
    // area becomes dirty.
    if (tb0 >= start && end >= tend) {
        t->AddDirtyRect(t->m_valid, tpsm, tbw, mask, false);
        return;
    }

    const auto emit = [&](const GSVector4i& r) {
        const GSVector4i c = intersect(r, t->m_valid);
        if (!c.empty()) t->AddDirtyRect(c, tpsm, tbw, mask, false);
    };

    GSVector4i r = rect;
    u32 work = wpsm;
    int ww = static_cast<int>(std::max(wbw * 64, 64u));
    // With equal pixel size and equal base the rectangle already holds for the target, and it
    // stays measured in the writer's layout. Otherwise it is converted, and work switches to the
    // target's format so that the page arithmetic below uses the target's units.
    if (!(we.bitsPerPixel == te.bitsPerPixel && wb == tb0)) {
        work = tpsm;
        const int wcw = static_cast<int>(we.columnSize[0]), wch = static_cast<int>(we.columnSize[1]);
        const bool one_column = rect.left / wcw == (rect.right - 1) / wcw && rect.top / wch == (rect.bottom - 1) / wch;
        int uw, uh, tuw, tuh;
        // The finest unit that still corresponds in both layouts is chosen: a column for a write
        // inside one column at the same base, a block where the pixel sizes agree, and a whole
        // page for everything else.
        if (wb == tb0 && one_column && (we.isDepth != 0) == (te.isDepth != 0)) {
            uw = wcw, uh = wch, tuw = static_cast<int>(te.columnSize[0]), tuh = static_cast<int>(te.columnSize[1]);
        } else if (we.bitsPerPixel == te.bitsPerPixel) {
            uw = static_cast<int>(we.blockSize[0]), uh = static_cast<int>(we.blockSize[1]);
            tuw = static_cast<int>(te.blockSize[0]), tuh = static_cast<int>(te.blockSize[1]);
        } else {
            uw = static_cast<int>(we.pageSize[0]), uh = static_cast<int>(we.pageSize[1]);
            tuw = static_cast<int>(te.pageSize[0]), tuh = static_cast<int>(te.pageSize[1]);
        }
        const int wpw = static_cast<int>(we.pageSize[0]), wph = static_cast<int>(we.pageSize[1]);
        const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);
        // Whole pages are exchanged one for one and the rest is counted in units. With pages of 64
        // against 128 and units of 8 against 16, the edge 72 is one page and one unit, which gives
        // 144.
        const auto convert = [](int v, int page, int unit, int tpage, int tunit, bool round_up) {
            const int pages = v / page, rem = v % page;
            const int units = round_up ? (rem + unit - 1) / unit : rem / unit;
            return pages * tpage + units * tunit;
        };
        const GSVector4i a = align_out(rect, uw, uh);
        r = {convert(a.left, wpw, uw, tpw, tuw, false), convert(a.top, wph, uh, tph, tuh, false),
             convert(a.right, wpw, uw, tpw, tuw, true), convert(a.bottom, wph, uh, tph, tuh, true)};
        if (r.empty()) return;
        if (we.bitsPerPixel < 16) {
            // Keeps the number of pages in a writer's row while the pixel unit changes: 640 pixels
            // in pages 128 wide are five pages, as are 320 pixels in pages 64 wide.
            if (te.bitsPerPixel >= 16 && ww % 128 == 0) ww = std::max(64, ww / 2);
            else if (te.bitsPerPixel < 16) ww *= 2;
        } else if (te.bitsPerPixel < 16) {
            ww *= 2;
        }
    }
    const GSLocalMemory::psm_t& ke = GSLocalMemory::m_psm[work & 63];
    const int pgw = static_cast<int>(ke.pageSize[0]), pgh = static_cast<int>(ke.pageSize[1]);
    const int bw = static_cast<int>(ke.blockSize[0]), bh = static_cast<int>(ke.blockSize[1]);
    const bool aligned = r.left % pgw == 0 && r.right % pgw == 0 && r.top % pgh == 0 && r.bottom % pgh == 0;
    const bool colour = !ke.isDepth;
    // Kept because r is moved below, while the block alignment test needs the rectangle as it was
    // before the move.
    const GSVector4i before = r;
    const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);

    // Page index of the corner, and the writer's base moved onto the target's page row.
    const int tp = std::max((tw + tpw - 1) / tpw, 1);
    const int wp = std::max((ww + pgw - 1) / pgw, 1);
    u32 tb = tb0;
    int d = static_cast<int>(wb) - static_cast<int>(tb);
    int n = std::max(ww / 64, 1) * (r.top / pgh) + r.left / pgw + (d >> 5);
    int extra = 0;
    // The unsigned comparison lets in distances of a page or more and also every negative
    // distance; only 0 to 31 blocks, an offset inside the first page, skip this step.
    if (static_cast<u32>(d) >= 32) {
        const int p = d >> 5;
        // Splits the page distance into page rows and columns of the writer: 23 pages in rows of
        // 10 are 2 rows and 3 columns. Division truncates, so a negative distance gives a column
        // of zero or below.
        const int rows = p / wp, col = p % wp, c = n % wp;
        n -= c;
        r.top += rows * pgh;
        r.bottom += rows * pgh;
        r = clamp_min0(r);
        if (col < 0) {
            const int m = std::min(-col * pgw, r.left);
            r.left -= m;
            r.right -= m;
            r = clamp_min0(r);
            wb += static_cast<u32>((m / pgw) * 32);
        } else if (col > 0) {
            // The rectangle moves right only as far as its row has room. If it cannot move at all,
            // the whole column distance is kept in extra and applied when the pages are placed.
            const int m = std::min(col * pgw, ww - r.right);
            r.left += m;
            r.right += m;
            wb -= static_cast<u32>(col * 32);
            extra = m == 0 ? col * pgw : 0;
        }
        // After the columns, the whole rows leave the writer's base too. For a distance of 741
        // blocks and rows of 10 pages, 96 and 640 are taken off and 5 blocks remain as the offset
        // inside the page.
        wb -= static_cast<u32>(rows * wp * 32);
        d = static_cast<int>(wb) - static_cast<int>(tb);
        if (n < 0 && r.left == 0 && r.top == 0) n -= rows * wp;
        if (extra == 0) n += c;
    }

    // Position inside the page.
    bool pending = d > 0;
    const bool block_aligned =
        before.left % bw == 0 && before.right % bw == 0 && before.top % bh == 0 && before.bottom % bh == 0;
    if (block_aligned && !(d == 0 && (colour || aligned))) {
        if (d < 0 && (colour || aligned)) {
            r = align_out(r, pgw, pgh);
            pending = false;
        } else if ((colour || aligned) && (r.width() > pgw || r.height() > pgh)) {
            r = align_out(r, pgw, pgh);
        } else {
            // Asks where the writer's area lies among the target's blocks, and moves r by the
            // offset found.
            SurfaceOffsetQuery q;
            q.a = {wpsm, wb, wbw, rect};
            q.b = {tpsm, tb, tbw, t->m_valid};
            const SurfaceOffset so = FindBlockPosition(q, tb, tbw, work, wb & 0x3FFF, 0, pgh, pgw);
            if (so.is_valid) {
                int ox = so.b2a_offset.left;
                const int oy = so.b2a_offset.top;
                // An offset that would push the rectangle past the writer's row is not applied to
                // it. It is remembered in extra if the target is wide enough to take it.
                if (ox != 0 && r.right + ox > ww) {
                    if (r.right + ox <= tw) extra += ox;
                    ox = 0;
                }
                r = clamp_min0({r.left + ox, r.top + oy, r.right + ox, r.bottom + oy});
                if (d > 0 && (colour || aligned)) {
                    // Both bases are restated as blocks of the target, differing only by extra.
                    // With extra at zero they are equal, which opens the direct path below.
                    wb = BlockNumber(tb0, tbw, tpsm, ox + extra, oy);
                    tb = BlockNumber(tb0, tbw, tpsm, ox, oy);
                    pending = false;
                }
            }
        }
    }

    // Pages of the first row have the same index whatever the buffer width, so a rectangle inside
    // that row can be marked as it is even when the widths differ.
    if (wb == tb && (ww == tw || (r.right <= tw && r.bottom <= pgh))) {
        emit(r);
        return;
    }

    const int rw = std::max(r.width(), pgw), rh = std::max(r.height(), pgh);
    const int npx = (rw + pgw - 1) / pgw, nph = rh / pgh;
    const int skip = wp - npx;
    const int count = (rw / pgw) * nph + (nph - 1) * skip;
    int yoff = 0;
    if (d != 0 || (!colour && !aligned)) {
        const int ux = r.left % pgw, uy = r.top % pgh;
        r = {r.left - ux, r.top - uy, r.right - ux, r.bottom - uy};
        extra += ux;
        yoff = uy;
        // Blocks still left over are turned into pixels, counted row by row: with 8 blocks of 8 by
        // 8 across a page, 11 blocks add 24 to the horizontal offset and 8 to the vertical one.
        if (pending && d > 0) {
            const int per_row = std::max(pgw / bw, 1);
            extra += (d % per_row) * bw;
            yoff += (d / per_row) * bh;
        }
    }
    if (count < 1) return;
    const int width = count == 1 ? r.width() : (npx == 1 ? r.width() : tpw);
    const int height = count == 1 ? r.height() : tph;
    // Runs through page indices in the writer's order and jumps from the end of one span to the
    // next row. With 10 pages in a row and 3 in the span, 12, 13 and 14 are followed by 22.
    const auto walk = [&](int first, auto&& place) {
        int i = first;
        for (int k = 0; k < count; ++k, ++i) {
            place(i);
            if ((k + 1) % npx == 0) i += skip;
        }
    };
    if (((wb & 31) == 0 || wb == tb) && extra == 0 && (r.right <= ww || r.right % ww == 0) &&
        (ww % pgw == 0 || count == 1) && r.left % pgw == 0) {
        // The index is wrapped at the target's own row length, which is where the two widths meet:
        // page 23 of a target 10 pages wide is column 3 of row 2.
        walk(n, [&](int i) {
            const int x = (i % tp) * tpw, y = (i / tp) * tph + yoff;
            emit({x, y, x + width, y + height});
        });
        return;
    }
    extra += r.left % tpw;
    yoff += r.top % tph;
    // Whole pages in extra advance the starting index, and only the remainder is added to each
    // page's horizontal position.
    walk(n + extra / tpw, [&](int i) {
        const int x = (i % tp) * tpw + extra % tpw, y = (i / tp) * tph + yoff;
        emit({x, y, std::min(x + width, tw), y + height});
        // What passes the target's right edge continues at the left edge, on the row of the
        // following page. An end at 704 in a target 640 wide leaves 64 pixels there.
        if (x + width > tw) {
            const int y2 = ((i + 1) / tp) * tph;
            emit({0, y2, x + width - tw, y2 + height});
        }
    });
}
