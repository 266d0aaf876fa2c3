// Raster-ordered colour and depth: where the device's fragment shader can read and write its targets in
// primitive order, the shader does all blending, masking and testing, in place of the barriers that would
// otherwise separate every overlapping run of primitives.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

namespace {

// Values 0 to 3 are what the two-bit field at TEST bit 12 can hold; 4 and 5 do not fit it and
// exist only in the shader selector.
enum Afail : u32 { kKeep = 0, kFbOnly = 1, kZbOnly = 2, kRgbOnly = 3, kRgbOnlyDsb = 4, kRgbOnlySwZ = 5 };

// The shader reads the colour target.
bool reads_frame(const GSHWDrawConfig::PSSelector& ps) {
    // With A, B and D all 0 the equation (A - B) * C + D gives the source colour whatever C is, so
    // C alone set to 1 does not count. With 0, 1, 0, 1 the target colour is B and D, and the
    // shader must read it.
    const bool blend_cd = (ps.blend_a != 0 || ps.blend_b != 0 || ps.blend_d != 0) &&
                          (ps.blend_a == 1 || ps.blend_b == 1 || ps.blend_c == 1 || ps.blend_d == 1);
    // Failure modes that keep all of the colour or just its alpha need the old pixel too, because
    // the shader has to write back what it keeps. Values 5 and 6 of date are the ones
    // EnableRasterOrderedViews sets.
    return ps.fbmask || ps.tex_is_fb || ps.date == 5 || ps.date == 6 || blend_cd ||
           (ps.a_masked && ps.blend_c == 1) || ps.afail == kZbOnly || ps.afail == kRgbOnly ||
           ps.afail == kRgbOnlySwZ;
}

// The shader tests depth itself.
bool tests_depth(const GSHWDrawConfig::PSSelector& ps) {
    // A pixel that fails the alpha test but still writes colour must leave depth alone, so those
    // modes count as depth use even when ztst asks for no comparison.
    return ps.aa1 == 3 || ps.ztst == 2 || ps.ztst == 3 || ps.afail == kFbOnly || ps.afail == kRgbOnlySwZ;
}

} // namespace

bool GSRendererHW::DepthWritten() const {
    const u64 test = m_draw_regs.test;
    if (!((test >> 16) & 1) || gs_bits(test, 17, 2) == 0 || ((m_draw_regs.zbuf >> 32) & 1)) return false;
    // An alpha test of "never" fails every pixel, and then only failure mode 2 still writes depth:
    // mode 1 gives false here, mode 2 true.
    return !((test & 1) && gs_bits(test, 1, 3) == 0 && gs_bits(test, 12, 2) != kZbOnly);
}

// Ordered access is chosen when it replaces barriers between overlapping primitives, or when a
// target's texture already reports the layout flag. Both passes of the draw are asked for reasons,
// then colour and depth are brought into agreement.
void GSRendererHW::DecideRasterOrderedViews(GSTextureCache::Target* rt, GSTextureCache::Target* ds) {
    const GSDevice::FeatureSupport& f = Device().Features();
    if (!GSConfig.HWROV || !f.rov || f.framebuffer_fetch) return;
    // A draw sampling a target's texture through the sampler cannot also have it as a storage image.
    if (rt && m_conf.tex && m_conf.tex == rt->m_texture && !m_conf.ps.tex_is_fb) return;
    if (ds && m_conf.tex && m_conf.tex == ds->m_texture) return;
    const GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    // Reading the target is a reason only together with a full barrier, in the main pass or in the
    // second alpha pass.
    bool full = m_conf.require_full_barrier;
    bool colour_reason = full && reads_frame(ps);
    bool depth_reason = full && tests_depth(ps);
    const GSHWDrawConfig::AlphaSecondPass& pass = m_conf.alpha_second_pass;
    if (pass.enable && pass.require_full_barrier) {
        full = true;
        colour_reason |= reads_frame(pass.ps);
        depth_reason |= tests_depth(pass.ps);
    }
    // A texture that reports the flag keeps ordered access with no other reason, and also skips
    // the overlap test at the end.
    const bool colour_ordered = rt && rt->m_texture->CheckLayoutFlag();
    const bool depth_ordered = ds && ds->m_texture->CheckLayoutFlag();
    bool colour = (rt && m_conf.colormask != 0 && colour_reason) || colour_ordered;
    bool depth = (ds && DepthWritten() && depth_reason) || depth_ordered;
    if (rt && ds && colour != depth) {
        // Ordered colour with depth through the fixed pipeline (or the reverse) would see the other out of
        // order wherever the shader uses depth.
        const u64 test = m_draw_regs.test;
        const u32 afail = gs_bits(test, 12, 2);
        const bool uses_depth = tests_depth(ps) || (ps.atst != 0 && ps.afail != 0) || ps.zclamp ||
                                ps.zfloor || ps.ztst != 0 || ps.date != 0 || ps.scanmsk >= 2 ||
                                ((test & 1) && (afail == kFbOnly || afail == kRgbOnly)) ||
                                ((test >> 14) & 1) || ps.rov_depth == 1;
        // The rule is uneven: ordered depth always takes colour with it, while ordered colour
        // takes depth along only if the shader has some use for depth.
        if (depth)
            colour = true;
        else if (uses_depth)
            depth = true;
    }
    // Without a full barrier the count stays 1, so runs > 1 fails and only an already ordered
    // target can lead to the switch. The overlap count is made only when it can matter.
    const size_t runs = full ? GetOverlapRunCount(1.0f) : 1;
    const bool changes = colour != (ps.rov_color != 0) || depth != (ps.rov_depth != 0);
    if (colour_ordered || depth_ordered || (changes && runs > 1)) EnableRasterOrderedViews(colour, depth);
}

// Depth comes first, because the alpha test step further down reads rov_depth to pick its failure
// mode.
void GSRendererHW::EnableRasterOrderedViews(bool colour, bool depth) {
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    const u64 test = m_draw_regs.test;
    if (depth) {
        // Read before zwe is cleared below. The fixed test is then set to always pass with no
        // write, leaving the shader as the only one to decide on depth.
        const bool written = m_conf.depth.zwe;
        m_conf.depth.ztst = 1;
        m_conf.depth.zwe = 0;
        if (((test >> 16) & 1) && gs_bits(test, 17, 2) >= 2) ps.ztst = gs_bits(test, 17, 2);
        // 1 stands for a draw that writes depth, 2 for one that only needs it ordered.
        ps.rov_depth = written ? 1 : 2;
        if (!colour) {
            m_conf.require_one_barrier = m_conf.require_full_barrier = false;
            return;
        }
    }
    if (!colour) return;

    // The shader writes every channel: those the mask keeps come back from the target.
    bool masked = false;
    // A mask left in the constants while fbmask is off is stale, hence the reset to 0. With
    // colormask 0x7 and fbmask off, channels 0 to 2 get 0 and channel 3 gets 0xFF, which turns
    // fbmask on.
    for (int ch = 0; ch < 4; ++ch) {
        s32& m = m_conf.cb_ps.FbMask[ch];
        if (!ps.fbmask) m = 0;
        if (!(m_conf.colormask & (1u << ch))) m = 0xFF;
        masked |= m != 0;
    }
    ps.fbmask = masked;
    if (m_conf.colormask == 0) ps.no_color = 1;

    // The whole equation in the shader, as the register gives it.
    const bool blended =
        m_conf.blend.enable || m_conf.blend_multi_pass.enable || (ps.blend_a | ps.blend_b | ps.blend_d) != 0;
    // Kept now because the blend state is reset just below and the PABE step still needs to know.
    const bool device_blended = m_conf.blend.enable;
    if (blended) {
        m_conf.blend = {};
        m_conf.blend_multi_pass = {};
        ps.round_inv = 0;
        ps.no_color1 = 1;
        // Four two-bit fields, A lowest: 0x44 unpacks to A 0, B 1, C 0, D 1. They replace whatever
        // share of the equation the selector held before.
        ps.blend_a = m_blend_abcd & 3;
        ps.blend_b = (m_blend_abcd >> 2) & 3;
        ps.blend_c = (m_blend_abcd >> 4) & 3;
        ps.blend_d = (m_blend_abcd >> 6) & 3;
        ps.blend_hw = ps.blend_mix = ps.a_masked = 0;
        ps.abe = 1;
        // C equal to 2 selects the fixed factor, where 128 means 1.0.
        if (ps.blend_c == 2) m_conf.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(m_blend_constant) / 128.0f;
    }
    if (ps.dither) ps.dither_adjust = 0;
    using DA = GSHWDrawConfig::DestinationAlphaMode;
    // The modes between Off and Full are all turned into the shader's own test: date becomes 5
    // when TEST bit 15 is clear and 6 when it is set.
    if (m_conf.destination_alpha != DA::Off && m_conf.destination_alpha != DA::Full) {
        m_conf.destination_alpha = DA::Full;
        m_conf.depth.date = m_conf.depth.date_one = 0;
        ps.date = 5 + ((test >> 15) & 1);
    }
    if (ps.colclip_hw) {
        ps.colclip_hw = 0;
        ps.colclip = 1;
        m_conf.colclip_mode = Device().ColorClipTarget() ? 4 : 0;
    }
    if (m_prev_env.PABE & 1) {
        if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
        // PABE skips blending where source alpha is below 128. If the smallest alpha is 128 or
        // more, every pixel blends and the shader needs no check.
        const bool some_below = m_alpha.min < 128;
        if (device_blended)
            ps.pabe = some_below;
        else if ((ps.blend_a | ps.blend_b | ps.blend_d) != 0 && some_below)
            ps.pabe = 1;
    }
    using Mode = GSHWDrawConfig::AlphaTestMode;
    if ((test & 1) && m_conf.alpha_test != Mode::Discard) {
        m_conf.alpha_test = Mode::InShader;
        SetShaderAlphaTest(ps, m_conf.cb_ps.FogColor_AREF[3], false);
        const u32 afail = gs_bits(test, 12, 2);
        // Where the shader also writes depth, a failing pixel must keep both its old alpha and its
        // old depth, so mode 3 becomes 5; with rov_depth 0 or 2 it stays 3.
        ps.afail = afail == kRgbOnly && ps.rov_depth == 1 ? kRgbOnlySwZ : afail;
        GSHWDrawConfig::AlphaSecondPass& pass = m_conf.alpha_second_pass;
        // Passing and failing pixels are now settled in one pass, so the second one is dropped
        // together with its barrier request.
        pass = {};
        pass.colormask = 0xF;
    }
    ps.rov_color = 1;
    m_conf.require_one_barrier = m_conf.require_full_barrier = false;
}

// Replaces the target's texture by one of the same size in the other layout and carries over its
// contents or its pending state.
void GSRendererHW::SwitchTargetLayout(GSTextureCache::Target* t, bool ordered) {
    GSDevice& dev = Device();
    GSTexture* old = t->m_texture;
    const int w = old->GetWidth(), h = old->GetHeight();
    const bool depth = t->m_type == GSTextureCache::DepthStencil;
    constexpr u8 kOrdered = GSTexture::RenderTarget | GSTexture::Feedback | GSTexture::RWTexture;
    GSTexture* n = nullptr;
    // Shader writes need a colour-type surface, so ordered depth lives in the DepthColor format
    // and goes back to a real depth surface when order is no longer wanted.
    if (depth)
        n = ordered ? dev.CreateSurface(kOrdered, w, h, 1, GSTexture::Format::DepthColor)
                    : dev.CreateDepthStencil(w, h, false);
    else
        n = dev.CreateSurface(ordered ? kOrdered : GSTexture::RenderTarget | GSTexture::Feedback, w, h, 1,
                              old->GetFormat());
    // Nothing has been touched yet, so a failed creation leaves the target with its old texture.
    if (!n) return;
    // Only a dirty texture has pixels worth copying; a cleared one passes on just its clear value,
    // and an invalidated one just its state.
    switch (old->GetState()) {
    case GSTexture::State::Dirty:
        dev.StretchRectWholeToWhole(old, n, 0, 32, 32);
        break;
    case GSTexture::State::Invalidated:
        n->SetState(GSTexture::State::Invalidated);
        break;
    case GSTexture::State::Cleared:
        if (depth)
            dev.ClearDepth(n, old->GetClearDepth());
        else
            dev.ClearRenderTarget(n, old->GetClearColor());
        break;
    }
    t->m_texture = n;
    if (depth)
        m_conf.ds = n;
    else
        FollowReplacedTarget(t, old);
    // Last, since the copy and FollowReplacedTarget still use the old texture.
    dev.Recycle(old);
}
