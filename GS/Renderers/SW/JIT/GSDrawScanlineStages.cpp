// The per-group stages from the depth test to the frame write, each emitting only what the selector
// needs, with the same arithmetic as the portable routine.
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"

#include "GS/Renderers/SW/JIT/GSDrawScanlineOffsets.h"

#include <algorithm>

using namespace Xbyak;
using namespace Xbyak::util;
using namespace gs_jit;

void GSDrawScanlineCodeGenerator::EmitDepthTest() {
    if (!m_depth) return;
    mov(r8d, ptr[rsi + 4]);
    add(r8d, ptr[rdi + 4]);
    and_(r8d, 0x1FFFFF);
    if (m_sprite) {
        movdqa(xmm0, QOR_LOCAL(sprite_z));
    } else if (m_sel.zequal) {
        movdqa(xmm0, xmm8);
    } else if (m_sel.zoverflow) {
        movaps(xmm2, QOR_CONST(zoverflow_bias));
        addpd(xmm1, xmm7, xmm2);
        addpd(xmm2, xmm2, xmm8);
        cvtpd2dq(xmm0, xmm1);
        cvtpd2dq(xmm1, xmm2);
        punpcklqdq(xmm0, xmm1);
        paddd(xmm0, QOR_CONST(sign));
    } else {
        cvttpd2dq(xmm0, xmm7);
        cvttpd2dq(xmm1, xmm8);
        punpcklqdq(xmm0, xmm1);
    }
    if (m_sel.zclamp && m_sel.zpsm != 0) pminud(xmm0, ptr[r14 + offsetof(GSScanlineConstants, zclamp) + 16 * m_sel.zpsm]);
    if (m_sel.zw) movdqa(QOR_LOCAL(z_int), xmm0);
    if (!m_sel.ztest) return;
    movq(xmm1, ptr[r9 + r8 * 2]);
    movhps(xmm1, ptr[r9 + r8 * 2 + 16]);
    if (m_sel.zw && m_sel.zpsm != 2) movdqa(QOR_LOCAL(zbuf_values), xmm1);
    const int drop = m_sel.zpsm == 0 ? 0 : (m_sel.zpsm == 1 ? 8 : 16);
    if (drop) {
        pslld(xmm1, drop);
        psrld(xmm1, drop);
    }
    if (m_sel.ztst < 2) return;
    // Unsigned order through the sign flip.
    movdqa(xmm2, QOR_CONST(sign));
    pxor(xmm0, xmm2);
    pxor(xmm1, xmm2);
    if (m_sel.ztst == 2) {
        pcmpgtd(xmm1, xmm0); // fails where stored > z
        por(xmm15, xmm1);
    } else {
        pcmpgtd(xmm0, xmm1); // passes where z > stored
        pcmpeqd(xmm1, xmm1);
        pxor(xmm0, xmm1);
        por(xmm15, xmm0);
    }
    EmitSkipRule();
}

void GSDrawScanlineCodeGenerator::EmitAlphaTextureFunction() {
    if (!m_frame) return;
    const u32 tfx = m_sel.tfx;
    if (tfx == 4) {
        if (m_sel.iip)
            psrlw(xmm6, xmm14, 7);
        else
            movdqa(xmm6, xmm14);
    } else if (tfx == 0) {
        psllw(xmm6, 2);
        pmulhw(xmm6, xmm14);
        clamp8(xmm6);
        if (!m_sel.tcc) {
            psrlw(xmm0, xmm14, 7);
            pblendw(xmm6, xmm0, 0xAA);
        }
    } else if (tfx == 2 && m_sel.tcc) {
        psrlw(xmm0, xmm14, 7);
        paddw(xmm0, xmm6);
        pminsw(xmm0, QOR_CONST(w255));
        pblendw(xmm6, xmm0, 0xAA);
    } else if (!m_sel.tcc) {
        psrlw(xmm0, xmm14, 7);
        pblendw(xmm6, xmm0, 0xAA);
    }
    if (m_sel.aa1) {
        if (m_sel.edge)
            movdqa(xmm0, QOR_LOCAL(coverage));
        else
            movdqa(xmm0, QOR_CONST(w128));
        if (!m_sel.abe) {
            pblendw(xmm6, xmm0, 0xAA);
        } else {
            // Only an alpha of exactly 128 takes the coverage.
            movdqa(xmm1, QOR_CONST(w128));
            pcmpeqw(xmm1, xmm6);
            pand(xmm1, QOR_CONST(high16));
            pand(xmm0, xmm1);
            pandn(xmm1, xmm1, xmm6);
            por(xmm6, xmm0, xmm1);
        }
    }
}

void GSDrawScanlineCodeGenerator::EmitMaskLoad() {
    if (m_sel.fwrite)
        movdqa(xmm3, QOR_GLOBAL(fm));
    else
        pcmpeqd(xmm3, xmm3);
    if (m_sel.zw)
        movdqa(xmm4, QOR_GLOBAL(zm));
    else
        pcmpeqd(xmm4, xmm4);
}

void GSDrawScanlineCodeGenerator::EmitAlphaTest() {
    if (!m_frame || m_sel.atst == 1) return;
    const u32 afail = m_sel.afail;
    const bool matters = afail == 1 ? m_sel.zw != 0
                         : afail == 2 ? m_sel.fwrite != 0
                         : afail == 3 ? (m_sel.fpsm != 1 || m_sel.zw)
                                      : true;
    if (!matters) return;
    // xmm1: all ones in the failing lanes.
    psrld(xmm0, xmm6, 16);
    switch (m_sel.atst) {
        case 0: pcmpeqd(xmm1, xmm1); break;
        case 2:
        case 3:
            movdqa(xmm1, xmm0);
            pcmpgtd(xmm1, QOR_GLOBAL(alpha_ref));
            break;
        case 4:
            movdqa(xmm1, xmm0);
            pcmpeqd(xmm1, QOR_GLOBAL(alpha_ref));
            pcmpeqd(xmm0, xmm0);
            pxor(xmm1, xmm0);
            break;
        case 5:
        case 6:
            movdqa(xmm1, QOR_GLOBAL(alpha_ref));
            pcmpgtd(xmm1, xmm0);
            break;
        default:
            movdqa(xmm1, xmm0);
            pcmpeqd(xmm1, QOR_GLOBAL(alpha_ref));
            break;
    }
    switch (afail) {
        case 0:
            por(xmm15, xmm1);
            EmitSkipRule();
            break;
        case 1: por(xmm4, xmm1); break;
        case 2: por(xmm3, xmm1); break;
        default:
            por(xmm4, xmm1);
            pand(xmm1, QOR_CONST(alpha_byte));
            por(xmm3, xmm1);
            break;
    }
}

void GSDrawScanlineCodeGenerator::EmitColorTextureFunction() {
    if (!m_sel.fwrite) return;
    switch (m_sel.tfx) {
        case 0:
            psllw(xmm5, 2);
            pmulhw(xmm5, xmm13);
            clamp8(xmm5);
            break;
        case 2:
        case 3:
            // The vertex alpha (A >> 7) in both halves of each lane.
            psrlw(xmm0, xmm14, 7);
            pshuflw(xmm0, xmm0, 0xF5);
            pshufhw(xmm0, xmm0, 0xF5);
            psllw(xmm1, xmm6, 2);
            pmulhw(xmm1, xmm14);
            paddw(xmm1, xmm0);
            clamp8(xmm1);
            pblendw(xmm6, xmm1, 0x55);
            psllw(xmm5, 2);
            pmulhw(xmm5, xmm13);
            paddw(xmm5, xmm0);
            clamp8(xmm5);
            break;
        case 4:
            if (m_sel.iip)
                psrlw(xmm5, xmm13, 7);
            else
                movdqa(xmm5, xmm13);
            break;
        default: break;
    }
}

void GSDrawScanlineCodeGenerator::EmitFog() {
    if (!m_fog) return;
    // c = fog + ((c - fog) x 2 x f) >> 16, alpha kept.
    pshufd(xmm0, QOR_GLOBAL(fog_rb), 0);
    psubw(xmm5, xmm0);
    paddw(xmm5, xmm5);
    pmulhw(xmm5, xmm9);
    paddw(xmm5, xmm0);
    movdqa(xmm1, xmm6);
    pshufd(xmm0, QOR_GLOBAL(fog_ga), 0);
    psubw(xmm6, xmm0);
    paddw(xmm6, xmm6);
    pmulhw(xmm6, xmm9);
    paddw(xmm6, xmm0);
    pblendw(xmm6, xmm1, 0xAA);
}

void GSDrawScanlineCodeGenerator::EmitFrameRead() {
    const bool needs_cd = m_sel.date || m_sel.abe || m_sel.aa1;
    if (!m_sel.fwrite && !m_sel.rfb && !m_sel.date) return;
    mov(ebx, ptr[rsi]);
    add(ebx, ptr[rdi]);
    and_(ebx, 0x1FFFFF);
    if (m_sel.rfb) {
        movq(xmm2, ptr[r9 + rbx * 2]);
        movhps(xmm2, ptr[r9 + rbx * 2 + 16]);
        if (m_sel.fpsm == 2) {
            pslld(xmm2, 16);
            psrld(xmm2, 16);
        }
    } else if (needs_cd) {
        pxor(xmm2, xmm2);
    }
}

void GSDrawScanlineCodeGenerator::EmitDestAlphaTest() {
    if (!m_sel.date || !(m_sel.fpsm == 0 || m_sel.fpsm == 2)) return;
    movdqa(xmm0, xmm2);
    if (m_sel.fpsm == 2) pslld(xmm0, 16);
    psrad(xmm0, 31);
    if (m_sel.datm) {
        pcmpeqd(xmm1, xmm1);
        pxor(xmm0, xmm1);
    }
    por(xmm15, xmm0);
    EmitSkipRule();
}

void GSDrawScanlineCodeGenerator::EmitWriteMasks() {
    if (m_sel.notest || (!m_sel.fwrite && !m_sel.zw)) return;
    // edx: bit i set when frame pixel i is not written, bit 4 + i for depth.
    pcmpeqd(xmm1, xmm1);
    if (m_sel.fwrite) por(xmm3, xmm15);
    if (m_sel.zw) por(xmm4, xmm15);
    pcmpeqd(xmm0, xmm3, xmm1);
    movmskps(edx, xmm0);
    pcmpeqd(xmm0, xmm4, xmm1);
    movmskps(eax, xmm0);
    shl(eax, 4);
    or_(edx, eax);
}

void GSDrawScanlineCodeGenerator::EmitDepthWrite() {
    if (!m_sel.zw) return;
    movdqa(xmm1, QOR_LOCAL(z_int));
    if (m_sel.ztest && m_sel.zpsm != 2) {
        // Bytes under the depth mask keep what the test read.
        movdqa(xmm0, xmm4);
        pblendvb(xmm1, QOR_LOCAL(zbuf_values), xmm0);
        StorePairs(xmm1, r8, 4);
        return;
    }
    StorePixels(xmm1, r8, 4, m_sel.zpsm, m_sel.zpsm == 1);
}

void GSDrawScanlineCodeGenerator::EmitBlend() {
    if (!m_sel.fwrite || !(m_sel.abe || m_sel.aa1)) return;
    // Without per-pixel masks the test mask lives on from group to group: keep it aside.
    if (m_sel.notest) movdqa(ptr[rsp], xmm15);
    // Inputs 3 (reserved) read as zero, and a reserved C as FIX.
    const u32 A = std::min<u32>(m_sel.aba, 2), B = std::min<u32>(m_sel.abb, 2), C = std::min<u32>(m_sel.abc, 2),
              D = std::min<u32>(m_sel.abd, 2);
    const bool need_cd = D == 1 || (A != B && (A == 1 || B == 1 || C == 1 || D == 1));
    // Destination colour: xmm0 (red, blue), xmm1 (green, alpha).
    if (need_cd) {
        if (m_sel.fpsm == 2) {
            pand(xmm0, xmm2, QOR_CONST(c16_r));
            pslld(xmm0, 3);
            pand(xmm4, xmm2, QOR_CONST(c16_b));
            pslld(xmm4, 9);
            por(xmm0, xmm4);
            pand(xmm1, xmm2, QOR_CONST(c16_g));
            psrld(xmm1, 2);
            pand(xmm4, xmm2, QOR_CONST(c16_a));
            pslld(xmm4, 8);
            por(xmm1, xmm4);
        } else {
            split16_2x8(xmm0, xmm1, xmm2);
        }
    }
    const Xmm src_rb = xmm5, src_ga = xmm6, out_rb = xmm4, out_ga = xmm7, c = xmm15;
    auto input_rb = [&](u32 sel) { return sel == 0 ? src_rb : xmm0; };
    auto input_ga = [&](u32 sel) { return sel == 0 ? src_ga : xmm1; };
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
    if (A == B) {
        load_input(D);
    } else {
        load_input(A);
        if (B != 2) {
            psubw(out_rb, input_rb(B));
            psubw(out_ga, input_ga(B));
        }
        if (!(C == 1 && m_sel.fpsm == 1)) {
            if (C == 2) {
                pshuflw(c, QOR_GLOBAL(alpha_fix), 0);
                pshufd(c, c, 0);
            } else {
                pshuflw(c, input_ga(C), 0xF5);
                pshufhw(c, c, 0xF5);
                psllw(c, 7);
            }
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
        pandn(xmm0, c, src_rb);
        por(out_rb, xmm0);
        pand(out_ga, c);
        pandn(xmm0, c, src_ga);
        por(out_ga, xmm0);
    }
    movdqa(src_rb, out_rb);
    if (m_sel.fpsm != 1) pblendw(out_ga, src_ga, 0xAA);
    movdqa(src_ga, out_ga);
    if (m_sel.notest) movdqa(xmm15, ptr[rsp]);
}

void GSDrawScanlineCodeGenerator::EmitFrameWrite() {
    if (!m_sel.fwrite) return;
    if (m_sel.dthe && m_sel.fpsm == 2) {
        mov(rax, QOR_GLOBAL(dither_table));
        mov(ebp, r15d);
        and_(ebp, 3);
        shl(ebp, 5);
        paddw(xmm5, ptr[rax + rbp]);
        paddw(xmm6, ptr[rax + rbp + 16]);
    }
    if (!m_sel.cclamp) {
        movdqa(xmm0, QOR_CONST(lo8x2));
        pand(xmm5, xmm0);
        pand(xmm6, xmm0);
    }
    packuswb(xmm5, xmm5);
    packuswb(xmm6, xmm6);
    punpcklbw(xmm5, xmm6);
    if (m_sel.fba && m_sel.fpsm != 1) por(xmm5, QOR_CONST(sign));
    if (m_sel.fpsm == 2) {
        pand(xmm0, xmm5, QOR_CONST(rgb5a1_rb));
        pand(xmm1, xmm5, QOR_CONST(rgb5a1_ga));
        psrld(xmm5, xmm0, 3);
        psrld(xmm4, xmm1, 6);
        por(xmm5, xmm4);
        psrld(xmm0, 9);
        por(xmm5, xmm0);
        psrld(xmm1, 16);
        por(xmm5, xmm1);
    }
    if (m_sel.rfb) {
        pand(xmm0, xmm2, xmm3);
        pandn(xmm1, xmm3, xmm5);
        por(xmm5, xmm0, xmm1);
    }
    const bool pairs = m_sel.fpsm != 2 && (m_sel.fpsm != 1 || m_sel.rfb);
    if (pairs && (m_sel.notest || m_sel.rfb))
        StorePairs(xmm5, rbx, 0);
    else
        StorePixels(xmm5, rbx, 0, m_sel.fpsm, m_sel.fpsm == 1 && !m_sel.rfb);
}
