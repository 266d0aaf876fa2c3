// A rectangle of one buffer layout in the pixel coordinates of another, by whole pages and blocks.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSConfig.h"
#include "common/Console.h"

// Maps a rectangle of a source buffer onto the pixels of a destination buffer that shares its
// memory. The distance between the two bases is turned into pages, the rectangle is rescaled when
// depth or alignment differs, and it is then shifted or reshaped to the destination's row width.
// For bases that are not page aligned, a block search finds the shift and caches it by query, so
// whatever steers the search must follow from that query. Failed searches are not cached and run
// again.
GSTextureCache::SurfaceOffset GSTextureCache::FindBlockPosition(const SurfaceOffsetQuery& query, u32 bp, u32 bw,
                                                                u32 psm, u32 wanted, int y0, int y1, int x1) {
    if (const auto it = m_surface_offset_cache.find(query); it != m_surface_offset_cache.end()) return it->second;
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
    const int bx = static_cast<int>(e.blockSize[0]), by = static_cast<int>(e.blockSize[1]);
    for (int y = y0; y < y1; y += by)
        for (int x = 0; x < x1; x += bx)
            if (BlockNumber(bp, bw, psm, x, y) == wanted) {
                if (m_surface_offset_cache.size() >= kSurfaceOffsetCacheLimit) m_surface_offset_cache.clear();
                const SurfaceOffset found{true, {x, y, 0, 0}};
                m_surface_offset_cache.emplace(query, found);
                return found;
            }
    return {};
}

GSVector4i GSTextureCache::TranslateRect(u32 db, u32 de, u32 dbw, u32 dpsm, const GSVector4i& dvalid, u32 sb,
                                         u32 spsm, u32 sbw, const GSVector4i& r, bool accept_uneven) {
    const GSLocalMemory::psm_t& se = GSLocalMemory::m_psm[spsm & 63];
    const GSLocalMemory::psm_t& de_ = GSLocalMemory::m_psm[dpsm & 63];
    const int spw = static_cast<int>(se.pageSize[0]), sph = static_cast<int>(se.pageSize[1]);
    const int dpw = static_cast<int>(de_.pageSize[0]), dph = static_cast<int>(de_.pageSize[1]);
    const int sbx = static_cast<int>(se.blockSize[0]), sby = static_cast<int>(se.blockSize[1]);
    const int dbx = static_cast<int>(de_.blockSize[0]), dby = static_cast<int>(de_.blockSize[1]);
    const int sbw1 = static_cast<int>(std::max(sbw, 1u)), dbw1 = static_cast<int>(std::max(dbw, 1u));
    // A page can be wider than the buffer, which makes e 0, so e1 and g are held at 1 or more to
    // be safe divisors.
    const int e = sbw1 * 64 / spw, e1 = std::max(e, 1);
    const int g = std::max(dbw1 * 64 / dpw, 1);

    // A destination whose end is below its base wraps around memory. With db 16000, de 100 and sb
    // 32, the source counts as block 16416, which is 416 blocks or 13 pages in.
    const u32 sbp = de < db && sb < de ? sb + 16384 : sb;
    const int d = static_cast<int>(sbp) - static_cast<int>(db);
    const int p = d >> 5;
    const bool page_aligned = (d & 31) == 0;

    GSVector4i out = r;
    if (!(se.bitsPerPixel == de_.bitsPerPixel && page_aligned)) {
        const int uw = page_aligned ? spw : sbx, uh = page_aligned ? sph : sby;
        // Rounds down for negative values too: -5 in units of 8 gives -8. Negating before and
        // after makes it round up, so a right edge of 70 in units of 64 becomes 128.
        const auto down = [](int v, int u) { return v >= 0 ? v / u * u : -((-v + u - 1) / u) * u; };
        const GSVector4i a{down(r.left, uw), down(r.top, uh), -down(-r.right, uw), -down(-r.bottom, uh)};
        // Pages map to pages and the remaining blocks to blocks. Going from 64-wide pages of
        // 8-wide blocks to 128-wide pages of 16-wide blocks, x 72 becomes 128 + 16 = 144.
        out = {(a.left / spw) * dpw + ((a.left % spw) / sbx) * dbx, (a.top / sph) * dph + ((a.top % sph) / sby) * dby,
               (a.right / spw) * dpw + ((a.right % spw + sbx - 1) / sbx) * dbx,
               (a.bottom / sph) * dph + ((a.bottom % sph + sby - 1) / sby) * dby};
        if (!(out.left < out.right && out.top < out.bottom)) {
            LogDevWarning("Error translating rect");
            return {};
        }
        if (se.bitsPerPixel == de_.bitsPerPixel && (sbw < 2 || sbw1 == dbw1)) {
            SurfaceOffsetQuery q;
            q.a = {spsm, sbp, sbw, r};
            q.b = {dpsm, db, dbw, dvalid};
            // The mask takes the added 16384 back out, so 16416 is looked up as block 32. The
            // search starts at the page row the distance points to, not at the top.
            const SurfaceOffset so = FindBlockPosition(q, db, sbw, spsm, sbp & 0x3FFF, std::max((p / e1) * sph, 0),
                                                       2048, sbw1 * 64);
            if (so.is_valid) {
                const int ox = so.b2a_offset.left, oy = so.b2a_offset.top;
                out = {std::max(out.left + ox, 0), std::max(out.top + oy, 0), std::max(out.right + ox, 0),
                       std::max(out.bottom + oy, 0)};
            }
        }
    }

    if (e1 == g) {
        if (page_aligned) {
            // With equal pages per row a plain shift is enough: 13 pages into a row of 10, each
            // 64x32, moves the rectangle by 192,32.
            const int dx = (p % dbw1) * dpw, dy = (p / dbw1) * dph;
            out = {out.left + dx, out.top + dy, out.right + dx, out.bottom + dy};
        }
    } else {
        const int w = out.width(), h = out.height();
        const int j = p % dbw1;
        const int pages = std::max((w / dpw) % e1 + e1 * (h / dph), 1);
        const int cx = (out.left / dpw) * dpw, cy = (out.top / dph) * dph;
        GSVector4i q{out.left - cx, out.top - cy, out.right - cx, out.bottom - cy};
        if (sbw == 0) {
            if (q.right > dpw) q.left = 0, q.right = dpw;
            if (q.bottom > dph) q.top = 0, q.bottom = dph;
            out = q;
        } else {
            const int l = cx / dpw + (cy / dph) * e1;
            // Counts pages from the destination's base to the rectangle's first page. Page column
            // 1, row 2 in a source 4 pages wide is page 9; with p at 3 that makes 12, or column 2,
            // row 1 when g is 10.
            const int pp = p + l;
            if (e < 2 && j + pages <= dbw1) {
                // A source one page wide stacks its pages downwards, but in a wider destination
                // they run along a row, so three pages down become a strip three across.
                out = {q.left + j * dpw, (pp / g) * dph, q.left + j * dpw + pages * dpw, (pp / g) * dph + dph};
            } else if ((w <= dpw && h <= dph) || (j + e1 <= dbw1 && h <= dph)) {
                const int dx = (pp % g) * dpw, dy = (pp / g) * dph;
                out = {q.left + dx, q.top + dy, q.right + dx, q.bottom + dy};
            } else if ((q.right - q.left) / dpw == e1) {
                // Full source rows are refitted to whole destination rows, which is coarse, so
                // without the caller's consent or the setting the result is empty.
                if (!accept_uneven && GSConfig.UserHacks_TextureInsideRt < 2) {
                    LogDevWarning("Uneven pages mess up sbp %x dbp %x spgw %d dpgw %d src fmt %d dst fmt %d src_rect %d, "
                                  "%d, %d, %d draw %lld",
                                  sbp, db, e1, g, spsm, dpsm, q.left, q.top, q.right, q.bottom,
                                  static_cast<long long>(m_renderer.DrawCount()));
                    return {};
                }
                const int n = ((q.bottom - q.top) / dph) * e1;
                // Rounds up to whole rows: 12 pages at 10 per row take 2.
                const int rows = (n + (n % g == 0 ? 0 : g - n % g)) / g;
                out = {0, (pp / g) * dph, g * dpw, (rows + pp / g) * dph};
            } else {
                out = {(pp % g) * dpw, (pp / g) * dph, q.right + (pp % g) * dpw, q.bottom + (pp / g) * dph};
            }
        }
    }

    const int row = dbw1 * 64;
    if (out.right > row) {
        if (out.left < row) {
            out.right = g * dpw;
            out.bottom += dph;
        } else {
            // Pixels past the row's end belong to the next page row: with a row of 640, x 640 to
            // 704 becomes 0 to 64 one page lower.
            out = {out.left - row, out.top + dph, out.right - row, out.bottom + dph};
        }
    }
    return out;
}
