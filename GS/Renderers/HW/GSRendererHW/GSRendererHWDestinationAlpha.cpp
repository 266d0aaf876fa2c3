// The GS destination alpha test (a pixel is drawn only where the stored alpha's top bit equals DATM) on a
// GPU: dropped where the target's known alpha decides it, else a stencil mask made before the draw (also
// updated by the draw where its own writes flip the bit), a primitive-ID image, or the shader reading the
// target with barriers between the primitives; and the draw's final barrier choice.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "common/Console.h"

bool GSRendererHW::ResolveDestinationAlphaFromTarget(GSTextureCache::Target* rt) {
    if (!m_date.date) return false;
    const bool datm = (m_draw_regs.test >> 15) & 1;
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    const bool fba = m_context->FBA & 1;
    // Only overlapping primitives can see what earlier ones wrote, and only through the alpha's top bit.
    const bool writable = m_overlap != 2 && !((m_draw_regs.frame >> 63) & 1);
    const bool can_set = m_alpha.max >= 128 || fba || IsCoverageAlphaUnsupported();
    const bool can_clear = m_alpha.min < 128 && !fba && !IsCoverageAlphaUnsupported();
    if (!datm) {
        if (rt->m_alpha_max >= 128 || !writable) {
            m_date.date = rt->m_alpha_max >= 128;
            return rt->m_alpha_min >= 128;
        }
        m_date.date = can_set;
        return false;
    }
    if (rt->m_alpha_min >= 128 && writable) {
        m_date.date = can_clear;
        return false;
    }
    m_date.date = rt->m_alpha_min < 128;
    return rt->m_alpha_max < 128;
}

size_t GSRendererHW::GetOverlapRunCount(float scale) {
    if (m_run_lengths.empty()) PrimitiveOverlap(true, false, scale, nullptr);
    return m_run_lengths.size();
}

void GSRendererHW::ChooseDestinationAlphaMode(float scale) {
    if (!m_date.date) return;
    const u64 test = m_draw_regs.test;
    const bool datm = (test >> 15) & 1;
    const u32 atst = gs_bits(test, 1, 3), afail = gs_bits(test, 12, 2);
    const bool overlap = m_overlap != 2;
    const bool partial_test = (test & 1) && atst >= 2 && afail != 0 && overlap;
    const bool alpha_written = (m_conf.colormask & 8) != 0;
    const GSDevice::FeatureSupport& f = Device().Features();
    auto full = [&] {
        m_date.full_barrier = true;
        m_conf.require_full_barrier = true;
    };
    if (f.framebuffer_fetch) return full();
    if (f.texture_barrier) {
        if (IsCoverageAlphaSupported()) return full();
        if (!(overlap && (!alpha_written || !partial_test))) return full();
    }
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    const bool fba = m_context->FBA & 1;
    if (alpha_written && !partial_test && (fba || IsCoverageAlphaUnsupported()) && f.stencil_buffer) {
        // Every pixel drawn sets the top bit, so under DATM 0 it fails from then on.
        if (!datm) m_date.stencil_one = true;
        return;
    }
    if (!alpha_written || partial_test || ((m_draw_regs.frame >> 63) & 1)) {
        if (f.texture_barrier && !alpha_written) {
            m_conf.require_one_barrier = true;
            m_date.full_barrier = true;
        }
        return;
    }
    if (f.stencil_buffer && ((datm && m_alpha.max < 128) || (!datm && m_alpha.min >= 128))) {
        // Every pixel the draw writes fails the test for the primitives after it.
        m_date.stencil_one = true;
        return;
    }
    const bool few_sprite_runs = m_vt.prim_class == 3 && GetOverlapRunCount(scale) <= 9;
    if (!f.texture_barrier || (!few_sprite_runs && m_index.tail > 29)) {
        if (!f.texture_barrier) {
            if (f.primitive_id) m_date.primid = true;
            else if (f.stencil_buffer) m_date.stencil_one = true;
            return;
        }
        if (!m_conf.require_full_barrier && f.primitive_id) {
            m_date.primid = true;
            return;
        }
    }
    full();
}

void GSRendererHW::ConfigureDestinationAlpha(GSTextureCache::Target* rt) {
    using DA = GSHWDrawConfig::DestinationAlphaMode;
    if (!m_date.date) {
        m_conf.destination_alpha = DA::Off;
        return;
    }
    const GSDevice::FeatureSupport& f = Device().Features();
    const bool barrier = m_conf.require_one_barrier || (m_conf.require_full_barrier && f.texture_barrier);
    if (!(m_conf.colormask & 8) && barrier) m_date.full_barrier = true;
    // Primitive IDs count per primitive, not per line: a scan mask would skip the lines that set them.
    const bool scan_masked = m_conf.ps.scanmsk >= 2;
    if (scan_masked) m_date.primid = false;

    if (m_date.stencil_one) m_conf.destination_alpha = DA::StencilOne;
    else if (m_date.primid) m_conf.destination_alpha = DA::PrimIDTracking;
    else if (m_date.full_barrier) m_conf.destination_alpha = DA::Full;
    else if (f.stencil_buffer) m_conf.destination_alpha = DA::Stencil;
    else m_conf.destination_alpha = DA::Off;
    const u32 datm = (m_draw_regs.test >> 15) & 1;
    m_conf.datm = static_cast<u8>(datm + (rt->m_rt_alpha_scale ? 2 : 0));

    const bool stencil = m_conf.destination_alpha == DA::Stencil || m_conf.destination_alpha == DA::StencilOne;
    if (stencil && !m_conf.ds) {
        // The mask needs a stencil buffer: a temporary one of the target's size.
        if (m_date_depth) Device().Recycle(m_date_depth);
        m_date_depth = Device().CreateDepthStencil(rt->m_texture->GetWidth(), rt->m_texture->GetHeight(), false);
        if (m_date_depth) {
            m_conf.ds = m_date_depth;
        } else if (barrier) {
            LogDevWarning("HW: Depth buffer creation failed for Stencil Date. Fallback to Full.");
            m_date.stencil_one = false;
            m_date.full_barrier = true;
            m_conf.destination_alpha = DA::Full;
        } else if (!f.primitive_id || scan_masked) {
            LogDevWarning("HW: Depth buffer creation failed for Stencil Date.");
            m_date.date = false;
            m_conf.destination_alpha = DA::Off;
            return;
        } else {
            LogDevWarning("HW: Depth buffer creation failed for Stencil Date. Fallback to PrimIDTracking.");
            m_date.stencil_one = false;
            m_date.primid = true;
            m_conf.destination_alpha = DA::PrimIDTracking;
        }
    }

    switch (m_conf.destination_alpha) {
    case DA::Full: m_conf.ps.date = 5 + datm; break;
    case DA::StencilOne:
        if (m_conf.require_one_barrier || f.texture_barrier) {
            m_conf.require_one_barrier = true;
            m_conf.ps.date = 5 + datm;
        }
        m_conf.depth.date = 1;
        m_conf.depth.date_one = 1;
        break;
    case DA::PrimIDTracking: m_conf.ps.date = 1 + datm; break;
    case DA::Stencil: m_conf.depth.date = 1; break;
    default: break;
    }
}
