// The GS blend (A - B) * C / 128 + D through the device's blending where one blend equation gives it, else
// in the shader reading the target.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

enum Factor : u8 { kAs1 = 10, kInvAs1 = 11, kCf = 12, kInvCf = 13, kOne = 14, kZero = 15 };
enum Op : u8 { kAdd = 0, kSub = 1, kRevSub = 2 };

struct HwBlend {
    bool ok;
    u8 src, dst, op;
};

// One device equation src * Fs (op) dst * Fd for A, B, D in {0 Cs, 1 Cd, 2 zero} and the factor f (As1 or
// Cf), when there is one: a factor of 1 + f has none.
HwBlend device_equation(u32 a, u32 b, u32 d, u8 f, u8 inv_f) {
    if (a == b) {
        if (d == 0) return {true, kOne, kZero, kAdd};
        if (d == 1) return {true, kZero, kOne, kAdd};
        return {true, kZero, kZero, kAdd};
    }
    // (a - b) * f + d, by the 3 x 3 choices of a and b that differ and the three of d.
    switch (a * 3 + b) {
    case 0 * 3 + 1: // (Cs - Cd) f + d
        if (d == 1) return {true, f, inv_f, kAdd};
        if (d == 2) return {true, f, f, kSub};
        return {false, 0, 0, 0};
    case 1 * 3 + 0: // (Cd - Cs) f + d
        if (d == 0) return {true, inv_f, f, kAdd};
        if (d == 2) return {true, f, f, kRevSub};
        return {false, 0, 0, 0};
    case 0 * 3 + 2: // Cs f + d
        if (d == 1) return {true, f, kOne, kAdd};
        if (d == 2) return {true, f, kZero, kAdd};
        return {false, 0, 0, 0};
    case 1 * 3 + 2: // Cd f + d
        if (d == 0) return {true, kOne, f, kAdd};
        if (d == 2) return {true, kZero, f, kAdd};
        return {false, 0, 0, 0};
    case 2 * 3 + 0: // d - Cs f
        if (d == 1) return {true, f, kOne, kRevSub};
        if (d == 0) return {true, inv_f, kZero, kAdd};
        return {true, kZero, kZero, kAdd};
    case 2 * 3 + 1: // d - Cd f
        if (d == 0) return {true, kOne, f, kSub};
        if (d == 1) return {true, kZero, inv_f, kAdd};
        return {true, kZero, kZero, kAdd};
    default: return {false, 0, 0, 0};
    }
}

} // namespace

void GSRendererHW::ConfigureBlend(GSTextureCache::Target* rt) {
    const u64 prim = m_prev_env.PRIM;
    m_conf.blend = {};
    if (!rt || !((prim >> 6) & 1) || (m_conf.colormask & 7) == 0) return;
    const u64 alpha = m_context->ALPHA;
    u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    u32 fix = gs_bits(alpha, 32, 8);
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    // A 24-bit frame has no alpha: its Ad reads as 128.
    if (c == 1 && (fpsm & 0xF) == 1) {
        c = 2;
        fix = 128;
    }
    if (a == b && d == 0) return; // the source as it is
    const bool pabe = m_prev_env.PABE & 1;
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    // Blending only where alpha has its top bit: none at all when no alpha has it.
    if (pabe && m_alpha.max < 128) return;
    const bool pabe_mixed = pabe && m_alpha.min < 128;
    const u8 level = GSConfig.accurate_blending_unit;
    HwBlend hw{false, 0, 0, 0};
    if (c != 1 && !pabe_mixed) {
        hw = c == 2 ? device_equation(a, b, d, kCf, kInvCf) : device_equation(a, b, d, kAs1, kInvAs1);
        // A factor above 1.0 is clamped by the device: exact only in the shader.
        if (hw.ok && level >= 2 && ((c == 2 && fix > 128) || (c == 0 && m_alpha.max > 128))) hw.ok = false;
    }
    if (hw.ok || level == 0) {
        if (!hw.ok) {
            // The nearest the device can do: the source over the destination by the factor.
            hw = c == 2 ? device_equation(0, 1, 1, kCf, kInvCf) : device_equation(0, 1, 1, kAs1, kInvAs1);
        }
        m_conf.blend.enable = 1;
        m_conf.blend.src_factor = hw.src;
        m_conf.blend.dst_factor = hw.dst;
        m_conf.blend.op = hw.op;
        m_conf.blend.src_factor_alpha = kOne;
        m_conf.blend.dst_factor_alpha = kZero;
        if (c == 2) {
            m_conf.blend.constant_enable = 1;
            m_conf.blend.constant = static_cast<u8>(fix);
        }
        if (c == 0 && (hw.src == kAs1 || hw.src == kInvAs1 || hw.dst == kAs1 || hw.dst == kInvAs1))
            m_conf.ps.no_color1 = 0;
        return;
    }
    // In the shader, reading the target.
    m_conf.ps.abe = 1;
    m_conf.ps.blend_a = a;
    m_conf.ps.blend_b = b;
    m_conf.ps.blend_c = c;
    m_conf.ps.blend_d = d;
    m_conf.ps.pabe = pabe_mixed;
    m_conf.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(fix);
}
