// The walk over the colour targets for a texture no cached source holds: the same buffer, a buffer of
// another format with compatible bits, or a texture inside a larger target. On the way targets are kept
// consistent with local memory (refreshed, grown, or dropped when an upload has made them obsolete).
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

namespace {

using tc_rect::contains;
using tc_rect::intersect;
using tc_rect::intersects;

// Rounds toward minus infinity, where plain integer division would go toward zero: with a unit of
// 8, -5 gives -8. Unlike a bit mask it also accepts units that are not powers of two.
int floor_to(int v, int u) { return v >= 0 ? v / u * u : -((-v + u - 1) / u) * u; }
// Negating twice turns the floor into a ceiling: 5 gives 8 and -5 gives 0.
int ceil_to(int v, int u) { return -floor_to(-v, u); }

GSVector4i align_to(const GSVector4i& r, int w, int h) {
    return {floor_to(r.left, w), floor_to(r.top, h), ceil_to(r.right, w), ceil_to(r.bottom, h)};
}

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// A dirty rectangle in the target's format: rescaled by the block sizes, widened to whole pages of its own
// format when the formats differ.
GSVector4i dirty_in_target(const GSDirtyRect& d, u32 tpsm) {
    GSVector4i r = d.rect;
    if (d.psm == tpsm) return r;
    const auto& de = psm_of(d.psm);
    const auto& te = psm_of(tpsm);
    // Multiplying before dividing keeps the precision. A {0, 0, 128, 64} area in 16x16 blocks
    // becomes {0, 0, 64, 32} in 8x8 blocks, and the rounding below, with 128x64 pages, widens it
    // to {0, 0, 128, 64}.
    r = {r.left * static_cast<int>(te.blockSize[0]) / static_cast<int>(de.blockSize[0]),
         r.top * static_cast<int>(te.blockSize[1]) / static_cast<int>(de.blockSize[1]),
         r.right * static_cast<int>(te.blockSize[0]) / static_cast<int>(de.blockSize[0]),
         r.bottom * static_cast<int>(te.blockSize[1]) / static_cast<int>(de.blockSize[1])};
    return align_to(r, static_cast<int>(de.pageSize[0]), static_cast<int>(de.pageSize[1]));
}

} // namespace

// At 0 the walk rejects textures that start at another base than the target; from 2 on it also
// records merges and textures that run past a target's end.
int GSTextureCache::TextureInsideRtLevel() {
    return GSConfig.UserHacks_TextureInsideRt;
}

// A region moves just the left and top edges; right and bottom come from the area in both cases.
GSVector4i GSTextureCache::TextureRect(SourceRegion region, const GSVector4i& area) {
    return {region.HasX() ? region.MinU() : 0, region.HasY() ? region.MinV() : 0, area.right, area.bottom};
}

// The near edges round down to a block and the far edges to the nearest one, so a small overhang
// does not pull in another block. With blocks 8 wide a right edge of 99 gives 96 and 100 gives
// 104. The result stays at least one texel wide and high.
GSVector4i GSTextureCache::TextureBlockRect(u32 psm, SourceRegion region, const GSVector4i& area) {
    const GSVector4i t = TextureRect(region, area);
    const int bx = static_cast<int>(psm_of(psm).blockSize[0]), by = static_cast<int>(psm_of(psm).blockSize[1]);
    const int x0 = floor_to(t.left, bx), y0 = floor_to(t.top, by);
    return {x0, y0, std::max(floor_to(t.right + bx / 2, bx), t.left + 1),
            std::max(floor_to(t.bottom + by / 2, by), t.top + 1)};
}

// Tells whether a rectangle can be moved into a target by counting pages. If not, callers fall
// back on a search for the offset. With equal pixel sizes and equal buffer widths the answer is
// true for any rectangle.
bool GSTextureCache::PageTranslationFits(u32 bp, u32 bw, u32 psm, const GSVector4i& q, u32 tbp, u32 tpsm, u32 tbw1) {
    const auto& e = psm_of(psm);
    const auto& te = psm_of(tpsm);
    const int tpw = static_cast<int>(e.pageSize[0]), tph = static_cast<int>(e.pageSize[1]);
    const int bw1 = static_cast<int>(std::max(bw, 1u));
    // The base lies inside a 32-block page, differs from the target's base, and the pixel size or
    // width differs too, so the pages do not line up.
    const bool misaligned =
        (bp & 31) != 0 && bp != tbp && (e.bitsPerPixel != te.bitsPerPixel || static_cast<u32>(bw1) != tbw1);
    const bool aligned = q.left % tpw == 0 && q.top % tph == 0;
    const int rows = bw1 * 64 / tpw, t_rows = static_cast<int>(tbw1) * 64 / static_cast<int>(te.pageSize[0]);
    // The rectangle stays within one page height and the texture has no more pages per row than
    // the target, so it cannot break across rows differently.
    const bool fits_row = rows <= t_rows && q.width() <= bw1 * 64 && q.height() <= tph;
    const bool fits_page = q.bottom <= tph && q.right <= tpw && aligned;
    const bool whole_rows = aligned && q.right == bw1 * 64 && q.left == 0;
    if (e.bitsPerPixel == te.bitsPerPixel) {
        // With equal pixel sizes, an equal number of pages per row is enough.
        if (fits_row || misaligned || rows == t_rows) return !misaligned;
        return whole_rows || fits_page;
    }
    // Between different pixel sizes the rectangle must also start on a page corner.
    const bool m = misaligned || !aligned;
    if (fits_row || m || fits_page) return !m;
    return whole_rows || rows == t_rows;
}

// Tries the targets one after another and keeps the best so far in m. A usable target at the same
// base creates the source and ends the walk. A texture inside a target leaves that target with a
// texel offset, which a later candidate that is not older can replace. Targets may be updated,
// grown or removed on the way.
GSTextureCache::TargetMatch GSTextureCache::MatchTextureTargets(u64 tex0, u64 texa, u64 clamp, const GSVector4i& area,
                                                                const GSVector2i* lod, bool possible_shuffle,
                                                                bool linear, u64 frame, bool req_color, bool req_alpha,
                                                                GSTexture* gpu_clut, SourceRegion region) {
    TargetMatch m;
    m.region = region;
    const u32 bp = Tbp0(tex0), bw = Tbw(tex0), psm = Psm(tex0);
    const u32 bw1 = std::max(bw, 1u);
    const auto& e = psm_of(psm);
    // Depth formats are mapped to their colour counterparts by dropping the high bits, so 0x3A
    // becomes 0x0A; the result serves for the pixel size.
    const u32 cpsm = (psm & 0x30) == 0x30 ? psm & 0xF : psm;
    const u32 cbpp = psm_of(cpsm).bitsPerPixel;
    // T is the exact area read and R the same area rounded to blocks; overlap tests use one or the
    // other depending on how strict they must be.
    const GSVector4i T = TextureRect(region, area);
    GSVector4i R = TextureBlockRect(psm, region, area);
    // Pages per texture row, counting a width of 0 as 64 texels. A width of 10 gives 10 pages when
    // pages are 64 wide and 5 when they are 128 wide.
    const int tex_pw = std::max(64, static_cast<int>(bw) * 64) / static_cast<int>(e.pageSize[0]);
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    // The frame register holds its base in pages, and a page is 32 blocks.
    const u32 fbp = static_cast<u32>(frame & 0x1FF) * 32;
    const u32 fbw = static_cast<u32>(frame >> 16) & 0x3F;
    const int inside_rt = TextureInsideRtLevel();
    std::vector<GSTransferLogEntry>& transfers = m_renderer.TransferRecords();
    const auto tex_w = 1 << ((tex0 >> 26) & 0xF), tex_h = 1 << ((tex0 >> 30) & 0xF);

    GSFastList<Target*>& list = m_dst[RenderTarget];
    for (auto it = list.begin(); it != list.end();) {
        Target* t = *it;
        // The iterator moves on before the body runs, because RemoveTarget can take the current
        // element out of the list.
        ++it;
        const u32 tbp = t->Tbp(), tpsm = t->Format(), tbw = t->Bw(), tbw1 = std::max(tbw, 1u);
        const auto& te = psm_of(tpsm);
        // An end below the base means the target runs past the top of memory. Base 0x3F00 with end
        // 0x0100 is treated as ending at 0x4100.
        const u32 tend = t->m_end_block < tbp ? t->m_end_block + 0x4000 : t->m_end_block;
        const int t_pw = std::max(64, static_cast<int>(tbw) * 64) / static_cast<int>(te.pageSize[0]);
        const auto overlap = [&](const GSVector4i& r) { return BlockRangeOverlaps(tbp, tend, bp, bw, psm, r); };
        // A possible shuffle may read a 32-bit target as 16-bit texels whatever its valid channel
        // flags say.
        const auto provides = [&] {
            return t->HasValidChannelsFor(psm, req_color, req_alpha) ||
                   (possible_shuffle && e.bitsPerPixel == 16 && te.bitsPerPixel == 32);
        };
        // Makes this target the best match so far and withdraws a merge noted earlier.
        const auto take = [&](int x, int y) {
            m.target = t;
            m.found = true;
            m.merge = false;
            m.x = x;
            m.y = y;
        };
        // When the shuffle reads the very buffer being drawn to, the match is final and the walk
        // can stop.
        const auto shuffle_of_frame = [&] { return possible_shuffle && tbp == fbp; };

        if (!t->m_used) continue;
        if (!overlap(R)) continue;
        // A match with a later draw is kept; on equal numbers the target now examined may still
        // replace it.
        if (m.found && m.target && m.target->m_last_draw > t->m_last_draw) continue;
        // A texture that starts inside a page matches just targets with the same offset within
        // their page.
        if ((bp & 31) != 0 && (tbp & 31) != (bp & 31)) continue;
        const bool valid_overlap =
            t->m_dirty.empty() &&
            BlockRangeOverlaps(GSLocalMemory::GetStartBlockAddress(tbp, tbw, tpsm, t->m_valid), tend, bp, bw, psm, T);

        // An upload at the texture's base that covers the texture supersedes the target.
        if (!valid_overlap && bp == tbp && GSGetChannelMask(psm) == GSGetChannelMask(tpsm) && !transfers.empty() &&
            !possible_shuffle && !(e.bitsPerPixel == 16 && te.bitsPerPixel == 32) && tex_pw != t_pw &&
            t->TotalDirtyRect() != t->m_valid) {
            const u64 newest = transfers.back().draw;
            bool superseded = false;
            // Goes through the uploads of the newest draw. The match is tested before the draw
            // number, so the first record of an older draw is still considered.
            for (auto rit = transfers.rbegin(); rit != transfers.rend(); ++rit) {
                const u32 dbp = static_cast<u32>(rit->blit >> 32) & 0x3FFF, dpsm = static_cast<u32>(rit->blit >> 56) & 0x3F;
                if (dbp == bp && GSHasSameBlockLayout(dpsm, psm) && contains(rit->rect, T)) {
                    superseded = true;
                    break;
                }
                if (rit->draw != newest) break;
            }
            if (superseded) {
                // The target is gone after this call, so the walk must go on without touching t.
                RemoveTarget(t);
                continue;
            }
        }

        const bool t_alpha = t->m_valid_alpha_low || t->m_valid_alpha_high;
        // With valid alpha a 24-bit format counts as its 32-bit relative. Without it PSMCT32
        // counts as PSMCT24, so a texture that reads alpha does not match on channels the target
        // lacks.
        const u32 eff = t_alpha ? (tpsm & ~1u) : (tpsm == PSMCT32 ? PSMCT24 : tpsm);
        const bool format_ok =
            GSHasContainedBits(psm, eff) || (eff == PSMCT32 && e.bitsPerPixel == 16 && possible_shuffle);
        const bool base_inside = tbp <= bp && bp < tend;
        const bool agree32 = t->m_32_bits_fmt == (e.texelBits != 16);

        bool handled = false, partial = false;
        // A dirty target with compatible bits and the same pages per row: decide whether to drop
        // it, grow it or refresh it before use.
        if (format_ok && base_inside && !t->m_dirty.empty() && tex_pw == t_pw) {
            GSVector4i D = T;
            // The last column and row are left out for linear filtering, so dirt that touches just
            // those does not count.
            if (linear) {
                --D.right;
                --D.bottom;
            }
            bool translated = true;
            // At the same base the coordinates agree already; a later base has to be moved into
            // the target's coordinates.
            if (tbp < bp) {
                if (!PageTranslationFits(bp, bw, psm, D, tbp, tpsm, tbw1)) {
                    SurfaceOffsetQuery q;
                    q.a = {psm, bp, bw, D};
                    q.b = {tpsm, tbp, tbw, t->m_valid};
                    const SurfaceOffset so = FindSurfaceOffset(q);
                    if (so.is_valid) D = so.b2a_offset;
                } else {
                    if (e.isDepth == te.isDepth) {
                        D = TranslateRectToTarget(t, bp, psm, bw, D, false);
                    } else {
                        const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);
                        const GSVector4i P = e.bitsPerPixel == te.bitsPerPixel
                                                 ? align_to(D, tpw, tph)
                                                 : GSVector4i{D.left / tpw * pw, D.top / tph * ph,
                                                              ceil_to(D.right, tpw) / tpw * pw,
                                                              ceil_to(D.bottom, tph) / tph * ph};
                        D = TranslateRectToTarget(t, bp & ~31u, psm, bw, P, false);
                    }
                    // An all-zero rectangle means that the texture has no place in this target.
                    translated = D != GSVector4i{};
                }
            }
            bool dropped = false;
            if (translated) {
                handled = true;
                // The first dirty rectangle that meets the texture decides; the loop ends there.
                for (const GSDirtyRect& d : t->m_dirty) {
                    const GSVector4i S = dirty_in_target(d, tpsm);
                    if (!intersects(S, D)) continue;
                    // All channels of the whole valid area are newer in memory, so nothing drawn
                    // is left worth keeping.
                    if (contains(S, t->m_valid) && GSGetChannelMask(tpsm) == t->DirtyChannels()) {
                        dropped = true;
                    } else {
                        // partial is set when the dirt covers part of the texture or exactly all
                        // of it. Dirt that covers the texture and extends beyond it leaves it
                        // false.
                        partial = intersect(S, D) == D ? S == D : true;
                        handled = false;
                    }
                    break;
                }
                // The removal waits until the loop has ended, since the loop runs over the
                // target's own list.
                if (dropped) {
                    RemoveTarget(t);
                    continue;
                }
                if (!possible_shuffle && GSHasSameBlockLayout(psm, tpsm) && agree32) {
                    const GSVector4i total = t->TotalDirtyRect();
                    const GSVector4i size =
                        bw != tbw ? GSVector4i{t->m_valid.left * 2, t->m_valid.top * 2, t->m_valid.right * 2,
                                               t->m_valid.bottom * 2}
                                  : intersect(total, {0, 0, D.right, D.bottom});
                    int Z = D.right;
                    const u32 wms = clamp & 3, wmt = (clamp >> 2) & 3;
                    // Wrap modes 0 and 3 repeat the texture, so a width beyond the target's rows
                    // need not be backed by more texels: with a target width of 10, a right edge
                    // of 1024 is cut to 640.
                    if ((wms == 0 || wms == 3) && static_cast<int>(tbw) * 64 < Z) Z = static_cast<int>(tbw) * 64;
                    int W = D.bottom;
                    // The height is limited to twice the valid height, or to the dirty bottom if
                    // that is lower down. For a valid bottom of 224 and a texture bottom of 512,
                    // the result is 448 unless the dirt reaches further.
                    if ((wmt == 0 || wmt == 3) && 2 * t->m_valid.bottom < W)
                        W = std::min(W, std::max(size.bottom, 2 * t->m_valid.bottom));
                    if (overlap(D)) ExtendTarget(t, {D.left, D.top, Z, W}, bp, psm, bw);
                }
            }
            // Taken again here because growing the target may have added dirt.
            const GSVector4i U = t->TotalDirtyRect();
            // Refresh if some channel the texture reads has no dirt, so drawn data is still in
            // use, or if the dirt was found partial.
            if (intersects(U, D) && ((t->DirtyChannels() & GSGetChannelMask(psm)) != GSGetChannelMask(psm) || partial)) {
                t->Update();
                handled = true;
            }
        } else {
            handled = t->m_dirty.empty();
            // A clean target with the same base, layout and row length is grown to the texture's
            // size, unless it is the frame being drawn to.
            if (!possible_shuffle && t->m_dirty.empty() && tbp != fbp && bp == tbp && tex_pw == t_pw &&
                GSHasSameBlockLayout(psm, tpsm) && agree32 && !m.merge && overlap(T)) {
                const GSVector4i V = t->m_valid;
                const u32 mask = (req_color ? 7u : 0u) | (req_alpha ? 8u : 0u);
                // Dirties what the texture reads beyond the valid area, in the requested channels.
                // With valid {0, 0, 640, 224} and a read of {0, 0, 640, 448}, just {0, 224, 640,
                // 448} is added.
                if (e.bitsPerPixel == te.bitsPerPixel && !contains(V, R)) {
                    if (V.right < R.right)
                        t->AddDirtyRect({V.right, V.top, R.right, std::max(V.bottom, R.bottom)}, tpsm, tbw, mask, false);
                    if (V.bottom < R.bottom)
                        t->AddDirtyRect({V.left, V.bottom, std::max(V.right, R.right), R.bottom}, tpsm, tbw, mask, false);
                }
                int Z = T.right, W = T.bottom;
                const u32 wms = clamp & 3, wmt = (clamp >> 2) & 3;
                if ((wms == 0 || wms == 3) && static_cast<int>(tbw) * 64 < Z) Z = static_cast<int>(tbw) * 64;
                if ((wmt == 0 || wmt == 3) && 2 * t->m_valid.bottom <= W) W = 2 * t->m_valid.bottom;
                ExtendTarget(t, {T.left, T.top, Z, W}, bp, psm, bw);
            }
        }

        // A texture wider than the target's rows wraps through it: what the target holds is not the texture.
        if (tbp != fbp && !possible_shuffle && tbp < bp && overlap(T) && GSGetChannelMask(psm) == GSGetChannelMask(tpsm) &&
            tex_pw != t_pw) {
            // Works in pages: the texture's first page is reduced to its column in the target's
            // row, then the texture's row length is added. Starting at column 8 of 10 with 4 pages
            // gives 12, which runs over the end of the row.
            const int offset = static_cast<int>(bp - tbp) / 32;
            const int p = (T.top / ph) * static_cast<int>(bw1) + T.left / pw + offset;
            const int texture_row = pw > static_cast<int>(bw) * 64 ? 1 : static_cast<int>(bw) * 64 / pw;
            const int trow = static_cast<int>(tbw) * 64 / static_cast<int>(te.pageSize[0]);
            const int target_row = trow < 2 ? 1 : trow;
            if (p % target_row + texture_row > target_row) {
                const int l = linear ? 1 : 0;
                const GSVector4i q{T.left, T.top, T.right - l, T.bottom - l};
                const u32 s = GSLocalMemory::GetStartBlockAddress(bp, bw, psm, q);
                const u32 en = GSLocalMemory::GetEndBlockAddress(bp, bw, psm, q);
                // Removal also requires the texture's blocks to lie strictly inside the target's
                // block range.
                if (tbp < s && en < t->m_end_block) {
                    RemoveTarget(t);
                    continue;
                }
            }
        }

        bool dirty_overlaps = true;
        // Nothing above has settled the dirt, so the block ranges of the dirt and the texture are
        // compared, with their ends rounded to pages.
        if (!handled) {
            const u32 ts = GSLocalMemory::GetStartBlockAddress(bp, bw, psm, R);
            const u32 tee = GSLocalMemory::GetEndBlockAddressPageRounded(bp, bw, psm, R);
            const GSVector4i dt = t->TotalDirtyRect();
            const u32 ds = GSLocalMemory::GetStartBlockAddress(tbp, tbw, tpsm, dt);
            const u32 de = GSLocalMemory::GetEndBlockAddressPageRounded(tbp, tbw, tpsm, dt);
            dirty_overlaps = ds <= tee && ts <= de;
            // An 8-bit or 4-bit texture over unresolved dirt is not taken from this target.
            if (dirty_overlaps && (psm == PSMT8 || psm == PSMT4)) continue;
        }

        // Accepts equal widths, textures up to 2 wide, and textures exactly twice as wide as the
        // target, all over a 32-bit target. Against a width of 10, 20 passes and 15 fails.
        const auto width_rule = [&] {
            if (bw != tbw && bw > 2 && bw != 2 * tbw) return false;
            return te.bitsPerPixel == 32;
        };
        bool ok_shuffle;
        if (GSHasSameBlockLayout(psm, eff)) {
            if (bw == tbw) ok_shuffle = true;
            else if (bw <= 1) {
                // A texture one unit wide has a single page per row, so different widths do not
                // matter while it ends within the first page row.
                ok_shuffle = T.bottom < ph;
                if (!ok_shuffle && possible_shuffle) ok_shuffle = width_rule();
            } else {
                ok_shuffle = possible_shuffle ? width_rule() : false;
            }
        } else {
            ok_shuffle = possible_shuffle ? width_rule() : false;
        }

        // Colour overwritten by a depth target at the same base comes back from it; a refill that cannot
        // be made leaves the target as it was, and the walk passes over it.
        bool refill_failed = false;
        if (t->m_was_overwritten &&
            ((e.texelBits < 16 && (psm == PSMT8 || psm == PSMT4) && t_alpha) ||
             (e.texelBits >= 16 && req_color && (t->m_valid_alpha_low || !req_alpha || t->m_valid_alpha_high))) &&
            !t->m_valid_rgb) {
            // Looks for a depth target at this base with valid colour bits and no dirt under the
            // texture; the first suitable one settles the matter.
            for (Target* d : m_dst[DepthStencil]) {
                if (d->Tbp() != tbp || !d->m_valid_rgb) continue;
                if (!d->m_dirty.empty() && intersects(d->TotalDirtyRect(), R)) continue;
                if (!CopyDepthToColorTarget(t, d)) {
                    LogDevWarning("Failed to update dst matched texture");
                    refill_failed = true;
                } else {
                    t->m_valid_rgb = true;
                    t->m_TEX0 = d->m_TEX0;
                }
                break;
            }
        }
        if (refill_failed) continue;

        // Dirt in channels the texture does not read is harmless: a texture with mask 7 can ignore
        // dirt with mask 8.
        handled = handled || (GSGetChannelMask(psm) & t->DirtyChannels()) == 0;
        if ((!dirty_overlaps || handled || ok_shuffle) && bp == tbp && GSHasSharedBits(psm, eff)) {
            // A match already found gives way just to a target with the texture's own width and
            // format.
            if (m.found && !(bw == tbw && tpsm == psm)) continue;
            // These formats are not sourced from the target here. Its pending draws are read back
            // to local memory instead, and the drawn area is then emptied because memory has
            // caught up.
            if (psm == PSMT4 || (psm == PSMT8H && te.bitsPerPixel == 16)) {
                if (!t->m_drawn_since_read.empty()) {
                    t->ReplaceTextureWithCopy();
                    Read(t, t->m_drawn_since_read);
                    t->m_drawn_since_read = {};
                }
                continue;
            }
            // The texture reads nothing valid here. The outside flag is remembered and passed on
            // when a later target creates the source.
            if (!t->ValidOverlaps(bp, bw, psm, area) && !possible_shuffle) {
                m.outside = true;
                continue;
            }
            if (!provides()) continue;
            // The texture runs past the target's end, so the target is noted at offset 0 and the
            // walk goes on.
            if (inside_rt >= 2 && t->m_end_block < GSLocalMemory::GetEndBlockAddressPageRounded(bp, bw, psm, T)) {
                take(0, 0);
                continue;
            }
            m.target = t;
            m.created = CreateSource(tex0, texa, clamp, t, 0, 0, lod, area, gpu_clut, m.region,
                                     psm != PSMT8 && m.outside);
            return m;
        }
        // From here on the texture starts elsewhere than the target or failed the tests above.
        // This path needs the setting, enough bits per pixel, a recently used target and a later
        // draw than any match so far.
        if (!(inside_rt != 0 && (cbpp >= 16 || (cbpp == 8 && te.bitsPerPixel >= 16)) && t->m_age <= 1 &&
              (!m.found || !m.target || t->m_last_draw > m.target->m_last_draw)))
            continue;

        // The texture inside a target at another base.
        const u32 e_area = GSLocalMemory::GetEndBlockAddress(bp, bw, psm, area);
        // For a target that runs past the top of memory, a texture at low addresses is lifted by
        // the memory size of 16384 blocks, so 0x0010 becomes 0x4010 and can be compared with it.
        const u32 bp2 = e_area < tbp && tend > 16384 ? bp + 16384 : bp;
        // The page column at which the texture starts in the target's rows: page 23 with 10 pages
        // per row is column 3.
        const u32 pcol = ((bp2 - tbp) / 32) % tbw1;
        // Rows of different widths agree within the first page row and drift apart below it, so a
        // taller read is refused.
        if (e.bitsPerPixel == te.bitsPerPixel && bw != tbw1 && R.height() > ph) continue;
        if (!possible_shuffle &&
            (static_cast<int>(e.bitsPerPixel) - static_cast<int>(te.bitsPerPixel) == 16 ||
             static_cast<int>(te.bitsPerPixel) - static_cast<int>(e.bitsPerPixel) == 16))
            continue;
        if (cbpp == 16 && te.bitsPerPixel == 32 && bw != 1) {
            // The texture's pages must fit between its start column and the end of the target's
            // row.
            if (static_cast<int>(tbw) < ceil_to(R.right, pw) / pw + static_cast<int>(pcol)) continue;
            if (tbw != bw && R.bottom > ph) continue;
        }
        u32 L = psm;
        GSVector4i R2 = R;
        const bool sixteen_on_32 = (psm & 7) == 2 && (tpsm & 0xE) == 0;
        if (!possible_shuffle) {
            if (e.texelBits <= 8) {
                // Index texels can draw their bits from any channel, so the target's format must
                // have all four.
                if (GSGetChannelMask(tpsm) != 15) continue;
                if (!(te.bitsPerPixel == 16 && e.bitsPerPixel >= 16)) {
                    // Widths are compared in the target's terms: formats below 32 bits count half,
                    // so a width of 20 corresponds to 10.
                    const u32 u = e.bitsPerPixel == 32 ? bw : (bw + 1) / 2;
                    if (!((R.bottom <= ph && u <= tbw) || u == tbw1)) continue;
                }
                if (e.bitsPerPixel <= 8 && bw == 1) continue;
            }
            if (sixteen_on_32) continue;
        } else if (sixteen_on_32) {
            // A 16-bit page holds twice as many texels as a 32-bit one. The area is therefore
            // measured in the target's format and halved: in columns if the texture is twice as
            // wide, otherwise in rows, where a bottom of 448 becomes 224.
            L = tpsm;
            if (bw == 2 * tbw1) {
                R2.left /= 2;
                R2.right /= 2;
            } else {
                R2.top /= 2;
                R2.bottom /= 2;
            }
        }
        const auto& le = psm_of(L);
        const int lpw = static_cast<int>(le.pageSize[0]), lph = static_cast<int>(le.pageSize[1]);

        // The target starts at or after the texture's base, so the target may lie inside the
        // texture instead of the other way round.
        if (bp2 <= tbp) {
            const int bx = static_cast<int>(e.blockSize[0]), by = static_cast<int>(e.blockSize[1]);
            // Rounded inward, so a block read just in part does not count against the target.
            const GSVector4i A{ceil_to(area.left, bx), ceil_to(area.top, by), floor_to(area.right, bx),
                               floor_to(area.bottom, by)};
            const int minx = m.region.HasX() ? m.region.MinU() : 0, miny = m.region.HasY() ? m.region.MinV() : 0;
            const u32 blk = BlockNumber(bp, bw, L, minx, miny);
            // The region's corner must sit on a page corner at the target's base, or later with
            // its width still fitting in the row.
            if (bp < tbp && m.region.HasX() && m.region.HasY() && minx % lpw == 0 && miny % lph == 0 &&
                (blk == tbp || (blk > tbp && static_cast<u32>(R2.width() / lpw) + ((blk - tbp) / 32) % bw1 <= bw1))) {
                if (!provides()) continue;
                // The page distance is split into column and row: 12 pages at a width of 10 give
                // column 2, row 1. The region's own start is then subtracted.
                const u32 pages = (blk - tbp) / 32;
                take(static_cast<int>(pages % bw1) * lpw - minx, static_cast<int>(pages / bw1) * lph - miny);
                // The texture begins at the frame's base, so the renderer's draw origin moves by
                // the distance to the target in pages, and the walk ends.
                if (fbp == bp) {
                    const int delta = static_cast<int>(tbp - fbp) >> 5;
                    m_renderer.ShiftDrawOrigin(delta, delta, m.x, m.y);
                    return m;
                }
                if (shuffle_of_frame()) return m;
                continue;
            }
            // The target is noted for merging with found left false, so a later target that fits
            // properly can still take its place.
            if (inside_rt >= 2 && !m.merge) {
                m.target = t;
                m.merge = true;
                m.found = false;
                m.x = m.y = 0;
                if (shuffle_of_frame()) return m;
                continue;
            }
            if (bw == tbw && e.bitsPerPixel == te.bitsPerPixel && t->Contains(bp, bw, psm, A)) {
                if (!provides()) continue;
                // Builds a clamp value with mode 2 on both axes, minimum 0 and the texture size as
                // maximum, capped at 1022. The region made from it replaces the one passed in.
                const u64 c = 2u | (2u << 2) | (u64{static_cast<u32>(std::min(tex_w, 1022))} << 14) |
                              (u64{static_cast<u32>(std::min(tex_h, 1022))} << 34);
                m.region = SourceRegion::Create(tex0, c);
                const GSVector4i tr = TranslateRectToTarget(t, bp, psm, bw, R, false);
                take(tr.left, tr.top);
                continue;
            }
            continue;
        }

        // Without a region the full texture width must fit in the columns that remain to the right
        // of its start.
        if (!m.region.HasEither() && e.bitsPerPixel == 32 &&
            static_cast<int>(tbw) - static_cast<int>(pcol) < ceil_to(R.width(), 64) / 64)
            continue;
        if (!possible_shuffle && !t->Contains(bp2, bw, psm, R)) continue;
        const GSVector4i Q = (psm & 7) == 2 || cbpp == te.bitsPerPixel ? R2 : R;
        u32 use_bw = tbw;
        // An alpha-only texture that is narrower than the frame, with neither matching the
        // target's width, is placed by the frame's width.
        if (bw != 1 && !possible_shuffle && GSGetChannelMask(psm) == 8 && fbw > bw && fbw != tbw && bw != tbw)
            use_bw = fbw;
        if (!PageTranslationFits(bp2, bw, L, Q, tbp, tpsm, std::max(use_bw, 1u))) {
            // Page counting does not work here, so the offset is searched. If the target wraps
            // past the top of memory, a second try uses the base raised by 16384 blocks.
            SurfaceOffset so = FindSurfaceOffsetInTarget(bp2, bw, L, Q, t);
            if (!so.is_valid && t->m_end_block < tbp) so = FindSurfaceOffsetInTarget(bp + 16384, bw, L, Q, t);
            if (!so.is_valid) continue;
            if (!provides()) continue;
            take(so.b2a_offset.left, so.b2a_offset.top);
            if (shuffle_of_frame()) return m;
            continue;
        }
        GSVector4i res;
        GSVector2i off;
        // Between formats of the same kind the move is exact, and the offset is the distance
        // between the two corners.
        if (le.isDepth == te.isDepth) {
            res = TranslateRect(tbp, t->m_end_block, use_bw, tpsm, t->m_valid, bp2, L, bw, Q, false);
            off = {res.left - Q.left, res.top - Q.top};
        } else {
            const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);
            // Between depth and colour just whole pages correspond, so the move is made on the
            // page-aligned area. The offset is measured from that aligned corner and leaves the
            // position within the page unchanged.
            const GSVector4i Qa = align_to(Q, tpw, tph);
            res = TranslateRect(tbp, t->m_end_block, use_bw, tpsm, t->m_valid, bp2 & ~31u, L, bw, Qa, false);
            off = {res.left - Qa.left, res.top - Qa.top};
        }
        // Moving the valid area up one row rejects a texture that would touch just its last row:
        // with a bottom of 448, a result starting at row 447 misses.
        const GSVector4i vmove{t->m_valid.left, t->m_valid.top - 1, t->m_valid.right, t->m_valid.bottom - 1};
        if (intersect(res, vmove).empty()) continue;
        if (!t->m_dirty.empty()) {
            const GSVector4i dt = intersect(t->TotalDirtyRect(), {0, 0, res.right, res.bottom});
            // The texture's area is all dirty, so its contents are in local memory and not in this
            // target.
            if (contains(dt, res)) continue;
        }
        if (!provides()) continue;
        take(off.x, off.y);
        if (shuffle_of_frame()) return m;
    }
    // No candidate ended the walk early: m holds the last match or merge that was noted, or
    // neither.
    return m;
}
