// The texture stages: coordinates to texels, wrapped or clamped per axis, fetched and, with bilinear
// filtering, blended; with mipmapping each pixel's level of detail picks its level, and with trilinear
// filtering the next level is read and blended in. The texture colour lands in the working colour
// (xmm5, xmm6).
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"

#include "GS/Renderers/SW/JIT/GSDrawScanlineOffsets.h"

using namespace Xbyak;
using namespace Xbyak::util;
using namespace gs_jit;

namespace {
// Stack scratch of the mipmapped stage (rsp-relative, 16-byte slots).
constexpr int kFetchLevel = 16, kU = 32, kV = 48, kCount = 64, kFrac = 80, kMin = 96, kMax = 112, kRb0 = 128, kGa0 = 144;
} // namespace

void GSDrawScanlineCodeGenerator::EmitWrap(const Xmm& uv, const Xmm& t0, const Xmm& t1, const Address& lo,
                                           const Address& hi) {
    const bool repeat_u = m_sel.wms == 0 || m_sel.wms == 3;
    const bool repeat_v = m_sel.wmt == 0 || m_sel.wmt == 3;
    if (repeat_u && repeat_v) {
        pand(uv, lo);
        por(uv, hi);
        return;
    }
    if (!repeat_u && !repeat_v) {
        pmaxsw(uv, lo);
        pminsw(uv, hi);
        return;
    }
    // One axis repeats, the other clamps: both results, chosen per axis by the draw's select mask.
    pand(t0, uv, lo);
    por(t0, hi);
    pmaxsw(uv, lo);
    pminsw(uv, hi);
    movdqa(t1, QOR_GLOBAL(wrap_select));
    pand(t0, t1);
    pandn(t1, uv);
    por(uv, t1, t0);
}

void GSDrawScanlineCodeGenerator::EmitTexelFetch(const Xmm& index) {
    for (int j = 0; j < 4; ++j) {
        if (m_sel.mmin) {
            // Each pixel reads its own level.
            mov(eax, ptr[rsp + kFetchLevel + 4 * j]);
            mov(rax, ptr[r13 + rax * 8]);
            pextrd(ebp, index, static_cast<u8>(j));
            if (m_sel.tlu) {
                movzx(eax, byte[rax + rbp]);
                mov(eax, ptr[r11 + rax * 4]);
            } else {
                mov(eax, ptr[rax + rbp * 4]);
            }
        } else {
            pextrd(eax, index, static_cast<u8>(j));
            if (m_sel.tlu) {
                movzx(eax, byte[r13 + rax]);
                mov(eax, ptr[r11 + rax * 4]);
            } else {
                mov(eax, ptr[r13 + rax * 4]);
            }
        }
        pinsrd(index, eax, static_cast<u8>(j));
    }
}

void GSDrawScanlineCodeGenerator::EmitSample(bool half_texel, const Address& lo, const Address& hi) {
    const int row_shift = static_cast<int>(m_sel.tw) + 3;
    if (m_sel.ltf && half_texel) {
        movdqa(xmm0, QOR_CONST(half_texel));
        psubd(xmm2, xmm0);
        psubd(xmm3, xmm0);
    }
    if (m_sel.ltf) {
        // 4-bit weights in both halves of each lane.
        pshuflw(xmm0, xmm2, 0xA0);
        pshufhw(xmm0, xmm0, 0xA0);
        psrlw(xmm0, 12);
        pshuflw(xmm1, xmm3, 0xA0);
        pshufhw(xmm1, xmm1, 0xA0);
        psrlw(xmm1, 12);
    }
    psrad(xmm2, 16);
    psrad(xmm3, 16);
    packssdw(xmm2, xmm3);
    if (!m_sel.ltf) {
        EmitWrap(xmm2, xmm4, xmm5, lo, hi);
        pxor(xmm7, xmm7);
        punpckhwd(xmm4, xmm2, xmm7);
        pslld(xmm4, row_shift);
        punpcklwd(xmm2, xmm7);
        paddd(xmm2, xmm4);
        EmitTexelFetch(xmm2);
        split16_2x8(xmm5, xmm6, xmm2);
        return;
    }
    paddw(xmm3, xmm2, QOR_CONST(w1));
    EmitWrap(xmm2, xmm4, xmm5, lo, hi);
    EmitWrap(xmm3, xmm4, xmm5, lo, hi);
    pxor(xmm7, xmm7);
    punpckhwd(xmm4, xmm2, xmm7); // v0
    pslld(xmm4, row_shift);
    punpcklwd(xmm2, xmm7); // u0
    punpckhwd(xmm5, xmm3, xmm7); // v1
    pslld(xmm5, row_shift);
    punpcklwd(xmm3, xmm7); // u1
    paddd(xmm6, xmm2, xmm4); // (u0, v0)
    paddd(xmm4, xmm3);       // (u1, v0)
    paddd(xmm2, xmm5);       // (u0, v1)
    paddd(xmm3, xmm5);       // (u1, v1)
    for (const Xmm& x : {xmm6, xmm4, xmm2, xmm3}) EmitTexelFetch(x);
    // Top row: a (xmm6) toward b (xmm4) by the u weight.
    split16_2x8(xmm6, xmm5, xmm6);
    split16_2x8(xmm4, xmm7, xmm4);
    auto lerp = [&](const Xmm& from, const Xmm& to, const Xmm& weight) {
        psubw(to, from);
        pmullw(to, weight);
        psraw(to, 4);
        paddw(to, from);
    };
    lerp(xmm6, xmm4, xmm0);
    lerp(xmm5, xmm7, xmm0);
    // Bottom row: c (xmm2) toward d (xmm3).
    split16_2x8(xmm2, xmm5, xmm2);
    split16_2x8(xmm3, xmm6, xmm3);
    lerp(xmm2, xmm3, xmm0);
    lerp(xmm5, xmm6, xmm0);
    // Top toward bottom by the v weight.
    lerp(xmm4, xmm3, xmm1);
    lerp(xmm7, xmm6, xmm1);
    movdqa(xmm5, xmm3);
}

// u and v in 16.16 into xmm2 and xmm3.
void GSDrawScanlineCodeGenerator::EmitTexelCoordinates() {
    if (m_sel.fst) {
        movdqa(xmm2, xmm10);
        movdqa(xmm3, xmm11);
    } else {
        divps(xmm2, xmm10, xmm12);
        cvttps2dq(xmm2, xmm2);
        divps(xmm3, xmm11, xmm12);
        cvttps2dq(xmm3, xmm3);
    }
}

void GSDrawScanlineCodeGenerator::EmitTextureStage() {
    if (!m_textured) return;
    if (m_sel.mmin) {
        EmitMipTextureStage();
        return;
    }
    EmitTexelCoordinates();
    EmitSample(!m_sel.fst, QOR_GLOBAL(wrap_min), QOR_GLOBAL(wrap_max));
}

// x (32-bit lanes, arithmetic) shifted right by each pixel's count at rsp + kCount.
void GSDrawScanlineCodeGenerator::EmitShiftByLevel(const Xmm& x) {
    if (hasAVX2) {
        vpsravd(x, x, ptr[rsp + kCount]);
        return;
    }
    movdqa(xmm4, x);
    for (int j = 0; j < 4; ++j) {
        movd(xmm1, ptr[rsp + kCount + 4 * j]);
        psrad(xmm0, xmm4, 0);
        psrad(xmm0, xmm1);
        pblendw(x, xmm0, static_cast<u8>(3 << (2 * j)));
    }
}

// The pixels' coordinates shifted to their levels (counts at rsp + kCount), sampled with the level bounds.
void GSDrawScanlineCodeGenerator::EmitSampleAtLevel() {
    movdqa(xmm2, ptr[rsp + kU]);
    EmitShiftByLevel(xmm2);
    movdqa(xmm3, ptr[rsp + kV]);
    movdqa(xmm5, xmm2);
    EmitShiftByLevel(xmm3);
    movdqa(xmm2, xmm5);
    EmitSample(true, ptr[rsp + kMin], ptr[rsp + kMax]);
}

void GSDrawScanlineCodeGenerator::EmitMipTextureStage() {
    EmitTexelCoordinates();
    movdqa(ptr[rsp + kU], xmm2);
    movdqa(ptr[rsp + kV], xmm3);
    pxor(xmm7, xmm7);
    if (m_sel.lcm) {
        movdqa(xmm0, QOR_GLOBAL(fixed_level));
        pshuflw(xmm1, QOR_GLOBAL(fixed_level_frac), 0xA0);
        pshufhw(xmm1, xmm1, 0xA0);
        movdqa(ptr[rsp + kFrac], xmm1);
        movdqa(xmm1, QOR_LOCAL(level_wrap_min));
        movdqa(ptr[rsp + kMin], xmm1);
        movdqa(xmm1, QOR_LOCAL(level_wrap_max));
        movdqa(ptr[rsp + kMax], xmm1);
    } else {
        // log2|q| from its exponent and a polynomial of its mantissa.
        if (m_sel.fst)
            pxor(xmm1, xmm1); // q is not interpolated with fst
        else
            movdqa(xmm1, xmm12);
        pslld(xmm2, xmm1, 1);
        psrld(xmm2, 24);
        psubd(xmm2, QOR_CONST(bias127));
        cvtdq2ps(xmm2, xmm2); // e
        pand(xmm1, QOR_CONST(mantissa));
        por(xmm1, QOR_CONST(one)); // m
        mulps(xmm3, xmm1, QOR_CONST(log2_coef[0]));
        addps(xmm3, QOR_CONST(log2_coef[1]));
        mulps(xmm3, xmm1);
        addps(xmm3, QOR_CONST(log2_coef[2]));
        subps(xmm1, QOR_CONST(one));
        mulps(xmm1, xmm3);
        addps(xmm1, xmm2);
        mulps(xmm1, QOR_GLOBAL(lod_scale));
        addps(xmm1, QOR_GLOBAL(lod_bias));
        maxps(xmm1, xmm7);
        minps(xmm1, QOR_GLOBAL(lod_max));
        cvtps2dq(xmm1, xmm1);
        if (m_sel.mmin == 1) {
            paddd(xmm1, QOR_CONST(half_texel));
        } else {
            pshuflw(xmm0, xmm1, 0xA0);
            pshufhw(xmm0, xmm0, 0xA0);
            movdqa(ptr[rsp + kFrac], xmm0);
        }
        psrad(xmm0, xmm1, 16);
        // Each pixel's wrap bounds: the draw's shifted right by its level.
        pshufd(xmm2, QOR_GLOBAL(wrap_quad), 0x00);
        pshuflw(xmm2, xmm2, 0x00);
        pshufhw(xmm2, xmm2, 0x55); // u min x 4, v min x 4
        pshufd(xmm3, QOR_GLOBAL(wrap_quad), 0x55);
        pshuflw(xmm3, xmm3, 0x00);
        pshufhw(xmm3, xmm3, 0x55); // u max x 4, v max x 4
        movdqa(xmm4, xmm2);
        movdqa(xmm5, xmm3);
        for (int j = 0; j < 4; ++j) {
            const u8 lanes = static_cast<u8>((1 << j) | (1 << (4 + j)));
            pextrd(eax, xmm0, static_cast<u8>(j));
            movd(xmm1, eax);
            psrlw(xmm6, xmm2, 0);
            psrlw(xmm6, xmm1);
            pblendw(xmm4, xmm6, lanes);
            psrlw(xmm6, xmm3, 0);
            psrlw(xmm6, xmm1);
            pblendw(xmm5, xmm6, lanes);
        }
        movdqa(ptr[rsp + kMin], xmm4);
        movdqa(ptr[rsp + kMax], xmm5);
    }
    // xmm0: the levels. Shift counts at least 0; fetched levels 0 to 6.
    pmaxsd(xmm0, xmm7);
    movdqa(ptr[rsp + kCount], xmm0);
    pminsd(xmm0, QOR_CONST(six));
    movdqa(ptr[rsp + kFetchLevel], xmm0);
    EmitSampleAtLevel();
    if (m_sel.mmin != 2) return;

    // The next level, blended in by the fraction.
    movdqa(ptr[rsp + kRb0], xmm5);
    movdqa(ptr[rsp + kGa0], xmm6);
    movdqa(xmm0, ptr[rsp + kCount]);
    paddd(xmm0, QOR_CONST(one_int));
    movdqa(ptr[rsp + kCount], xmm0);
    pminsd(xmm0, QOR_CONST(six));
    movdqa(ptr[rsp + kFetchLevel], xmm0);
    for (int slot : {kMin, kMax}) {
        movdqa(xmm0, ptr[rsp + slot]);
        psrlw(xmm0, 1);
        movdqa(ptr[rsp + slot], xmm0);
    }
    EmitSampleAtLevel();
    movdqa(xmm0, ptr[rsp + kFrac]);
    psrlw(xmm0, 1);
    for (const auto& [x, slot] : {std::pair{xmm5, kRb0}, std::pair{xmm6, kGa0}}) {
        movdqa(xmm1, ptr[rsp + slot]);
        psubw(x, xmm1);
        paddw(x, x);
        pmulhw(x, xmm0);
        paddw(x, xmm1);
    }
}
