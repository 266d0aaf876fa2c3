// A draw whose texture is one of its own targets: how the device reads it while the draw writes it.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

bool GSRendererHW::SetupTextureFeedback(bool force_single_barrier) {
    const GSDevice::FeatureSupport& f = Device().Features();
    // Each primitive reads only what the ones before it wrote: one barrier before the draw is enough.
    const bool one_barrier = m_overlap == 2 || force_single_barrier || m_channel_shuffle.active;
    if (m_conf.rt && m_conf.tex == m_conf.rt) {
        m_conf.tex_hazard = GSHWDrawConfig::TextureHazard::RT;
        if (one_barrier || !f.texture_barrier) m_conf.require_one_barrier = true;
        else m_conf.require_full_barrier = true;
        return true;
    }
    if (m_conf.ds && m_conf.tex == m_conf.ds) {
        const u64 test = m_draw_regs.test;
        const bool never_but_depth = (test & 1) && gs_bits(test, 1, 3) == 0 && gs_bits(test, 12, 2) != 2;
        const bool written = ((test >> 16) & 1) && gs_bits(test, 17, 2) != 0 && !((m_draw_regs.zbuf >> 32) & 1) &&
                             !never_but_depth;
        if (!written && f.sample_own_target) return true;
        if (written || !f.texture_barrier) return false;
        m_conf.tex_hazard = GSHWDrawConfig::TextureHazard::Depth;
        if (one_barrier) m_conf.require_one_barrier = true;
        else m_conf.require_full_barrier = true;
        return true;
    }
    return true;
}
