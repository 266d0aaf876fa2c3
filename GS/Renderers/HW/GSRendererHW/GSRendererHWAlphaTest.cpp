// The GS alpha test on a GPU that can only discard: the test becomes the shader's comparison, and where a
// failing pixel must still write part of what a passing one writes, either the shader splits the writes
// (reading the target) or the draw runs twice, once for the passing pixels and once for the failing ones.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "common/Assertions.h"

namespace {

enum Atst : u32 { kNever = 0, kAlways = 1, kLess = 2, kLequal = 3, kEqual = 4, kGequal = 5, kGreater = 6, kNotequal = 7 };
enum Afail : u32 { kKeep = 0, kFbOnly = 1, kZbOnly = 2, kRgbOnly = 3, kRgbOnlyDsb = 4, kRgbOnlySwZ = 5 };
enum ShaderTest : u32 { kNone = 0, kShaderLequal = 1, kShaderGequal = 2, kShaderEqual = 3, kShaderNotequal = 4 };
enum Factor : u8 { kAs1 = 10, kInvAs1 = 11, kOne = 14, kZero = 15 };

// The test that selects the pixels the given one fails.
constexpr u32 kInverse[8] = {kAlways, kNever, kGequal, kGreater, kNotequal, kLess, kLequal, kEqual};

// GS alpha is an integer; the shader's alpha may lie between two, so a strict test moves its reference by a
// hair below the next integer.
constexpr float kEpsilon = 0x1p-15f;

// The shader reads the depth buffer itself.
bool shader_tests_depth(const GSHWDrawConfig::PSSelector& ps) {
    return ps.ztst == 2 || ps.ztst == 3 || ps.afail == kFbOnly || ps.afail == kRgbOnlySwZ || ps.aa1 == 3;
}

// The shader reads the colour or depth target at the pixel it writes.
bool shader_reads_target(const GSHWDrawConfig& c, const GSHWDrawConfig::PSSelector& ps) {
    const bool blend_reads_cd = ps.abe && (ps.blend_a == 1 || ps.blend_b == 1 || ps.blend_d == 1);
    return ps.fbmask || ps.tex_is_fb || ps.date == 5 || ps.date == 6 || blend_reads_cd ||
           (ps.a_masked && ps.blend_c == 1) || ps.afail == kZbOnly || ps.afail == kRgbOnly ||
           ps.afail == kRgbOnlySwZ || c.tex_hazard != GSHWDrawConfig::TextureHazard::None || shader_tests_depth(ps);
}

// A pass that writes no depth has none to keep either.
void drop_depth_reads(GSHWDrawConfig::PSSelector& ps) {
    if (ps.afail == kRgbOnlySwZ) ps.afail = kRgbOnly;
    if (ps.aa1 == 3) ps.aa1 = 2;
    if (ps.rov_depth == 1) ps.rov_depth = 2;
}

} // namespace

GSRendererHW::ShaderAlphaTest GSRendererHW::TranslateAlphaTest(u32 atst, u32 aref, bool invert) {
    if (invert) atst = kInverse[atst & 7];
    const float ref = static_cast<float>(aref);
    switch (atst & 7) {
    case kLess: return {kShaderLequal, ref - kEpsilon};
    case kLequal: return {kShaderLequal, ref + 1.0f - kEpsilon};
    case kEqual: return {kShaderEqual, ref};
    case kGequal: return {kShaderGequal, ref - kEpsilon};
    case kGreater: return {kShaderGequal, ref + 1.0f - kEpsilon};
    case kNotequal: return {kShaderNotequal, ref};
    default: return {kNone, 0.0f};
    }
}

void GSRendererHW::SetShaderAlphaTest(GSHWDrawConfig::PSSelector& ps, float& ref, bool invert) const {
    const u64 test = m_draw_regs.test;
    const ShaderAlphaTest t = TranslateAlphaTest(gs_bits(test, 1, 3), gs_bits(test, 4, 8), invert);
    ps.atst = t.code;
    if (t.code != kNone) ref = t.ref;
}

void GSRendererHW::ConfigureAlphaTest() {
    using Mode = GSHWDrawConfig::AlphaTestMode;
    u64& test = m_draw_regs.test;
    m_conf.ps.no_color1 = 1;
    m_conf.ps.fixed_one_a = IsCoverageAlphaUnsupported();
    m_conf.alpha_test = Mode::Off;
    if (!(test & 1)) return;

    const u32 atst = gs_bits(test, 1, 3), afail = gs_bits(test, 12, 2);
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const bool colour = m_conf.colormask != 0, alpha = (m_conf.colormask & 8) != 0, rgb = (m_conf.colormask & 7) != 0;
    u32 fail = afail;
    // Only a 32-bit frame that takes alpha has an alpha to keep.
    if (fail == kRgbOnly && ((fpsm & 0xF) != 0 || !alpha)) fail = kFbOnly;

    const bool zte = (test >> 16) & 1;
    const u32 ztst = gs_bits(test, 17, 2);
    const bool zmsk = (m_draw_regs.zbuf >> 32) & 1;
    const bool depth = zte && ztst != 0 && !zmsk && !(atst == kNever && fail != kZbOnly);

    enum Case { kDiscard, kFrameOnly, kDepthOnly, kRgbOnlyCase } kind = kDiscard;
    // A draw that writes depth alone still needs the test: it decides which pixels write their depth.
    u32 working = atst;
    u32 working_fail = kKeep;
    if (fail == kFbOnly && !depth) {
        working = kAlways; // failing pixels write what passing ones do
    } else if (fail == kFbOnly && colour) {
        working_fail = kFbOnly;
        kind = kFrameOnly;
    } else if (fail == kZbOnly) {
        working = colour ? atst : kAlways;
        if (depth) {
            working_fail = kZbOnly;
            kind = kDepthOnly;
        }
    } else if (fail == kRgbOnly && rgb) {
        working_fail = kRgbOnly;
        kind = kRgbOnlyCase;
        working = depth || alpha ? atst : kAlways;
    }
    test = (test & ~((u64{7} << 1) | (u64{3} << 12))) | (u64{working} << 1) | (u64{working_fail} << 12);
    if (working == kNever) {
        m_conf.alpha_test = Mode::AllFail;
        return;
    }
    if (working == kAlways) {
        test &= ~u64{1};
        return;
    }
    if (kind == kDiscard) {
        SetShaderAlphaTest(m_conf.ps, m_conf.cb_ps.FogColor_AREF[3], false);
        m_conf.alpha_test = Mode::Discard;
        return;
    }

    const bool no_overlap = m_overlap == 2;
    const bool depth_safe = ztst == 1 || (ztst == 2 && m_vt.equal(GSVertexTrace::kEqZ)) || !depth || no_overlap;
    const bool colour_safe = !(gs_bits(m_context->ALPHA, 4, 2) == 1 && alpha) || no_overlap;
    const bool one_pass = (kind == kFrameOnly || kind == kDepthOnly) ? depth_safe : depth_safe && colour_safe;
    const bool depth_in_colour_case = depth && (kind == kFrameOnly || kind == kRgbOnlyCase);
    const GSDevice::FeatureSupport& f = Device().Features();
    const bool barriers = f.texture_barrier;
    const bool shader_can =
        (barriers && ((m_conf.require_one_barrier && one_pass) || m_conf.require_full_barrier) &&
         (!depth_in_colour_case || shader_tests_depth(m_conf.ps))) ||
        (f.framebuffer_fetch && !depth_in_colour_case);

    if ((barriers || !depth_in_colour_case) && (shader_can || GSConfig.HWAccurateAlphaTest) &&
        (shader_can || !one_pass)) {
        SetShaderAlphaTest(m_conf.ps, m_conf.cb_ps.FogColor_AREF[3], false);
        m_conf.ps.afail = working_fail;
        if (barriers && (kind != kFrameOnly || depth)) {
            if (one_pass) m_conf.require_one_barrier = true;
            else m_conf.require_full_barrier = true;
        }
        if (kind == kRgbOnlyCase && depth) m_conf.ps.afail = kRgbOnlySwZ;
        if (shader_tests_depth(m_conf.ps)) {
            if (barriers) {
                if (no_overlap) m_conf.require_one_barrier = true;
                else m_conf.require_full_barrier = true;
            }
            if (zte && ztst >= 2) {
                m_conf.ps.ztst = ztst;
                m_conf.depth.ztst = 1;
            }
        }
        m_conf.alpha_test = Mode::InShader;
        return;
    }
    if (kind == kFrameOnly && one_pass) {
        m_conf.alpha_test = Mode::FrameThenDepth;
        return;
    }
    SetShaderAlphaTest(m_conf.ps, m_conf.cb_ps.FogColor_AREF[3], false);
    if (kind == kRgbOnlyCase && one_pass) {
        m_conf.ps.afail = kRgbOnlyDsb;
        m_conf.ps.no_color1 = 0;
        m_conf.alpha_test = Mode::FrameThenDepthKeepingAlpha;
        // A stencil made before the draw would not follow the alpha the second output keeps.
        if (m_date.date && !m_date.full_barrier && f.primitive_id) {
            m_date.primid = true;
            m_date.stencil_one = false;
        }
        return;
    }
    m_conf.alpha_test = Mode::PassingThenFailing;
}

void GSRendererHW::EmulateAlphaTestSecondPass() {
    using Mode = GSHWDrawConfig::AlphaTestMode;
    const Mode mode = m_conf.alpha_test;
    if (mode != Mode::FrameThenDepth && mode != Mode::FrameThenDepthKeepingAlpha &&
        mode != Mode::PassingThenFailing && mode != Mode::AllFail)
        return;
    GSHWDrawConfig::AlphaSecondPass& second = m_conf.alpha_second_pass;
    second = {};
    second.ps = m_conf.ps;
    second.colormask = m_conf.colormask;
    second.dss = m_conf.depth;
    second.ps_aref = m_conf.cb_ps.FogColor_AREF[3];

    if (mode == Mode::FrameThenDepth || mode == Mode::FrameThenDepthKeepingAlpha) {
        // Every pixel writes its colour first; the passing ones then write their depth.
        const bool first_wrote_depth = m_conf.depth.zwe;
        m_conf.depth.zwe = 0;
        second.colormask = 0;
        if (first_wrote_depth) {
            SetShaderAlphaTest(second.ps, second.ps_aref, false);
            second.ps.afail = kKeep; // the failing pixels are discarded here
            second.enable = 1;
        }
        if (mode == Mode::FrameThenDepthKeepingAlpha) {
            // Alpha is written only where the test passed, which the second output carries.
            GSHWDrawConfig::BlendState& b = m_conf.blend_multi_pass.enable ? m_conf.blend_multi_pass.blend : m_conf.blend;
            if (!m_conf.blend.enable) {
                m_conf.blend.enable = 1;
                m_conf.blend.src_factor = kOne;
                m_conf.blend.dst_factor = kZero;
                m_conf.blend.src_factor_alpha = kAs1;
                m_conf.blend.dst_factor_alpha = kInvAs1;
            } else {
                b.src_factor_alpha = kAs1;
                b.dst_factor_alpha = kInvAs1;
            }
        }
    } else {
        // The failing pixels write what AFAIL lets them.
        if (mode == Mode::AllFail) {
            m_conf.colormask = 0;
            m_conf.depth.zwe = 0;
        }
        switch (gs_bits(m_context->TEST, 12, 2)) {
        case kRgbOnly:
            second.dss.zwe = 0;
            second.colormask &= 7;
            break;
        case kZbOnly: second.colormask = 0; break;
        case kFbOnly: second.dss.zwe = 0; break;
        default:
            // A failing pixel keeps what is there.
            second.colormask = 0;
            second.dss.zwe = 0;
            break;
        }
        if (second.colormask || second.dss.zwe) {
            SetShaderAlphaTest(second.ps, second.ps_aref, true);
            second.enable = 1;
        }
    }
    if (second.enable && !second.colormask && !second.dss.zwe)
        ReportAssertionFailure(__FILE__, __LINE__, "EmulateAlphaTestSecondPass",
                               "Alpha second pass has no color/depth write.");

    if (!m_conf.depth.zwe) drop_depth_reads(m_conf.ps);
    if (!second.dss.zwe) drop_depth_reads(second.ps);
    if (!second.colormask) {
        second.ps.fbmask = 0;
        second.ps.blend_a = second.ps.blend_b = second.ps.blend_c = second.ps.blend_d = 0;
        second.ps.blend_hw = second.ps.blend_mix = 0;
        second.ps.abe = second.ps.pabe = second.ps.a_masked = 0;
        second.ps.no_color = second.ps.no_color1 = 1;
    }
    if (shader_reads_target(m_conf, second.ps)) {
        second.require_one_barrier = m_conf.require_one_barrier;
        second.require_full_barrier = m_conf.require_full_barrier;
    }

    if (!m_conf.colormask && !m_conf.depth.zwe) {
        // Nothing passes: the failing pixels' pass is the draw.
        m_conf.ps = second.ps;
        m_conf.colormask = second.colormask;
        m_conf.depth = second.dss;
        m_conf.cb_ps.FogColor_AREF[3] = second.ps_aref;
        second.enable = 0;
        if (!m_conf.colormask && !m_conf.depth.zwe) m_conf.alpha_test = Mode::NothingDrawn;
    }
}
