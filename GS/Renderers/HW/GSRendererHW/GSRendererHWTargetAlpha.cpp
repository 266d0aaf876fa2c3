// Whether a colour target's alpha is kept as 0..255 for the GS's 0..1.0 (so the device's destination alpha
// is the GS's), and what it takes for a draw to replace every pixel of a target.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

namespace {

bool covers(const GSVector4i& r, const GSVector4i& v) {
    return r.left <= v.left && r.top <= v.top && r.right >= v.right && r.bottom >= v.bottom;
}

} // namespace

bool GSRendererHW::FullyOverwritesTarget(const GSTextureCache::Target* rt) const {
    if (!covers(m_r, rt->m_valid)) return false;
    // One sprite is the only batch known to leave no gap in its rectangle.
    if (m_vt.prim_class != 3 || m_index.tail != 2) return false;
    const u64 test = m_draw_regs.test;
    if (!((test >> 16) & 1)) return true;
    const u32 ztst = gs_bits(test, 17, 2);
    return ztst == 1;
}

void GSRendererHW::DecideTargetAlphaRescale(GSTextureCache::Target* rt, int new_alpha_max, bool& allowed,
                                            bool& scaled) {
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const bool has_alpha = (fpsm & 0xF) != 1;
    const bool c_is_ad = gs_bits(m_context->ALPHA, 4, 2) == 1;
    allowed = new_alpha_max <= 128 && has_alpha &&
              !(c_is_ad && rt->m_alpha_min != rt->m_alpha_max && rt->m_alpha_max > 128);
    const bool partly_masked =
        m_conf.ps.fbmask && m_conf.cb_ps.FbMask[3] != 0 && m_conf.cb_ps.FbMask[3] != 0xFF;
    const bool alpha_written = (m_conf.colormask & 8) != 0;
    if (!alpha_written || (new_alpha_max <= 128 && !partly_masked)) {
        scaled = rt->m_rt_alpha_scale;
        return;
    }
    // Values above 1.0 do not fit the rescaled form: the target goes back to the GS's.
    allowed = false;
    const GSTexture* old = rt->m_texture;
    rt->ReplaceTextureWithCopy();
    FollowReplacedTarget(rt, old);
    scaled = rt->m_rt_alpha_scale;
}

void GSRendererHW::FollowReplacedTarget(GSTextureCache::Target* rt, const GSTexture* old) {
    m_conf.rt = rt->m_texture;
    if (old == rt->m_texture) return;
    if (m_conf.tex == old) m_conf.tex = rt->m_texture;
    if (m_draw_src && m_draw_src->m_texture == old) m_draw_src->m_texture = rt->m_texture;
}
