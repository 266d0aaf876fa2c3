// A draw whose buffer starts inside a larger target at another base (the texture-inside-target option): the
// target serves the draw at a page offset, is cut back or destroyed when it cannot, and a tall depth buffer
// is split at the draw's base.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSUtil/GSUtil.h"

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

int page_height(u32 psm) { return static_cast<int>(psm_of(psm).pageSize[1]); }

} // namespace

GSTextureCache::OtherBase GSTextureCache::MatchOtherBase(Target* t, const Target* held, u64 tex0, float scale,
                                                         int type, u32 fbmask, bool preserve,
                                                         const GSVector4i& draw_rect, bool is_shuffle, Source* src,
                                                         const Target* ds, int offset) {
    const u32 bp = Tbp0(tex0), bw = Tbw(tex0), psm = Psm(tex0);
    const u32 tbp = t->Tbp(), tpsm = t->Format();
    const u32 tbw = std::max(t->Bw(), 1u);
    const s64 dc = static_cast<s64>(m_renderer.DrawCount());

    // 1. The request's base lies in t's valid pages and the request reaches past t's base.
    GSVector4i lim = t->m_valid;
    lim.right = std::min(lim.right, static_cast<int>(tbw) * 64);
    lim.bottom -= 1;
    if (lim.empty()) return {};
    const u32 t_end = GSLocalMemory::GetEndBlockAddressPageRounded(tbp, t->Bw(), tpsm, lim);
    const u32 req_end = GSLocalMemory::GetEndBlockAddressPageRounded(bp, bw, psm, draw_rect);
    const u32 wbp = bp < tbp && t_end >= 0x4000 ? bp + 0x4000 : bp;
    if (!(wbp < t_end && req_end > tbp)) return {};
    const u32 page_offset = (wbp > tbp ? wbp - tbp : tbp - wbp) / 32;
    const u32 column = page_offset % tbw;
    const u32 t_range_end = t->m_end_block < tbp ? t->m_end_block + 0x4000 : t->m_end_block;
    const u32 middle = tbp + (t_range_end - tbp + 1) / 2;
    const bool no_offset_depth = ds && offset == 0 && !is_shuffle;

    // 2. The checks a draw sampling t itself at its own width is spared.
    const bool own_source = src && src->m_from_target == t && src->Bw() == bw && wbp >= tbp && wbp <= t_range_end;
    if (!own_source) {
        if (held && t->m_last_draw <= held->m_last_draw) return {};
        const bool width_ok = t->Bw() == bw || (bw == 1 && draw_rect.bottom <= page_height(tpsm));
        if (!width_ok) return {};
        if (!BlockRangeOverlaps(tbp, t_range_end, bp, bw, psm, draw_rect)) return {};
        if (column != 0 && (static_cast<int>(tbw - column) * 64 < draw_rect.width() || tbp >= wbp)) return {};
        if (no_offset_depth && t->m_last_draw != dc - 1 && wbp != middle) return {};
    }

    // 3. A tall depth buffer split at the request's base.
    if (no_offset_depth && t->m_valid.bottom > 895 && wbp >= middle) {
        const int rows_above = static_cast<int>(page_offset / tbw) * page_height(tpsm);
        const GSVector2i part{t->m_valid.width(), t->m_valid.height() - rows_above};
        OtherBase r;
        r.split = CreateTarget(tex0, part, part, scale, type, true, fbmask, false, false, preserve, draw_rect, src);
        return r;
    }

    // 4. t must hold the request's bits, and the draw t's width from its column.
    if (!is_shuffle) {
        const GSLocalMemory::psm_t& e = psm_of(psm);
        const u32 draw_pages = (static_cast<u32>(std::max(draw_rect.width(), 0)) + e.pageSize[0] - 1) / e.pageSize[0];
        if (!GSHasContainedBits(psm, tpsm) || (column != 0 && column + draw_pages > tbw)) {
            if (src && src->m_from_target == t && src->m_texture == t->m_texture) {
                const int rows_above = static_cast<int>(page_offset / tbw) * page_height(tpsm);
                if (rows_above >= t->m_valid.height() / 2) {
                    // The draw's texture is the part above the request: t keeps only that.
                    t->m_valid.bottom = std::min(t->m_valid.bottom, rows_above);
                    t->m_drawn_since_read.bottom = std::min(t->m_drawn_since_read.bottom, rows_above);
                    t->m_end_block = GSLocalMemory::GetEndBlockAddress(tbp, t->Bw(), tpsm, t->m_valid);
                    const int top = src->m_region.HasY() ? src->m_region.MinV() : 0;
                    src->m_region.SetY(top, std::max(top, rows_above));
                } else {
                    DropOverlappedTarget(t, src);
                }
            } else {
                RemoveTarget(t);
            }
            return {};
        }
    }

    // 5. What the draw would find there.
    const GSVector4i in_t = TranslateRectToTarget(t, bp, psm, bw, draw_rect, false);
    if (!is_shuffle && !t->m_dirty.empty() && !preserve && dc - t->m_last_draw > 3) {
        if (src && src->m_from_target == t) DropOverlappedTarget(t, src);
        else RemoveTarget(t);
        return {};
    }
    if (!t->m_dirty.empty() && t->TotalDirtyRect() == t->m_valid) return {};
    if (column != 0 && t->m_valid.bottom <= in_t.top && dc - t->m_last_draw > 3) return {};
    if (column == 0 && t->Bw() == bw && !is_shuffle && draw_rect.height() > 64 &&
        GSLocalMemory::GetEndBlockAddress(bp, bw, psm, draw_rect) <
            GSLocalMemory::GetStartBlockAddress(tbp, t->Bw(), tpsm, t->m_drawn_since_read))
        return {};
    OtherBase r;
    r.hold = true;
    return r;
}
