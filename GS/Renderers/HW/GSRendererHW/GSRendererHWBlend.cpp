// The GS blend (A - B) * C / 128 + D per channel, wrapping or clamping, on a device whose blend unit has
// one equation of factors at most 1.0: the device alone where it gives the result, else the shader reading
// the target, a split between the two, or a second device pass; and in wrap mode the 16-bit colour-clip
// texture the device resolves afterwards.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHWBlendTable.h"

#include "common/Console.h"

#include <algorithm>

using namespace hw_blend;

namespace {

// Operand codes of the ALPHA register. A, B and D share one set, in which 2 means zero; C has its
// own, in which 2 means the register's constant. Comparing a, b and d with each other is therefore
// meaningful, while comparing them with c is not.
enum Sel : u32 { kSelCs = 0, kSelCd = 1, kSelZero = 2 };
enum CSel : u32 { kSelAs = 0, kSelAd = 1, kSelFix = 2 };

// True for the factors the device takes from the shader's second colour output. A draw or pass
// using one of them must have no_color1 at 0.
bool reads_second_source(u8 f) {
    return f == kCs1 || f == kInvCs1 || f == kAs1 || f == kInvAs1;
}

} // namespace

// Looks ahead at the state already set for the coming draw (m_env, where m_prev_env belongs to the
// draw being configured) and tells whether the 16-bit texture can stay open for it. A false answer
// costs only a resolve and a reopening, so every doubt ends in false.
bool GSRendererHW::NextDrawBlendsIntoFrame() const {
    if (m_flush_cause != GSFlushContextChange) return false;
    if ((m_env.COLCLAMP & 1) || !((m_env.PRIM >> 6) & 1)) return false;
    const GSDrawContext& next = m_env.CTXT[(m_env.PRIM >> 9) & 1];
    // The whole register is compared, so a change of width, format or write mask ends the run as
    // surely as a change of address.
    if (next.FRAME != m_context->FRAME) return false;
    if (!((m_env.PRIM >> 4) & 1)) return true;
    // FRAME counts its base in pages and TEX0 in blocks, 32 to a page: frame base 112 is texture
    // base 3584. A texture starting there would be read from the target, which lacks the colours
    // still held in the 16-bit texture.
    return gs_bits(next.TEX0, 0, 14) != gs_bits(m_context->FRAME, 0, 9) * 32;
}

// Works in a fixed order: reduce the equation, look up its row, weigh shader against device,
// settle wrap mode, then hand over to one of the helpers. Reduction comes first because the row's
// flags drive each later choice. rt_alpha_scaled goes in as the present state of the target's
// alpha and comes out true if this draw changes it to the scaled form.
void GSRendererHW::ConfigureBlend(int rt_alpha_min, int rt_alpha_max, GSTextureCache::Target* rt,
                                  bool can_scale_rt_alpha, bool& rt_alpha_scaled) {
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    GSHWDrawConfig::BlendState& blend = m_conf.blend;
    const GSDevice::FeatureSupport& features = Device().Features();
    const u64 prim = m_prev_env.PRIM;
    const bool pabe = m_prev_env.PABE & 1;
    const bool clamp = m_prev_env.COLCLAMP & 1;
    const u8 level = GSConfig.accurate_blending_unit;
    const bool barrier_capable = features.texture_barrier;
    const bool no_overlap = m_overlap == 2;
    blend = {};
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    const int amin = m_alpha.min, amax = m_alpha.max;

    // Only pixels whose alpha has its top bit blend: none do, or every one blends to Cs.
    const u64 alpha = m_context->ALPHA;
    // ALPHA's low byte 0x44 is (Cs - Cd) * As + Cd. At As = 128 the factor is 1.0 and Cd cancels
    // out, so leaving the blend disabled gives the same pixels.
    if (pabe && (amax < 128 || (amax == 128 && (alpha & 0xFF) == 0x44))) return;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    // The frame's write mask, bits 32 and up, switches blending off when it covers all the colour
    // bits; in formatClass 2 only the upper five bits of each channel count. Coverage alpha still
    // goes on, as it needs the blend whatever the ABE bit says.
    const u32 colour_bits = GSLocalMemory::m_psm[fpsm & 63].formatClass == 2 ? 0xF8F8F8u : 0xFFFFFFu;
    if ((!((prim >> 6) & 1) || (gs_bits(m_draw_regs.frame, 32, 32) & colour_bits) == colour_bits) &&
        !IsCoverageAlpha())
        return;

    u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2),
        d = gs_bits(alpha, 6, 2);
    u32 constant = gs_bits(alpha, 32, 8);
    // A source known to be black: Cs reads as zero.
    const bool tme = (prim >> 4) & 1;
    const u32 tfx = gs_bits(m_draw_regs.tex0, 35, 2);
    // Vertex colours of zero make Cs black only if nothing else brings colour in. Decal (tfx 1)
    // takes the texture's colour alone, fog adds its own colour, and the highlight modes (tfx 2
    // and 3) add the vertex alpha.
    const bool black = !(tme && tfx == 1) && !(((prim >> 5) & 1) && (m_prev_env.FOGCOL & 0xFFFFFF) != 0) &&
                       m_vt.max.c.r == 0 && m_vt.max.c.g == 0 && m_vt.max.c.b == 0 &&
                       !(tme && tfx >= 2 && m_vt.max.c.a != 0);
    if (black) {
        if (a == kSelCs) a = kSelZero;
        if (b == kSelCs) b = kSelZero;
        if (d == kSelCs) d = kSelZero;
    }
    // A constant factor becomes FIX.
    if (c == kSelAs && amin == amax) {
        // With one alpha for the whole draw, C can be a device constant and no longer needs the
        // second colour output. The same is done below for a target whose alpha is uniform.
        c = kSelFix;
        constant = static_cast<u32>(amin);
    } else if (c == kSelAd && rt_alpha_min == rt_alpha_max) {
        c = kSelFix;
        constant = static_cast<u32>(rt_alpha_min);
    } else if (c == kSelAd && ps.dst_fmt == 1) {
        // For dst_fmt 1 the destination alpha counts as 128, which is 1.0.
        c = kSelFix;
        constant = 128;
    }
    const bool c_is_one = (c == kSelAs && amin == 128 && amax == 128) || (c == kSelFix && constant == 128);
    const bool c_above_one_as = c == kSelAs && amin > 128;
    const bool c_above_one_f = c == kSelFix && constant > 128;
    const bool c_above_one = c_above_one_as || c_above_one_f;
    const bool c_may_exceed_one = c == kSelAs && amax > 128;
    // Reductions to what the equation really reads.
    if (a == b) {
        // (A - B) is zero, so only D is left, whatever C was.
        a = b = c = 0;
    } else if (b == d && c_is_one) {
        // (A - D) * 1.0 + D is just A, so A moves to D and the product vanishes.
        d = a;
        a = b = c = 0;
    } else if ((c == kSelAs && amax == 0) || (c == kSelFix && constant == 0)) {
        a = b = 0;
    } else if (a == kSelZero && clamp &&
               (d == kSelZero || (b == d && ((c == kSelAd && rt_alpha_min > 128) || c_above_one)))) {
        // The result cannot be above zero, so clamping makes it black. With Cd = 100 and C =
        // 192/128, (0 - 100) * 1.5 + 100 = -50, which clamps to 0. In wrap mode the same -50 would
        // become 206, hence the test of clamp.
        a = b = c = 0;
        d = kSelZero;
    }
    // Kept after the reductions but before Ad is swapped for As below, in the register's own
    // layout of two bits per operand.
    m_blend_abcd = static_cast<u8>(a | b << 2 | c << 4 | d << 6);
    m_blend_constant = static_cast<u8>(constant);

    // Ad of a draw that keeps the target's alpha: read back from the target in the shader.
    const u32 reg_c = c;
    // As the draw leaves alpha alone, Ad stays the same from its first primitive to its last, so
    // one barrier is enough even where primitives overlap. For the table lookup C poses as As,
    // because the shader supplies it like a source alpha; reg_c brings the true selector back for
    // everything after.
    if (c == kSelAd && !(m_conf.colormask & 8) && (level != 0 || !clamp || m_conf.require_one_barrier)) {
        ps.a_masked = 1;
        m_conf.require_one_barrier = true;
        c = kSelAs;
    }
    const Row& r = row(a, b, c, d);
    c = reg_c;
    const u16 flags = r.flags;
    ps.blend_a = a;
    ps.blend_b = b;
    ps.blend_c = c;
    ps.blend_d = d;

    // Equations whose result cannot leave 0..255, so wrapping changes nothing.
    const bool some_blend_only = pabe && amin <= 127;
    const bool c_at_most_one =
        !some_blend_only && ((c == kSelAs && amax <= 128) || (c == kSelFix && constant <= 128));
    const bool ad_at_most_one = c == kSelAd && rt_alpha_max <= 128;
    const bool bounded = c_at_most_one || (ad_at_most_one && rt_alpha_scaled);
    bool no_overflow = false;
    if (!some_blend_only) {
        // With C at most 1.0 these forms stay inside the range of their inputs: Cd * C, Cd * (1 -
        // C), and a weighted mean of Cs and Cd. For Cs = 200, Cd = 100 and C = 64/128 the mean is
        // (200 - 100) * 0.5 + 100 = 150.
        const bool cd_scaled = a == kSelCd && b == kSelZero && d == kSelZero;
        const bool cd_inverse = a == kSelZero && b == kSelCd && d == kSelCd;
        const bool lerp = (a == kSelCs && b == kSelCd && d == kSelCd) || (flags & kMixInverse);
        no_overflow = (cd_scaled || cd_inverse || lerp) && bounded;
    }
    // Wrapping needs the colour-clip texture where the sum can leave 0..255.
    bool colclip_need = !clamp && ((flags & kAccumulate) || (c_is_one && !(r.dst == kZero || d == a)));
    // A mix has the shader work out the source's share and the device add or subtract the
    // destination's. It relies on the device clamping the sum, so it is ruled out in wrap mode.
    const bool source_mix = (flags & kMixSource) && !(c_above_one && b == d);
    bool mix = (source_mix || (flags & (kMixOverflow | kMixInverse))) && clamp;

    bool pass_a = false, pass_b = false, pass_c = false, second_pass = false;
    // The second pass runs over the whole draw after the first, so it is right only where no pixel
    // is covered twice. With overlap, a later primitive would blend onto a half-finished result.
    if (!features.texture_barrier && no_overlap && level != 0 && clamp) {
        pass_a = source_mix && (c_may_exceed_one || c_above_one_f) && d == kSelZero;
        pass_b = (flags & kMixSource) && b == d && ps.dither == 0 && c_above_one;
        pass_c = (flags & kMixInverse) && ps.dither == 0 && c_above_one;
        second_pass = pass_a || pass_b || pass_c || (flags & kPassFlags);
    }

    // True when the draw already reads an up-to-date target for some other reason. Blending in the
    // shader then adds no barrier, and it is chosen below at any level from 1 up.
    bool barrier_paid = false;
    if (barrier_capable && m_conf.require_full_barrier)
        barrier_paid = true;
    else if (m_conf.require_one_barrier && (no_overlap || m_date.primid))
        barrier_paid = true;
    else
        barrier_paid = ps.shuffle;
    if (!barrier_paid && no_overlap) barrier_paid = ps.tex_is_fb || (m_conf.tex && m_conf.tex == m_conf.rt);

    bool affordable = no_overlap || barrier_capable;
    const bool nothing_asked = !m_conf.require_one_barrier && !m_conf.require_full_barrier && !ps.a_masked;
    // For equations not marked kPreferShader the shader is kept for what the device cannot express
    // in one pass: a C above 1.0, or an Ad that the target does not hold in scaled form. Without
    // overlap, one read of the target is enough for these.
    if (!(flags & kPreferShader) && (nothing_asked || (!no_overlap && !features.framebuffer_fetch))) {
        if (!(flags & kNeedsAlphaSource) && !second_pass)
            affordable = ((c_above_one_f || c_may_exceed_one) && no_overlap) ||
                         (c == kSelAd && no_overlap && !rt_alpha_scaled);
        else
            affordable = c == kSelAd && no_overlap && !second_pass && !rt_alpha_scaled;
    }

    bool shader = false, no_colour = false;
    if (level >= 1) {
        bool reason = level >= 5;
        if (level >= 5 && barrier_capable && GSLocalMemory::m_psm[fpsm & 63].bitsPerPixel != 32)
            colclip_need = false;
        // Each level adds its reasons to those of the levels below. Level 4 acts when As may pass
        // 1.0 somewhere in the draw, level 3 when FIX surely does or the device would read Ad in
        // the wrong scale, and level 2 when the overlap runs are few.
        if (level >= 4) reason |= b != a && c_may_exceed_one;
        if (level >= 3)
            reason |= (c != kSelAd && b != a && c_above_one_f) ||
                      (c == kSelAd && (rt_alpha_max > 128 || (!rt_alpha_scaled && !can_scale_rt_alpha)));
        if (level >= 2 && m_vt.prim_class == 3 && barrier_capable) reason |= GetOverlapRunCount(1.0f) < 100;
        // Without barriers, overlapping primitives cannot see each other's output, so accuracy is
        // no longer a reason to read the target.
        if (!(no_overlap || barrier_capable)) reason = false;
        no_colour = (flags & kNoColour) && ps.dither == 0;
        // Dithering shifts the colour and can push a bounded result out of range, so the promise
        // of no overflow holds only without it. It is also given up when the barrier is paid, as
        // the shader can then wrap by itself.
        no_overflow = no_overflow && ps.dither == 0 && !barrier_paid;
        if (barrier_paid) colclip_need = false;
        shader = affordable || barrier_paid || reason || (flags & kNoDestination) || colclip_need;
        mix = !shader && mix && !(pass_a || pass_b || pass_c);
    } else {
        no_colour = flags & kNoColour;
        mix = false;
    }
    const bool shader_depth = ps.ztst >= 2 || ps.afail == 1 || ps.afail == 5 || ps.aa1 == 3;
    const bool forced = (features.framebuffer_fetch && !nothing_asked) || GSConfig.UseDebugBlend ||
                        (shader_depth && !barrier_capable);
    // The shader takes over the whole equation here, so each plan that gives the device a share
    // has to be cleared along with it.
    if (forced) {
        shader = true;
        mix = colclip_need = no_overflow = no_colour = false;
    } else if (flags & kNoDestination) {
        shader = true;
    }

    // Wrap mode: the shader wraps, or the device blends into 16 bits and wraps at the resolve.
    GSTexture* colclip = Device().ColorClipTarget();
    // The resolve copies between equal pixel positions, so a colour-clip texture of another size
    // cannot serve this target. What it holds is written back before it is dropped.
    if (colclip && rt &&
        (colclip->GetWidth() != rt->m_texture->GetWidth() ||
         colclip->GetHeight() != rt->m_texture->GetHeight())) {
        ResolveColorClip(rt->m_texture);
        colclip = nullptr;
    }
    // If no colour-clip texture is open, the choice is between modes 1 and 3; if one is, between 0
    // and 2. In both pairs the first is taken when the next draw goes on blending into the same
    // frame, the second when it does not.
    if (!clamp) {
        const bool next_continues = NextDrawBlendsIntoFrame();
        if (!colclip) {
            if (no_overflow || no_colour) {
                // A sum that cannot leave 0..255, or a draw that leaves the colour as it is, has
                // nothing to wrap, so no texture is opened for it.
                m_conf.colclip_mode = 0;
            } else if (!features.framebuffer_fetch && !no_overlap && !(flags & kNoDestination)) {
                if (colclip_need) {
                    ps.colclip_hw = 1;
                    shader = true;
                    m_conf.colclip_mode = next_continues ? 1 : 3;
                } else if (shader) {
                    ps.colclip = 1;
                    m_conf.colclip_mode = 0;
                } else {
                    ps.colclip_hw = 1;
                    m_conf.colclip_mode = next_continues ? 1 : 3;
                }
            } else {
                // Without overlap, with framebuffer fetch, or with no destination in the equation,
                // the shader sees all the operands it needs and wraps the result itself.
                ps.colclip = 1;
                shader = true;
                mix = colclip_need = false;
                m_conf.colclip_mode = 0;
            }
        } else if (no_overflow || no_colour) {
            const bool next_keeps =
                (m_env.COLCLAMP & 1) == 0 && ((m_env.PRIM >> 6) & 1) &&
                m_env.CTXT[(m_env.PRIM >> 9) & 1].FRAME == m_context->FRAME &&
                !(((m_env.PRIM >> 4) & 1) && gs_bits(m_env.CTXT[(m_env.PRIM >> 9) & 1].TEX0, 0, 14) ==
                                                 gs_bits(m_context->FRAME, 0, 9) * 32);
            m_conf.colclip_mode = m_flush_cause == GSFlushContextChange && next_keeps ? 0 : 2;
        } else {
            if (colclip_need) shader = true;
            ps.colclip_hw = 1;
            m_conf.colclip_mode = next_continues ? 0 : 2;
        }
        // ResolvePendingColorClip compares later draws with this to learn which frame the open
        // texture belongs to.
        m_colclip_frame = m_draw_regs.frame;
    }

    if (no_colour) {
        blend = {};
        ps.blend_a = ps.blend_b = ps.blend_c = ps.blend_d = 0;
        m_conf.colormask &= ~u8{7};
        // The equation leaves Cd unchanged, so only alpha may still be written. That alpha can
        // take the scaled form only if the draw replaces the target completely; old alpha left in
        // place would stay in the other scale.
        if (can_scale_rt_alpha && !rt_alpha_scaled && (m_conf.colormask & 8))
            rt_alpha_scaled =
                rt && FullyOverwritesTarget(rt) && !m_date.date && gs_bits(m_draw_regs.test, 12, 2) == 1;
        return;
    }

    if (!shader && !mix) {
        ConfigureDeviceBlend(r, c, constant, rt, can_scale_rt_alpha, rt_alpha_scaled, pass_a, pass_b, pass_c,
                             second_pass);
    } else {
        ps.abe = 1;
        if (shader) {
            // The shader takes FIX with 128 as 1.0, so a constant of 96 arrives as 0.75.
            if (c == kSelFix) m_conf.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(constant) / 128.0f;
            if (some_blend_only) {
                if (barrier_capable || !(colclip_need || mix)) ps.pabe = 1;
                // With barriers the shader can decide pixel by pixel and do the whole equation, so
                // the mix and the 16-bit texture are given up. If such a texture is already open
                // from earlier draws, mode 4 is set for it.
                if (barrier_capable) {
                    mix = colclip_need = false;
                    if (ps.colclip_hw) {
                        ps.colclip_hw = 0;
                        ps.colclip = 1;
                        m_conf.colclip_mode = Device().ColorClipTarget() ? 4 : 0;
                    }
                }
            }
        }
        if (mix) {
            ConfigureBlendMix(r, c, constant, rt_alpha_min, source_mix, c_above_one);
        } else if (shader && colclip_need) {
            ConfigureShaderAssistedClip(r);
        } else {
            blend = {};
            // If alpha is all that is read, and the draw does not write it, one barrier does. A
            // destination colour changes with every overlapping primitive and needs the full
            // barrier where the device has it. An equation reading neither asks for nothing.
            if (ps.a_masked && (flags & kNoDestination))
                m_conf.require_one_barrier = true;
            else if (!(flags & kNoDestination)) {
                if (barrier_capable)
                    m_conf.require_full_barrier = true;
                else
                    m_conf.require_one_barrier = true;
            }
        }
    }

    // The device subtracts the shader's output from the destination here, so rounding that output
    // down would round the result up.
    if (blend.enable && blend.op == kRevSub) ps.round_inv = 1;
    if (reads_second_source(blend.src_factor) || reads_second_source(blend.dst_factor)) ps.no_color1 = 0;
    // With no device blend left, nothing accumulates in the 16-bit texture, and the wrapping has
    // to move into the shader.
    if (shader && ps.colclip_hw && !blend.enable) {
        ps.colclip_hw = 0;
        ps.colclip = 1;
        m_conf.colclip_mode = Device().ColorClipTarget() ? 4 : 0;
    }
    // The blend already pays for a full barrier, so the destination alpha test can use it too and
    // needs no primitive-id pass of its own.
    if (shader && m_date.primid && m_conf.require_full_barrier && features.texture_barrier) {
        m_date.primid = false;
        m_date.full_barrier = true;
    }
}

void GSRendererHW::ConfigureDeviceBlend(const hw_blend::Row& r, u32 c, u32 constant,
                                        GSTextureCache::Target* rt, bool can_scale_rt_alpha,
                                        bool& rt_alpha_scaled, bool pass_a, bool pass_b, bool pass_c,
                                        bool second_pass) {
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    GSHWDrawConfig::BlendMultiPass& pass = m_conf.blend_multi_pass;
    const u16 flags = r.flags;
    // With A, B and D all 0 the shader's own equation is (Cs - Cs) * C + Cs, so it hands plain Cs
    // to the device.
    ps.blend_a = ps.blend_b = ps.blend_d = 0;
    // The target's alpha stored as 0..255 for 0..1.0, so the device's Ad is the GS's.
    if (can_scale_rt_alpha && c == kSelAd && !(flags & kPreferShader) && !ps.a_masked && rt) {
        // The old pointer has to be taken before ScaleAlpha, which may give the target a new
        // texture; FollowReplacedTarget then needs both.
        const GSTexture* old = rt->m_texture;
        rt->ScaleAlpha();
        FollowReplacedTarget(rt, old);
        rt_alpha_scaled = true;
        ps.rta_correction = rt->m_rt_alpha_scale;
    }
    // The device reads a stored alpha of 128 as 128/255, about half of the GS's 1.0. Several
    // two-pass forms below build on this: they work out half of the result and double it.
    const bool ad_uncorrected = c == kSelAd && !rt_alpha_scaled;
    const bool c_may_exceed_one = c == kSelAs && m_alpha.max > 128;
    const bool c_above_one_f = c == kSelFix && constant > 128;
    u8 op = r.op, src = r.src, dst = r.dst;
    const u8 cf = c == kSelFix ? kCf : kCs1;
    auto enable_pass = [&](u8 hw, u8 pop, u8 psrc, u8 pdst) {
        pass.enable = 1;
        pass.blend_hw = hw;
        pass.blend.enable = 1;
        pass.blend.op = pop;
        pass.blend.src_factor = psrc;
        pass.blend.dst_factor = pdst;
        pass.blend.src_factor_alpha = kZero;
        pass.blend.dst_factor_alpha = kOne;
    };
    // Doubles what the first pass left: Cd * 1 + Cd * 1.
    auto doubling_pass = [&] { enable_pass(1, kAdd, kCd, kOne); };
    // The first matching branch wins, so the order matters for rows that carry several flags. A
    // row that matches none leaves pass.enable at 0 and goes on as a single pass.
    if (second_pass) {
        if (pass_a) {
            src = kOne;
            dst = kOne;
            enable_pass(2, kAdd, kCd, cf);
        } else if (pass_b || pass_c) {
            // Half of the result, doubled by the second pass.
            ps.blend_hw = pass_b ? 5 : 6;
            op = pass_b ? kSub : kRevSub;
            src = kOne;
            dst = kCs1;
            enable_pass(1, r.op, kCd, kOne);
        } else if ((flags & kNeedsOneSource) && (c_may_exceed_one || ad_uncorrected || c_above_one_f)) {
            ps.blend_hw = 4;
            dst = c == kSelAd ? kAd : kCs1;
            enable_pass(1, r.op, r.src, kOne);
        } else if ((flags & kNeedsDoubleSource) && ad_uncorrected) {
            enable_pass(0, r.op, r.src, kOne);
        } else if ((flags & kPassCdFactor) && (c_may_exceed_one || c_above_one_f)) {
            ps.blend_hw = 2;
            // The first pass multiplies the shader's output by Cd, so a dither offset would scale
            // with the destination. It is held back for the second pass, which adds the source
            // unscaled.
            const u8 dither = ps.dither;
            ps.dither = 0;
            op = kAdd;
            src = kCd;
            dst = cf;
            enable_pass(0, r.op, kOne, kOne);
            pass.dither = GSConfig.dithering_ps2 ? dither : 0;
        } else if ((flags & kPassDoubleAd) && ad_uncorrected) {
            doubling_pass();
        } else if ((flags & kPassHalfCs) && ad_uncorrected) {
            // Turning C into a constant makes the code below load 0x40, which is 64/128 or one
            // half. With Cs = 100, Cd = 80 and Ad = 128 read as about one half, the first pass
            // leaves 50 + 40 = 90 and the second doubles it to 180, the same as 100 + 80.
            c = kSelFix;
            constant = 0x40;
            src = kCf;
            doubling_pass();
        } else if ((flags & kPassHalfOneMinusAd) && ad_uncorrected) {
            ps.blend_hw = 4;
            op = kSub;
            src = kCd;
            dst = kAd;
            doubling_pass();
        } else if (flags & kPassAddCsAd) {
            enable_pass(3, r.op, kAd, kOne);
        } else if ((flags & kPassSubCsAd) && ad_uncorrected) {
            enable_pass(0, kRevSub, kAd, kOne);
        }
        // The second pass has factors of its own, so its need for the second output is judged
        // apart from the first pass's.
        if (pass.enable)
            pass.no_color1 =
                !(reads_second_source(pass.blend.src_factor) || reads_second_source(pass.blend.dst_factor));
    }
    if (!pass.enable) {
        if (flags & kNeedsOneSource)
            ps.blend_hw = 1;
        else if (flags & kNeedsAlphaSource)
            ps.blend_hw = 2;
        else if ((flags & kNeedsDoubleSource) && ad_uncorrected)
            ps.blend_hw = 3;
    }
    GSHWDrawConfig::BlendState& blend = m_conf.blend;
    blend.enable = 1;
    blend.op = op;
    blend.src_factor = src;
    blend.dst_factor = dst;
    blend.src_factor_alpha = pass.enable ? kZero : kOne;
    blend.dst_factor_alpha = pass.enable ? kOne : kZero;
    if (c == kSelFix) {
        blend.constant_enable = 1;
        blend.constant = static_cast<u8>(constant);
        pass.blend.constant_enable =
            pass.enable && (pass.blend.src_factor == kCf || pass.blend.dst_factor == kCf);
        pass.blend.constant = static_cast<u8>(constant);
        // In these modes the shader works with C itself, so FIX must reach it as well as the
        // device's constant.
        const u8 hw = ps.blend_hw;
        if (hw == 2 || hw == 4 || hw == 5 || hw == 6 || (pass.enable && pass.blend_hw == 2))
            m_conf.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(constant) / 128.0f;
    }
    // Set last, because a branch above may have turned Ad into a constant.
    ps.blend_c = c;
}

void GSRendererHW::ConfigureBlendMix(const hw_blend::Row& r, u32 c, u32 constant, int rt_alpha_min,
                                     bool source_mix, bool c_above_one) {
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    GSHWDrawConfig::BlendState& blend = m_conf.blend;
    // This has to come before the selectors are rewritten below, as it judges the original
    // equation: dithering stays on only where Cs and Cd are subtracted from each other.
    if (ps.dither) {
        const bool lerp_form =
            (ps.blend_a == kSelCs && ps.blend_b == kSelCd) || (ps.blend_a == kSelCd && ps.blend_b == kSelCs);
        ps.dither = lerp_form ? 1 : 0;
        ps.dither_adjust = lerp_form;
    }
    u8 op = r.op, dst = r.dst;
    if (source_mix) {
        // (Cs - Cd) * C + Cd equals Cs * C + Cd * (1 - C), and above 1.0 the factor of Cd turns
        // negative, which the device cannot express. It becomes a subtraction instead: for Cs =
        // 100, Cd = 40 and C = 1.5, 150 - 40 * 0.5 = 130.
        if (ps.blend_b == ps.blend_d &&
            (c_above_one || (c == kSelAd && rt_alpha_min > 128) || (c == kSelFix && constant > 128))) {
            ps.blend_hw = 1;
            dst = kCs1;
            op = kSub;
        } else if (ps.blend_a == ps.blend_d) {
            ps.blend_hw = 2;
        }
        // Leaves the shader with (Cs - 0) * C + 0, the source's share alone.
        ps.blend_a = kSelCs;
        ps.blend_b = kSelZero;
        ps.blend_d = kSelZero;
    } else if (r.flags & kMixOverflow) {
        // The shader's share is Cs * C + Cs here, which may go well past 255 before the device
        // applies the destination.
        ps.blend_a = ps.blend_d = kSelCs;
        ps.blend_b = kSelZero;
        ps.blend_hw = 3;
        dst = kCs1;
    } else {
        // (0 - Cs) * C + Cs is Cs * (1 - C), the source's side of an inverse blend.
        ps.blend_a = kSelZero;
        ps.blend_b = ps.blend_d = kSelCs;
    }
    ps.blend_mix = op == kRevSub ? 2 : 1;
    blend.enable = 1;
    blend.constant_enable = c == kSelFix;
    blend.op = op;
    blend.src_factor = kOne;
    blend.dst_factor = dst;
    blend.src_factor_alpha = kOne;
    blend.dst_factor_alpha = kZero;
    blend.constant = static_cast<u8>(constant);
    if (c == kSelFix) m_conf.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(constant) / 128.0f;
}

void GSRendererHW::ConfigureShaderAssistedClip(const hw_blend::Row& r) {
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    GSHWDrawConfig::BlendState& blend = m_conf.blend;
    // The device adds what the shader cannot without wrapping: the destination's share.
    blend.enable = 1;
    blend.op = r.op;
    blend.src_factor = kOne;
    blend.dst_factor = kOne;
    blend.src_factor_alpha = kOne;
    blend.dst_factor_alpha = kZero;
    // Every Cd drops out of the shader's equation, as the device adds it with a factor of 1.0. For
    // Cs * As + Cd the shader is left with Cs * As.
    if (ps.blend_a == kSelCd) ps.blend_a = kSelZero;
    if (ps.blend_b == kSelCd) ps.blend_b = kSelZero;
    if (ps.blend_d == kSelCd) ps.blend_d = kSelZero;
    // If A is now zero, D takes its place, so that the source's term comes first and D is empty.
    if (ps.blend_a == kSelZero) {
        ps.blend_a = ps.blend_d;
        ps.blend_d = kSelZero;
    }
    // For Cd - Cs * C the shader's equation is now (0 - Cs) * C, already negative, so for the
    // 16-bit texture it is added: Cs = 100, C = 0.5 and Cd = 30 leave -20, which wraps to 236 at
    // the resolve. Otherwise the operands are turned round, the shader gives the positive product
    // and the device subtracts it.
    if (r.op == kRevSub) {
        if (ps.colclip_hw) {
            blend.op = kAdd;
        } else {
            ps.blend_a = ps.blend_b;
            ps.blend_b = kSelZero;
        }
    } else if (ps.pabe) {
        blend.dst_factor = kCs1;
    }
    if (!ps.pabe) ps.no_color1 = 0;
}

// Ends the life of the colour-clip texture in every case. With a null target or an empty rectangle
// nothing is copied and its contents are lost.
void GSRendererHW::ResolveColorClip(GSTexture* into) {
    GSDevice& dev = Device();
    GSTexture* colclip = dev.ColorClipTarget();
    if (!colclip) return;
    const float w = static_cast<float>(colclip->GetWidth()), h = static_cast<float>(colclip->GetHeight());
    const GSVector4i& a = m_colclip_rect;
    // The source rectangle is given as fractions of the texture and the destination in pixels: a
    // left edge of 64 in a width of 640 is 0.1.
    if (into && a.right > a.left && a.bottom > a.top)
        dev.StretchRect(colclip, GSVector4(a.left / w, a.top / h, a.right / w, a.bottom / h), into,
                        GSVector4(a.left, a.top, a.right, a.bottom),
                        ShaderConvertRequest::Make(ShaderConvert::COLCLIP_RESOLVE), false);
    // The device must forget the texture before it is recycled, since ColorClipTarget() is how the
    // other methods tell whether one is open.
    dev.SetColorClipTarget(nullptr);
    dev.Recycle(colclip);
}

// Closes a colour-clip texture that the coming draw cannot go on using, because it writes to
// another frame or samples the one being blended. A draw that writes no colour leaves the texture
// open.
void GSRendererHW::ResolvePendingColorClip(bool colour_written) {
    GSTexture* colclip = Device().ColorClipTarget();
    if (!colclip || !colour_written) return;
    const u32 fbp = gs_bits(m_draw_regs.frame, 0, 9);
    const bool samples_frame = ((m_prev_env.PRIM >> 4) & 1) && gs_bits(m_draw_regs.tex0, 0, 14) == fbp * 32;
    if (gs_bits(m_colclip_frame, 0, 9) == fbp && !samples_frame) return;
    // The texture belongs to the frame the earlier draws blended into: wrapped into that target first.
    const u32 base = gs_bits(m_colclip_frame, 0, 9) * 32;
    // The target is looked up by the recorded frame and not by the present draw's. If none is
    // found, the texture stays open and the draw goes on.
    GSTextureCache::Target* t =
        m_tc->FindTargetByRange(base, gs_bits(m_colclip_frame, 16, 6), GSTextureCache::RenderTarget, base);
    if (!t) {
        LogDevWarning("HW: Error resolving colclip texture for pre-draw resolve");
        return;
    }
    ResolveColorClip(t->m_texture);
}
