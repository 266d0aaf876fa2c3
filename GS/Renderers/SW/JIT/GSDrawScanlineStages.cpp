// The per-group stages from the depth test to the frame write, each emitting only what the selector
// needs, with the same arithmetic as the portable routine.
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"

#include "GS/Renderers/SW/JIT/GSDrawScanlineOffsets.h"

#include <algorithm>

using namespace Xbyak;
using namespace Xbyak::util;
using namespace gs_jit;

// Leaves the pixels' z in x0, stores it for EmitDepthWrite, then ORs the failing lanes into x15,
// where all ones means rejected. r8 (and m_depth2) keep the depth addresses for the later write.
void GSDrawScanlineCodeGenerator::EmitDepthTest() {
    if (!m_depth) return;
    mov(r8d, ptr[rsi + 4]);
    add(r8d, ptr[rdi + 4]);
    // Addresses count 16-bit units, so the mask wraps them within 0x200000 units, 4 MB of local
    // memory.
    and_(r8d, 0x1FFFFF);
    if (m_eight) {
        const Reg32 depth2(m_depth2.getIdx());
        mov(depth2, ptr[rsi + 4]);
        add(depth2, ptr[rdi + 12]);
        and_(depth2, 0x1FFFFF);
    }
    if (m_sprite) {
        movdqa(x0, m_eight ? QOR_LOCAL(wide.sprite_z) : QOR_LOCAL(sprite_z));
    } else if (m_sel.zequal) {
        // The z here is already an integer. It is copied because the sign flip below changes x0,
        // while x8 has to survive for the next group.
        movdqa(x0, x8);
    } else if (m_eight) {
        // Four doubles per register: pixels 0-3 from ymm7, 4-7 from ymm8.
        if (m_sel.zoverflow) {
            // The conversion yields signed 32-bit integers, so z from 2^31 up would not fit. The
            // bias goes on before it and the sign constant puts the range back afterwards.
            vmovapd(ymm2, QOR_CONST(zoverflow_bias));
            vaddpd(ymm1, ymm7, ymm2);
            vaddpd(ymm2, ymm2, ymm8);
            vcvtpd2dq(xmm0, ymm1);
            vcvtpd2dq(xmm1, ymm2);
        } else {
            vcvttpd2dq(xmm0, ymm7);
            vcvttpd2dq(xmm1, ymm8);
        }
        vinserti128(ymm0, ymm0, xmm1, 1);
        if (m_sel.zoverflow) paddd(x0, QOR_CONST(sign));
    } else if (m_sel.zoverflow) {
        movaps(x2, QOR_CONST(zoverflow_bias));
        addpd(x1, x7, x2);
        addpd(x2, x2, x8);
        cvtpd2dq(x0, x1);
        cvtpd2dq(x1, x2);
        punpcklqdq(x0, x1);
        paddd(x0, QOR_CONST(sign));
    } else {
        cvttpd2dq(x0, x7);
        cvttpd2dq(x1, x8);
        punpcklqdq(x0, x1);
    }
    if (m_sel.zclamp && m_sel.zpsm != 0) pminud(x0, ptr[r14 + offsetof(GSScanlineConstants, zclamp) + sizeof(g_scanline_constants.zclamp[0]) * m_sel.zpsm]);
    // Saved before the sign flip spoils x0, and before the early return, since a draw without a
    // depth test still writes z.
    if (m_sel.zw) movdqa(m_eight ? QOR_LOCAL(wide.z_int) : QOR_LOCAL(z_int), x0);
    if (!m_sel.ztest) return;
    LoadPixels(x1, r8, m_depth2, xmm2);
    // Kept before the shifts below clear the upper bits: EmitDepthWrite merges with this raw
    // value, so a 24-bit format gets its top byte back unchanged.
    if (m_sel.zw && m_sel.zpsm != 2) movdqa(m_eight ? QOR_LOCAL(wide.zbuf_values) : QOR_LOCAL(zbuf_values), x1);
    const int drop = m_sel.zpsm == 0 ? 0 : (m_sel.zpsm == 1 ? 8 : 16);
    if (drop) {
        // Clears the bits that are not depth. With zpsm 1, a stored 0xAB123456 becomes 0x12345600
        // and then 0x00123456.
        pslld(x1, drop);
        psrld(x1, drop);
    }
    if (m_sel.ztst < 2) return;
    // Unsigned order through the sign flip.
    movdqa(x2, QOR_CONST(sign));
    pxor(x0, x2);
    pxor(x1, x2);
    // The two modes differ on equal values: with z = 5 and 5 stored, mode 2 passes and the other
    // one rejects.
    if (m_sel.ztst == 2) {
        pcmpgtd(x1, x0); // fails where stored > z
        por(x15, x1);
    } else {
        pcmpgtd(x0, x1); // passes where z > stored
        pcmpeqd(x1, x1);
        pxor(x0, x1);
        por(x15, x0);
    }
    EmitSkipRule();
}

// Works on x6, which holds green in the low and alpha in the high word of a lane; blend mask 0xAA
// picks the alpha words. Modes 0 and 4 finish green here too, while 2 and 3 leave it to
// EmitColorTextureFunction.
void GSDrawScanlineCodeGenerator::EmitAlphaTextureFunction() {
    if (!m_frame) return;
    const u32 tfx = m_sel.tfx;
    if (tfx == 4) {
        if (m_sel.iip)
            psrlw(x6, x14, 7);
        else
            movdqa(x6, x14);
    } else if (tfx == 0) {
        // Texel times vertex colour over 128: the vertex value carries 7 fraction bits, and 2 + 7
        // bits of scaling less the 16 dropped leave a division by 128. Texel 128 with colour 128
        // gives 512 x 16384 >> 16 = 128; 255 with 255 gives 508, which the clamp brings to 255.
        psllw(x6, 2);
        pmulhw(x6, x14);
        clamp8(x6);
        if (!m_sel.tcc) {
            psrlw(x0, x14, 7);
            pblendw(x6, x0, 0xAA);
        }
    } else if (tfx == 2 && m_sel.tcc) {
        psrlw(x0, x14, 7);
        paddw(x0, x6);
        pminsw(x0, QOR_CONST(w255));
        pblendw(x6, x0, 0xAA);
    } else if (!m_sel.tcc) {
        psrlw(x0, x14, 7);
        pblendw(x6, x0, 0xAA);
    }
    if (m_sel.aa1) {
        if (m_sel.edge)
            movdqa(x0, m_eight ? QOR_LOCAL(wide.coverage) : QOR_LOCAL(coverage));
        else
            movdqa(x0, QOR_CONST(w128));
        if (!m_sel.abe) {
            pblendw(x6, x0, 0xAA);
        } else {
            // Only an alpha of exactly 128 takes the coverage.
            movdqa(x1, QOR_CONST(w128));
            pcmpeqw(x1, x6);
            // Limits the match to the alpha word, so a green of 128 is not replaced by coverage.
            pand(x1, QOR_CONST(high16));
            pand(x0, x1);
            pandn(x1, x1, x6);
            por(x6, x0, x1);
        }
    }
}

// Sets up x3 (frame) and x4 (depth), in which a set bit means "do not write". A plane that is not
// written gets all ones, so EmitWriteMasks counts its pixels as skipped.
void GSDrawScanlineCodeGenerator::EmitMaskLoad() {
    if (m_sel.fwrite)
        movdqa(x3, QOR_GLOBAL(fm));
    else
        pcmpeqd(x3, x3);
    if (m_sel.zw)
        movdqa(x4, QOR_GLOBAL(zm));
    else
        pcmpeqd(x4, x4);
}

// ORs into x3 and x4, so EmitMaskLoad's code has to run first.
void GSDrawScanlineCodeGenerator::EmitAlphaTest() {
    if (!m_frame || m_sel.atst == 1) return;
    const u32 afail = m_sel.afail;
    // The test is left out when its failure action changes nothing: action 1 holds back just
    // depth, 2 just the frame, and 3 depth and the frame's alpha, which format 1 lacks.
    const bool matters = afail == 1 ? m_sel.zw != 0
                         : afail == 2 ? m_sel.fwrite != 0
                         : afail == 3 ? (m_sel.fpsm != 1 || m_sel.zw)
                                      : true;
    if (!matters) return;
    // x1: all ones in the failing lanes.
    psrld(x0, x6, 16);
    // Modes 2 and 3 share one compare, as do 5 and 6, so any difference within a pair has to be in
    // alpha_ref already.
    switch (m_sel.atst) {
        case 0: pcmpeqd(x1, x1); break;
        case 2:
        case 3:
            movdqa(x1, x0);
            pcmpgtd(x1, QOR_GLOBAL(alpha_ref));
            break;
        case 4:
            movdqa(x1, x0);
            pcmpeqd(x1, QOR_GLOBAL(alpha_ref));
            pcmpeqd(x0, x0);
            pxor(x1, x0);
            break;
        case 5:
        case 6:
            movdqa(x1, QOR_GLOBAL(alpha_ref));
            pcmpgtd(x1, x0);
            break;
        default:
            movdqa(x1, x0);
            pcmpeqd(x1, QOR_GLOBAL(alpha_ref));
            break;
    }
    // Action 0 rejects the pixel outright and may end the group early. The others mask one plane
    // and leave x15 alone, because the pixel can still write the rest.
    switch (afail) {
        case 0:
            por(x15, x1);
            EmitSkipRule();
            break;
        case 1: por(x4, x1); break;
        case 2: por(x3, x1); break;
        default:
            por(x4, x1);
            pand(x1, QOR_CONST(alpha_byte));
            por(x3, x1);
            break;
    }
}

// Completes x5 (red, blue) and, in modes 2 and 3, the green of x6. The alpha words stay as
// EmitAlphaTextureFunction left them. Mode 1 keeps the texel colour.
void GSDrawScanlineCodeGenerator::EmitColorTextureFunction() {
    if (!m_sel.fwrite) return;
    switch (m_sel.tfx) {
        case 0:
            psllw(x5, 2);
            pmulhw(x5, x13);
            clamp8(x5);
            break;
        case 2:
        case 3:
            // The vertex alpha (A >> 7) in both halves of each lane.
            psrlw(x0, x14, 7);
            pshuflw(x0, x0, 0xF5);
            pshufhw(x0, x0, 0xF5);
            // Green is texel x vertex / 128 plus the vertex alpha: 100 with colour 128 and alpha
            // 40 gives 100 + 40 = 140. The alpha words are computed along with it and dropped by
            // the 0x55 blend.
            psllw(x1, x6, 2);
            pmulhw(x1, x14);
            paddw(x1, x0);
            clamp8(x1);
            pblendw(x6, x1, 0x55);
            psllw(x5, 2);
            pmulhw(x5, x13);
            paddw(x5, x0);
            clamp8(x5);
            break;
        case 4:
            if (m_sel.iip)
                psrlw(x5, x13, 7);
            else
                movdqa(x5, x13);
            break;
        default: break;
    }
}

void GSDrawScanlineCodeGenerator::EmitFog() {
    if (!m_fog) return;
    // c = fog + ((c - fog) x 2 x f) >> 16, alpha kept.
    pshufd(x0, QOR_GLOBAL(fog_rb), 0);
    // The difference may be negative, hence the signed multiply. With c = 200, fog 100 and x9 =
    // 16384: 100 doubles to 200, the multiply gives 50, and the result is 150.
    psubw(x5, x0);
    paddw(x5, x5);
    pmulhw(x5, x9);
    paddw(x5, x0);
    movdqa(x1, x6);
    pshufd(x0, QOR_GLOBAL(fog_ga), 0);
    psubw(x6, x0);
    paddw(x6, x6);
    pmulhw(x6, x9);
    paddw(x6, x0);
    pblendw(x6, x1, 0xAA);
}

// Leaves the frame address in rbx (and m_frame2) and the destination pixels in x2. The address is
// needed for the write even when nothing is read.
void GSDrawScanlineCodeGenerator::EmitFrameRead() {
    const bool needs_cd = m_sel.date || m_sel.abe || m_sel.aa1;
    if (!m_sel.fwrite && !m_sel.rfb && !m_sel.date) return;
    mov(ebx, ptr[rsi]);
    add(ebx, ptr[rdi]);
    and_(ebx, 0x1FFFFF);
    if (m_eight) {
        const Reg32 frame2(m_frame2.getIdx());
        mov(frame2, ptr[rsi]);
        add(frame2, ptr[rdi + 8]);
        and_(frame2, 0x1FFFFF);
    }
    if (m_sel.rfb) {
        LoadPixels(x2, rbx, m_frame2, xmm1);
        if (m_sel.fpsm == 2) {
            pslld(x2, 16);
            psrld(x2, 16);
        }
    } else if (needs_cd) {
        pxor(x2, x2);
    }
}

// Spreads the stored alpha bit (31, or 15 in the 16-bit format) over the lane. With datm 0 a set
// bit rejects the pixel; with datm 1 the inversion makes a clear bit reject it. Format 1 has no
// alpha, so it is not tested.
void GSDrawScanlineCodeGenerator::EmitDestAlphaTest() {
    if (!m_sel.date || !(m_sel.fpsm == 0 || m_sel.fpsm == 2)) return;
    movdqa(x0, x2);
    if (m_sel.fpsm == 2) pslld(x0, 16);
    psrad(x0, 31);
    if (m_sel.datm) {
        pcmpeqd(x1, x1);
        pxor(x0, x1);
    }
    por(x15, x0);
    EmitSkipRule();
}

void GSDrawScanlineCodeGenerator::EmitWriteMasks() {
    if (m_notest || (!m_sel.fwrite && !m_sel.zw)) return;
    // edx: bit i set when frame pixel i is not written, bit 4 (8) + i for depth.
    if (m_sel.notest) {
        // Without tests every pixel of the span is written, whatever the masks hold.
        movmskps(edx, x15);
        mov(eax, edx);
        shl(eax, m_zbit);
        or_(edx, eax);
        return;
    }
    pcmpeqd(x1, x1);
    // Rejected pixels become fully masked, which the merges in EmitDepthWrite and EmitFrameWrite
    // rely on to put back the old value. A pixel counts as skipped below when all 32 of its mask
    // bits are set; a partly masked one is still stored.
    if (m_sel.fwrite) por(x3, x15);
    if (m_sel.zw) por(x4, x15);
    pcmpeqd(x0, x3, x1);
    movmskps(edx, x0);
    pcmpeqd(x0, x4, x1);
    movmskps(eax, x0);
    shl(eax, m_zbit);
    or_(edx, eax);
}

// Has to come before EmitBlend, which reuses x4, the depth mask, as a working register.
void GSDrawScanlineCodeGenerator::EmitDepthWrite() {
    if (!m_sel.zw) return;
    movdqa(x1, m_eight ? QOR_LOCAL(wide.z_int) : QOR_LOCAL(z_int));
    if (m_sel.ztest && m_sel.zpsm != 2) {
        // Bytes under the depth mask keep what the test read.
        movdqa(x0, x4);
        // The SSE4.1 form of this blend takes its mask from xmm0. After the merge a whole pair can
        // be stored, as a rejected neighbour gets back what was read.
        pblendvb(x1, m_eight ? QOR_LOCAL(wide.zbuf_values) : QOR_LOCAL(zbuf_values), x0);
        StorePairs(x1, r8, m_depth2, m_zbit);
        return;
    }
    // No merged old value is at hand here, so pixels are stored one by one, and format 1 leaves
    // the top byte in memory alone.
    StorePixels(x1, r8, m_depth2, m_zbit, m_sel.zpsm, m_sel.zpsm == 1);
}

// Computes (A - B) x C / 128 + D into x4 and x7, then moves it to x5 and x6. It overwrites x15, so
// the masks have to be taken from it beforehand. Results may lie outside 0 to 255; EmitFrameWrite
// clamps or wraps them.
void GSDrawScanlineCodeGenerator::EmitBlend() {
    if (!m_sel.fwrite || !(m_sel.abe || m_sel.aa1)) return;
    // Without per-pixel masks the test mask lives on from group to group: keep it aside.
    if (m_notest) movdqa(ptr[rsp], x15);
    // Inputs 3 (reserved) read as zero, and a reserved C as FIX.
    const u32 A = std::min<u32>(m_sel.aba, 2), B = std::min<u32>(m_sel.abb, 2), C = std::min<u32>(m_sel.abc, 2),
              D = std::min<u32>(m_sel.abd, 2);
    const bool need_cd = D == 1 || (A != B && (A == 1 || B == 1 || C == 1 || D == 1));
    // Destination colour: x0 (red, blue), x1 (green, alpha).
    if (need_cd) {
        if (m_sel.fpsm == 2) {
            // Widens 5-bit channels to the top of 8 bits, so 31 becomes 248. Blue moves from bits
            // 10-14 to 19-23, the high word of its lane, and the alpha bit from 15 to 23, where it
            // reads as 128.
            pand(x0, x2, QOR_CONST(c16_r));
            pslld(x0, 3);
            pand(x4, x2, QOR_CONST(c16_b));
            pslld(x4, 9);
            por(x0, x4);
            pand(x1, x2, QOR_CONST(c16_g));
            psrld(x1, 2);
            pand(x4, x2, QOR_CONST(c16_a));
            pslld(x4, 8);
            por(x1, x4);
        } else {
            split16_2x8(x0, x1, x2);
        }
    }
    const Xmm src_rb = x5, src_ga = x6, out_rb = x4, out_ga = x7, c = x15;
    auto input_rb = [&](u32 sel) { return sel == 0 ? src_rb : x0; };
    auto input_ga = [&](u32 sel) { return sel == 0 ? src_ga : x1; };
    // out = input sel (Cs, Cd or zero).
    auto load_input = [&](u32 sel) {
        if (sel == 2) {
            pxor(out_rb, out_rb);
            pxor(out_ga, out_ga);
        } else {
            movdqa(out_rb, input_rb(sel));
            movdqa(out_ga, input_ga(sel));
        }
    };
    // Equal A and B cancel out, which leaves D.
    if (A == B) {
        load_input(D);
    } else {
        load_input(A);
        if (B != 2) {
            psubw(out_rb, input_rb(B));
            psubw(out_ga, input_ga(B));
        }
        // Destination alpha counts as 128 in format 1, a factor of one, so the multiply is
        // dropped.
        if (!(C == 1 && m_sel.fpsm == 1)) {
            if (C == 2) {
                // No shift follows as it does for the other alphas, so alpha_fix must already be
                // scaled by 128.
                pshuflw(c, QOR_GLOBAL(alpha_fix), 0);
                pshufd(c, c, 0);
            } else {
                pshuflw(c, input_ga(C), 0xF5);
                pshufhw(c, c, 0xF5);
                psllw(c, 7);
            }
            // With Cs = 200, Cd = 100 and alpha 64, for (Cs - Cd) x alpha + Cd: 400 x 8192 >> 16 =
            // 50, plus 100 gives 150.
            psllw(out_rb, 2);
            pmulhw(out_rb, c);
            psllw(out_ga, 2);
            pmulhw(out_ga, c);
        }
        if (D != 2) {
            paddw(out_rb, input_rb(D));
            paddw(out_ga, input_ga(D));
        }
    }
    if (m_sel.pabe) {
        // Pixels whose source alpha lacks bit 7 keep the source colour.
        pslld(c, src_ga, 8);
        psrad(c, 31);
        pand(out_rb, c);
        pandn(x0, c, src_rb);
        por(out_rb, x0);
        pand(out_ga, c);
        pandn(x0, c, src_ga);
        por(out_ga, x0);
    }
    movdqa(src_rb, out_rb);
    // Blending applies to colour; the source alpha goes back into the high words.
    if (m_sel.fpsm != 1) pblendw(out_ga, src_ga, 0xAA);
    movdqa(src_ga, out_ga);
    if (m_notest) movdqa(x15, ptr[rsp]);
}

void GSDrawScanlineCodeGenerator::EmitFrameWrite() {
    if (!m_sel.fwrite) return;
    if (m_sel.dthe && m_sel.fpsm == 2) {
        if (m_eight) {
            // The top is on the stack, rbp the second quad's address. A row's four pixels serve both quads.
            mov(eax, ptr[rsp + kTop8]);
            and_(eax, 3);
            shl(eax, 5);
            add(rax, QOR_GLOBAL(dither_table));
            vbroadcasti128(ymm0, ptr[rax]);
            paddw(x5, x0);
            vbroadcasti128(ymm0, ptr[rax + 16]);
            paddw(x6, x0);
        } else {
            mov(rax, QOR_GLOBAL(dither_table));
            mov(ebp, r15d);
            and_(ebp, 3);
            shl(ebp, 5);
            paddw(x5, ptr[rax + rbp]);
            paddw(x6, ptr[rax + rbp + 16]);
        }
    }
    // Without clamping, values wrap to their low 8 bits, so 260 becomes 4 and -5 becomes 251.
    // Otherwise the pack below saturates them to 255 and 0.
    if (!m_sel.cclamp) {
        movdqa(x0, QOR_CONST(lo8x2));
        pand(x5, x0);
        pand(x6, x0);
    }
    packuswb(x5, x5);
    packuswb(x6, x6);
    punpcklbw(x5, x6);
    // Done ahead of the 16-bit conversion, which carries bit 31 down to bit 15.
    if (m_sel.fba && m_sel.fpsm != 1) por(x5, QOR_CONST(sign));
    if (m_sel.fpsm == 2) {
        // Packs to 5:5:5:1 in the low 16 bits. Leftover blue and alpha bits remain in the upper
        // half, so this format has to go through StorePixels.
        pand(x0, x5, QOR_CONST(rgb5a1_rb));
        pand(x1, x5, QOR_CONST(rgb5a1_ga));
        psrld(x5, x0, 3);
        psrld(x4, x1, 6);
        por(x5, x4);
        psrld(x0, 9);
        por(x5, x0);
        psrld(x1, 16);
        por(x5, x1);
    }
    if (m_sel.rfb) {
        // Masked bits come from x2, the pixels as read, so no stage in between may change it.
        pand(x0, x2, x3);
        pandn(x1, x3, x5);
        por(x5, x0, x1);
    }
    // Pair stores write full 32-bit lanes. That rules out 16-bit pixels, and format 1 unless the
    // merge above has restored its top byte.
    const bool pairs = m_sel.fpsm != 2 && (m_sel.fpsm != 1 || m_sel.rfb);
    if (pairs && (m_sel.notest || m_sel.rfb))
        StorePairs(x5, rbx, m_frame2, 0);
    else
        StorePixels(x5, rbx, m_frame2, 0, m_sel.fpsm, m_sel.fpsm == 1 && !m_sel.rfb);
}
