// Before the game reads local memory back, the parts of the targets that overlap the read are written back
// into it, under the download-mode option; drawn rectangles are trimmed so an area is read back once.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSLocalMemory/GSPageRange.h"
#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

namespace {

using tc_rect::contains;
using tc_rect::intersect;
using tc_rect::intersects;

// Decides which targets hold pixels newer than local memory for a requested read, and writes those
// pixels back. InvalidateLocalMem looks through the depth targets first, for formats of 16 bits or
// more, then makes two passes over the colour targets, from close matches to mere overlap. For
// each candidate read_rect picks the area, and the dirty rectangles show where memory is already
// the newer copy. What was read is taken off m_drawn_since_read, so that rectangle is the record
// of what is still owed to memory.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// Rounds up to a page of 32 blocks: 33 becomes 64, while 32 and 0 stay.
u32 round32(u32 b) { return (b + 31) & ~31u; }

// Tests for the all-zero rectangle that marks nothing drawn, not for emptiness in general.
bool is_zero(const GSVector4i& r) { return r == GSVector4i{}; }

// The drawn rectangle without the part a readback covered.
void trim_drawn(GSVector4i& d, const GSVector4i& r) {
    // The result must stay one rectangle, so only a strip at an edge can be cut off. Reading 0,0
    // to 640,224 out of 0,0 to 640,448 leaves rows 224 to 448; a strip through the middle changes
    // nothing.
    if (contains(r, d)) {
        d = {};
    } else if (r.left == d.left && r.right == d.right) {
        if (r.top <= d.top && r.bottom >= d.top) d.top = r.bottom;
        else if (r.bottom >= d.bottom) d.bottom = r.top;
    } else if (r.top == d.top && r.bottom == d.bottom && r.right >= d.left) {
        if (d.left >= r.left) d.left = r.right;
        else if (r.right >= d.right) d.right = r.left;
    }
}

} // namespace

void GSTextureCache::InvalidateLocalMem(u32 bp, u32 bw, u32 psm, const GSVector4i& r, bool full_flush) {
    const GSLocalMemory::psm_t& e = psm_of(psm);
    const u32 start = BlockNumber(bp, bw, psm, r.left, r.top);
    // The right and bottom edges are exclusive, so the last block is that of the pixel just inside
    // them.
    const u32 end = BlockNumber(bp, bw, psm, r.right - 1, r.bottom - 1);
    const u32 start_page = start & ~31u;
    const int bwp = static_cast<int>(std::max(bw, 1u)) * 64;
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    const bool page_corner = r.left % pw == 0 && r.top % ph == 0;

    const auto placeable = [&](const Target* t) {
        const GSLocalMemory::psm_t& te = psm_of(t->Format());
        const bool other_bpp = te.bitsPerPixel != e.bitsPerPixel;
        // A read that starts inside a page can be placed only at the target's own base, or with
        // the same width and pixel size.
        if ((bp & 31) != 0 && bp != t->Tbp() && (std::max(bw, 1u) != std::max(t->Bw(), 1u) || other_bpp)) return false;
        if (other_bpp && !page_corner) return false;
        const int read_pages = bwp / pw;
        const int t_pages = static_cast<int>(std::max(t->Bw(), 1u)) * 64 / static_cast<int>(te.pageSize[0]);
        // Page rows must correspond: a read at most one page high in a buffer no wider than the
        // target, equal widths in pages, a single page, or full-width rows from a page corner.
        return (r.height() <= ph && r.width() <= bwp && read_pages <= t_pages) || read_pages == t_pages ||
               (page_corner && r.right <= pw && r.bottom <= ph) || (page_corner && r.left == 0 && r.width() == bwp);
    };
    // The part of target t to read back, counting the readback.
    const auto read_rect = [&](Target* t) {
        // c is the count before this call, so the first readback after a draw may be partial and a
        // repeated one takes everything still drawn.
        const u32 c = t->m_readbacks_since_draw++;
        const bool depth = t->m_type == DepthStencil;
        const GSLocalMemory::psm_t& te = psm_of(t->Format());
        GSVector4i R;
        if (full_flush || c > 0 || (depth && GSConfig.HWDownloadMode == 1) || !placeable(t)) {
            R = t->m_drawn_since_read;
        } else if (!depth && t->Tbp() == bp && GSHasContainedBits(psm, t->Format()) && t->Bw() == bw) {
            R = r;
        } else {
            GSVector4i q = r;
            u32 base = bp;
            // Depth and colour formats order the blocks within a page differently, so only whole
            // pages correspond. With 64x32 pages, 10,10 to 70,40 grows to 0,0 to 128,64.
            if (e.isDepth != te.isDepth) {
                base = bp & ~31u;
                const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);
                if (e.bitsPerPixel == te.bitsPerPixel)
                    q = {q.left / tpw * tpw, q.top / tph * tph, (q.right + tpw - 1) / tpw * tpw,
                         (q.bottom + tph - 1) / tph * tph};
                else
                    q = {q.left / tpw * pw, q.top / tph * ph, (q.right + tpw - 1) / tpw * pw,
                         (q.bottom + tph - 1) / tph * ph};
            }
            R = TranslateRectToTarget(t, base, psm, bw, q, false);
            // When direct translation finds no place, the slower search for a surface offset is
            // tried.
            if (is_zero(R)) {
                SurfaceOffsetQuery sq;
                sq.a = {psm, bp, bw, r};
                sq.b = {t->Format(), t->Tbp(), t->Bw(), t->m_valid};
                R = FindSurfaceOffset(sq).b2a_offset;
            }
        }
        if (!depth || c == 0) R = intersect(R, t->m_drawn_since_read);
        return R;
    };

    if (e.bitsPerPixel >= 16) {
        // This leaves the whole function, colour passes included, so the later test of the same
        // option matters only to formats below 16 bits.
        if (GSConfig.HWDownloadMode >= 2) {
            log_dev_error("TC: Skipping depth readback of %ux%u @ %u,%u", static_cast<unsigned>(r.width()),
                        static_cast<unsigned>(r.height()), static_cast<unsigned>(r.left),
                        static_cast<unsigned>(r.top));
            return;
        }
        if (!GSConfig.UserHacks_DisableDepthSupport && !m_dst[DepthStencil].empty()) {
            bool last_contained = false;
            for (auto it = m_dst[DepthStencil].begin(); it != m_dst[DepthStencil].end();) {
                Target* t = *it;
                ++it;
                // The format field is rewritten before the comparison below, so that such a target
                // is judged by its 32-bit format.
                if (t->m_32_bits_fmt && (t->Format() == PSMZ16 || t->Format() == PSMZ16S))
                    t->m_TEX0 = (t->m_TEX0 & ~(u64{0x3F} << 20)) | (u64{PSMZ32} << 20);
                const GSLocalMemory::psm_t& te = psm_of(t->Format());
                if (te.bitsPerPixel != e.bitsPerPixel || !(GSGetChannelMask(psm) & GSGetChannelMask(t->Format())) ||
                    !(t->Tbp() == start_page || (bp >= t->Tbp() && round32(t->m_end_block) >= round32(end))))
                    continue;
                const GSVector4i R = read_rect(t);
                const GSVector4i dirty = t->TotalDirtyRect();
                const bool holds = start >= t->Tbp() && end <= t->m_end_block && e.isDepth == te.isDepth;
                // Each candidate overwrites this, so the last one considered decides whether the
                // colour targets are skipped.
                last_contained = holds;
                if (holds) {
                    // Memory is newer than the target all over R, and a readback would destroy
                    // that data.
                    if (!dirty.empty() && contains(dirty, R)) return;
                    if (is_zero(t->m_drawn_since_read)) {
                        if (contains(t->m_valid, R)) return;
                        continue;
                    }
                } else if (is_zero(t->m_drawn_since_read)) {
                    continue;
                }
                if (R.empty()) continue;
                // Pending writes go into the target first; otherwise Read would put old pixels
                // over newer memory.
                if (t->Tbp() == bp && intersects(R, dirty)) t->Update();
                Read(t, R);
                // Depth is not trimmed: the drawn area is cleared when R covers all of it and
                // otherwise stays whole.
                if (contains(R, t->m_drawn_since_read)) t->m_drawn_since_read = {};
            }
            if (last_contained) return;
        }
    }

    // An end exactly on a page boundary does not ask for another page: 319 and 320 both give 320.
    const u32 E = round32(end - 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = m_dst[RenderTarget].begin(); it != m_dst[RenderTarget].end();) {
            Target* t = *it;
            ++it;
            const GSLocalMemory::psm_t& te = psm_of(t->Format());
            const bool in_start_page = t->Tbp() >= start_page && t->Tbp() < start_page + 32;
            bool taken;
            if (pass == 0) {
                if (te.bitsPerPixel == e.bitsPerPixel)
                    taken = (in_start_page && t->m_end_block >= E) ||
                            ((GSGetChannelMask(psm) & GSGetChannelMask(t->Format())) && t->Bw() == bw &&
                             (t->Tbp() == start_page || (bp >= t->Tbp() && round32(t->m_end_block) >= round32(end))));
                else
                    taken = in_start_page && t->m_end_block >= E;
            } else {
                const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
                // The second pass accepts any overlap with shared bits, after the better matches
                // had their chance to finish the read.
                taken = BlockRangeOverlaps(t->Tbp(), tend, bp, bw, psm, r) && GSHasSharedBits(psm, t->Format());
            }
            if (!taken) continue;
            const GSVector4i R = read_rect(t);
            const bool own_base = t->Tbp() == bp;
            // Nothing is owed to memory. A target at the read's own base whose valid area holds R
            // settles the matter; others leave the search open.
            if (is_zero(t->m_drawn_since_read)) {
                if (contains(t->m_valid, R) && own_base) return;
                continue;
            }
            const GSVector4i dirty = t->TotalDirtyRect();
            if (!dirty.empty() && contains(dirty, R)) {
                if (own_base) return;
                continue;
            }
            const GSVector4i Rc = intersect(R, t->m_drawn_since_read);
            if (Rc.empty()) continue;
            if (!t->m_dirty.empty()) {
                const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);
                const int tbw = static_cast<int>(std::max(t->Bw(), 1u));
                bool all_dirty = true;
                GSPageRange::ForEach(bp, std::max(bw, 1u), psm, r, [&](u32 page) {
                    // Maps a memory page to its place in the target. Ten pages wide with 64x32
                    // pages, page 13 from the base is column 3, row 1, so 192,32 to 256,64. If
                    // each page of the read is dirty, memory is already current.
                    const int p = (static_cast<int>(page * 32) - static_cast<int>(t->Tbp())) / 32;
                    const GSVector4i pr{p % tbw * tpw, p / tbw * tph, p % tbw * tpw + tpw, p / tbw * tph + tph};
                    if (!contains(dirty, pr)) all_dirty = false;
                });
                if (all_dirty) {
                    if (own_base) return;
                    continue;
                }
            }
            if (GSConfig.HWDownloadMode >= 2) continue;
            if (own_base && intersects(dirty, Rc)) t->Update();
            Read(t, Rc);
            trim_drawn(t->m_drawn_since_read, Rc);
            // Only a target that shares the base and reaches the last block ends the search; after
            // a partial one, further targets may hold the rest.
            if (own_base && t->m_end_block >= end) return;
        }
    }
}
