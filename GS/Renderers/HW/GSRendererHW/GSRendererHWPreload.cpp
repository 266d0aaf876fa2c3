// Whether a draw's targets must first be loaded from local memory: not where the draw replaces everything
// it covers whatever the target held.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

} // namespace

bool GSRendererHW::DrawOverwritesColour() {
    const u64 alpha = m_context->ALPHA;
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    if (((m_prev_env.PRIM >> 6) & 1) && !IsOpaque() && (a == 1 || b == 1 || d == 1)) {
        const bool gives_zero = d == 2 && ((a == 2 && b == 2) || (c == 2 && gs_bits(alpha, 32, 8) == 0));
        if (!gives_zero) return false;
    }
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 rgb = psm_of(fpsm).formatClass == 2 ? 0x00F8F8F8u : 0x00FFFFFFu;
    return (gs_bits(m_draw_regs.frame, 32, 32) & rgb) == 0;
}

bool GSRendererHW::DrawOverwritesAlpha() const {
    if (((m_prev_env.PRIM >> 6) & 1) && gs_bits(m_context->ALPHA, 4, 2) == 1) return false;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 cls = psm_of(fpsm).formatClass;
    const u32 alpha_bits = cls == 1 ? 0u : (cls == 2 ? 0x80000000u : 0xFF000000u);
    if (gs_bits(m_draw_regs.frame, 32, 32) & alpha_bits) return false;
    const u64 test = m_draw_regs.test;
    return !((test & 1) && gs_bits(test, 1, 3) == 0 && gs_bits(test, 12, 2) == 3 && fpsm == PSMCT32);
}

void GSRendererHW::DecidePreload(bool colour_off, bool depth_off) {
    const u64 test = m_draw_regs.test;
    const bool ate = test & 1, zte = (test >> 16) & 1, zmsk = (m_draw_regs.zbuf >> 32) & 1;
    const u32 atst = gs_bits(test, 1, 3), afail = gs_bits(test, 12, 2), ztst = gs_bits(test, 17, 2);
    m_colour_preload = m_depth_preload = true;
    // Sprites write every pixel they cover: nothing under them needs loading unless a test reads it.
    if (m_vt.prim_class == 3 && !(m_prev_env.SCANMSK & 2) && !((test >> 14) & 1) && !(zte && ztst >= 2) &&
        (!ate || afail == 1)) {
        m_colour_preload = false;
        if (depth_off) m_depth_preload = false;
        else if (ztst != 0 && !(ate && atst == 0 && afail != 2)) m_depth_preload = !(zte && !ate && !zmsk);
    }
    if (colour_off) return;
    const u64 frame = m_draw_regs.frame;
    const u32 fbp = gs_bits(frame, 0, 9) * 32;
    const u32 end = GSLocalMemory::GetEndBlockAddressPageRounded(fbp, gs_bits(frame, 16, 6), gs_bits(frame, 24, 6), m_r);
    const u32 tbp = gs_bits(m_draw_regs.tex0, 0, 14);
    const bool overlaps_texture = m_texture_needed && tbp >= fbp && tbp < end;
    // Channels the draw keeps, or a texture read from the frame, need the target's old contents (the
    // cache takes one flag for the colour and the alpha side).
    m_colour_preload = m_colour_preload || !DrawOverwritesColour() || !DrawOverwritesAlpha() || overlaps_texture;
}
