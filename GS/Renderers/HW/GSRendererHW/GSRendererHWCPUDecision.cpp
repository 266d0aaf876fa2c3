// Whether a draw is better done on the CPU into local memory (the option that asks for small sprite draws
// of narrow frames): only when local memory holds what the draw reads and blends with, or can be made to.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"

#include <algorithm>

namespace {

bool inside(const GSVector4i& r, const GSVector4i& outer) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

// Disjoint inputs give a right edge at or left of the left one, or a bottom at or above the top,
// so the caller tests the result with empty().
GSVector4i intersect(const GSVector4i& a, const GSVector4i& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

} // namespace

// Cheap register checks refuse first, then a texture overlapping a target is judged, then the
// blend's need of the frame. Asking is not free of effects: a yes for a texture may first read the
// target back into memory, and the alpha range may be computed on the way.
bool GSRendererHW::CanDrawOnCPU(bool colour_off, bool depth_off, bool textured_sprite) {
    if (!depth_off || colour_off) return false;
    const u32 bw = GSConfig.UserHacks_CPUSpriteRenderBW, level = GSConfig.UserHacks_CPUSpriteRenderLevel;
    if (bw == 0 || (level == 0 && !textured_sprite)) return false;
    const u64 frame = m_draw_regs.frame, tex0 = m_draw_regs.tex0;
    const u32 fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6), fbp = gs_bits(frame, 0, 9) * 32;
    // A width of 32 passes whatever the limit: with a limit of 4, FBW 10 is refused and 32 goes
    // on.
    if (fbw > bw && fbw != 32) return false;
    if (level <= 1 && (IsMipMapActive() || !IsOpaque())) return false;
    if (m_split.pages != 0) return false;
    const u64 prim = m_prev_env.PRIM;
    GSTextureCache::Target* fb = m_tc->FindOverlappingTarget(fbp, fpsm);
    if ((prim >> 4) & 1) {
        const u32 tbp = gs_bits(tex0, 0, 14), tpsm = gs_bits(tex0, 20, 6), tbw = gs_bits(tex0, 14, 6);
        if (GSTextureCache::Target* t = m_tc->FindOverlappingTarget(tbp, tpsm)) {
            // A blend with a frame whose target holds newer pixels than memory is the GPU's.
            if (!IsOpaque() && fb && fb->m_dirty.empty() && fb->m_valid_rgb && fb->m_valid_alpha_low &&
                fb->m_valid_alpha_high)
                return false;
            // TW and TH are exponents, capped at 10, so the rectangle covers the whole texture up
            // to 1024 by 1024 texels.
            const GSVector4i tr{0, 0, 1 << std::min(gs_bits(tex0, 26, 4), 10u), 1 << std::min(gs_bits(tex0, 30, 4), 10u)};
            bool read = false;
            if (!t->m_dirty.empty()) {
                const u32 start = GSLocalMemory::GetStartBlockAddress(tbp, tbw, tpsm, tr);
                const u32 end = GSLocalMemory::GetEndBlockAddress(tbp, tbw, tpsm, tr);
                for (size_t i = 0; i < t->m_dirty.size(); ++i) {
                    const GSVector4i d = t->m_dirty.GetDirtyRect(i, static_cast<u32>(t->m_TEX0), t->m_valid, false);
                    const u32 ds = GSLocalMemory::GetStartBlockAddress(t->Tbp(), t->Bw(), t->Format(), d);
                    const u32 de = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), d);
                    // Both ranges are inclusive, so sharing a single block counts as overlap.
                    if (de < start || ds > end) continue;
                    const bool covers = ds <= start && de >= end;
                    // The first overlapping rectangle that gets here decides. With the texture in
                    // blocks 0x100 to 0x13F, a dirty range of 0x100 to 0x17F covers it and gives
                    // true; 0x120 to 0x17F covers part of it and gives false when one of the other
                    // two conditions holds, or else the loop goes on.
                    if (covers || GSHasContainedBits(t->Format(), tpsm) || m_coverage_class == 3) return covers;
                }
            } else {
                const GSVector4i uv{static_cast<int>(m_vt.min.t.x), static_cast<int>(m_vt.min.t.y),
                                    static_cast<int>(m_vt.max.t.x), static_cast<int>(m_vt.max.t.y)};
                const GSVector4i in_target = m_tc->TranslateRectToTarget(t, tbp, tpsm, tbw, uv, true);
                read = !intersect(in_target, t->m_drawn_since_read).empty();
            }
            // This refusal stands before the readback below, so a draw that stays on the GPU
            // doesn't pay for one.
            if (GSHasContainedBits(t->Format(), tpsm)) return false;
            const bool valid_alpha = t->m_valid_alpha_low || t->m_valid_alpha_high;
            const bool result = valid_alpha ? GSLocalMemory::m_psm[tpsm].bitsPerPixel != 16 : true;
            // What the target drew is what the CPU draw reads: it goes to memory first.
            if (read && result) m_tc->Read(t, t->m_drawn_since_read);
            return result;
        }
    }
    if (!(((prim >> 6) & 1) && m_vt.equal(GSVertexTrace::kEqColor))) return true;
    const u64 alpha = m_context->ALPHA;
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), d = gs_bits(alpha, 6, 2);
    // The range must be computed before the next test, which reads its minimum and maximum.
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    // These blends come out as Cs, so the frame's old colour doesn't matter: for A = Cs, B = D =
    // Cd and a factor of 128, ((Cs - Cd) * 128 >> 7) + Cd = Cs.
    if ((d == 0 && (a == b || m_alpha.max == 0)) || (a == 0 && d == b && m_alpha.min == 128 && m_alpha.max == 128))
        return true;
    if (!fb) return true;
    if (fb->m_dirty.empty()) return false;
    // Memory is newer than the target only where the target is dirty, so the whole draw must lie
    // inside that area for Cd to be right.
    return inside(m_r, fb->TotalDirtyRect());
}
