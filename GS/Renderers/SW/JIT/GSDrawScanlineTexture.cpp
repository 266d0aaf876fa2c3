// The texture stages: coordinates to texels, wrapped or clamped per axis, fetched and, with bilinear
// filtering, blended; with mipmapping each pixel's level of detail picks its level, and with trilinear
// filtering the next level is read and blended in. The texture colour lands in the working colour
// (x5, x6).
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
    if (!m_sel.mmin && !m_eight) {
        // Two 64-bit extracts give the four indices (rbx and rdx are free until the frame stages), and
        // each load merges straight into its lane: fewer steps on the routine's longest chain.
        movq(rax, index);
        pextrq(rbx, index, 1);
        mov(edx, eax);
        shr(rax, 32);
        mov(ebp, ebx);
        shr(rbx, 32);
        const Reg64 at[4] = {rdx, rax, rbp, rbx};
        if (m_sel.tlu)
            for (const Reg64& r : at) movzx(Reg32(r.getIdx()), byte[r13 + r]);
        const Reg64& table = m_sel.tlu ? r11 : r13;
        movd(index, ptr[table + at[0] * 4]);
        for (int j = 1; j < 4; ++j) pinsrd(index, ptr[table + at[j] * 4], static_cast<u8>(j));
        return;
    }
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
        movdqa(x0, QOR_CONST(half_texel));
        psubd(x2, x0);
        psubd(x3, x0);
    }
    if (m_sel.ltf) {
        // 4-bit weights in both halves of each lane.
        pshuflw(x0, x2, 0xA0);
        pshufhw(x0, x0, 0xA0);
        psrlw(x0, 12);
        pshuflw(x1, x3, 0xA0);
        pshufhw(x1, x1, 0xA0);
        psrlw(x1, 12);
    }
    psrad(x2, 16);
    psrad(x3, 16);
    packssdw(x2, x3);
    if (!m_sel.ltf) {
        EmitWrap(x2, x4, x5, lo, hi);
        pxor(x7, x7);
        punpckhwd(x4, x2, x7);
        pslld(x4, row_shift);
        punpcklwd(x2, x7);
        paddd(x2, x4);
        EmitTexelFetch(x2);
        split16_2x8(x5, x6, x2);
        return;
    }
    paddw(x3, x2, QOR_CONST(w1));
    EmitWrap(x2, x4, x5, lo, hi);
    EmitWrap(x3, x4, x5, lo, hi);
    pxor(x7, x7);
    punpckhwd(x4, x2, x7); // v0
    pslld(x4, row_shift);
    punpcklwd(x2, x7); // u0
    punpckhwd(x5, x3, x7); // v1
    pslld(x5, row_shift);
    punpcklwd(x3, x7); // u1
    paddd(x6, x2, x4); // (u0, v0)
    paddd(x4, x3);       // (u1, v0)
    paddd(x2, x5);       // (u0, v1)
    paddd(x3, x5);       // (u1, v1)
    for (const Xmm& x : {x6, x4, x2, x3}) EmitTexelFetch(x);
    // Top row: a (x6) toward b (x4) by the u weight.
    split16_2x8(x6, x5, x6);
    split16_2x8(x4, x7, x4);
    auto lerp = [&](const Xmm& from, const Xmm& to, const Xmm& weight) {
        psubw(to, from);
        pmullw(to, weight);
        psraw(to, 4);
        paddw(to, from);
    };
    lerp(x6, x4, x0);
    lerp(x5, x7, x0);
    // Bottom row: c (x2) toward d (x3).
    split16_2x8(x2, x5, x2);
    split16_2x8(x3, x6, x3);
    lerp(x2, x3, x0);
    lerp(x5, x6, x0);
    // Top toward bottom by the v weight.
    lerp(x4, x3, x1);
    lerp(x7, x6, x1);
    movdqa(x5, x3);
}

// u and v in 16.16 into x2 and x3.
void GSDrawScanlineCodeGenerator::EmitTexelCoordinates() {
    if (m_sel.fst) {
        movdqa(x2, x10);
        movdqa(x3, x11);
    } else {
        divps(x2, x10, x12);
        cvttps2dq(x2, x2);
        divps(x3, x11, x12);
        cvttps2dq(x3, x3);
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
    movdqa(x4, x);
    for (int j = 0; j < 4; ++j) {
        movd(x1, ptr[rsp + kCount + 4 * j]);
        psrad(x0, x4, 0);
        psrad(x0, x1);
        pblendw(x, x0, static_cast<u8>(3 << (2 * j)));
    }
}

// The pixels' coordinates shifted to their levels (counts at rsp + kCount), sampled with the level bounds.
void GSDrawScanlineCodeGenerator::EmitSampleAtLevel() {
    movdqa(x2, ptr[rsp + kU]);
    EmitShiftByLevel(x2);
    movdqa(x3, ptr[rsp + kV]);
    movdqa(x5, x2);
    EmitShiftByLevel(x3);
    movdqa(x2, x5);
    EmitSample(true, ptr[rsp + kMin], ptr[rsp + kMax]);
}

void GSDrawScanlineCodeGenerator::EmitMipTextureStage() {
    EmitTexelCoordinates();
    movdqa(ptr[rsp + kU], x2);
    movdqa(ptr[rsp + kV], x3);
    pxor(x7, x7);
    if (m_sel.lcm) {
        movdqa(x0, QOR_GLOBAL(fixed_level));
        pshuflw(x1, QOR_GLOBAL(fixed_level_frac), 0xA0);
        pshufhw(x1, x1, 0xA0);
        movdqa(ptr[rsp + kFrac], x1);
        movdqa(x1, QOR_LOCAL(level_wrap_min));
        movdqa(ptr[rsp + kMin], x1);
        movdqa(x1, QOR_LOCAL(level_wrap_max));
        movdqa(ptr[rsp + kMax], x1);
    } else {
        // log2|q| from its exponent and a polynomial of its mantissa.
        if (m_sel.fst)
            pxor(x1, x1); // q is not interpolated with fst
        else
            movdqa(x1, x12);
        pslld(x2, x1, 1);
        psrld(x2, 24);
        psubd(x2, QOR_CONST(bias127));
        cvtdq2ps(x2, x2); // e
        pand(x1, QOR_CONST(mantissa));
        por(x1, QOR_CONST(one)); // m
        mulps(x3, x1, QOR_CONST(log2_coef[0]));
        addps(x3, QOR_CONST(log2_coef[1]));
        mulps(x3, x1);
        addps(x3, QOR_CONST(log2_coef[2]));
        subps(x1, QOR_CONST(one));
        mulps(x1, x3);
        addps(x1, x2);
        mulps(x1, QOR_GLOBAL(lod_scale));
        addps(x1, QOR_GLOBAL(lod_bias));
        // The maximum first, as the portable routine (MXL 0 with trilinear sampling gives -1).
        minps(x1, QOR_GLOBAL(lod_max));
        maxps(x1, x7);
        cvtps2dq(x1, x1);
        if (m_sel.mmin == 1) {
            paddd(x1, QOR_CONST(half_texel));
        } else {
            pshuflw(x0, x1, 0xA0);
            pshufhw(x0, x0, 0xA0);
            movdqa(ptr[rsp + kFrac], x0);
        }
        psrad(x0, x1, 16);
        // Each pixel's wrap bounds: the draw's shifted right by its level.
        pshufd(x2, QOR_GLOBAL(wrap_quad), 0x00);
        pshuflw(x2, x2, 0x00);
        pshufhw(x2, x2, 0x55); // u min x 4, v min x 4
        pshufd(x3, QOR_GLOBAL(wrap_quad), 0x55);
        pshuflw(x3, x3, 0x00);
        pshufhw(x3, x3, 0x55); // u max x 4, v max x 4
        movdqa(x4, x2);
        movdqa(x5, x3);
        for (int j = 0; j < 4; ++j) {
            const u8 lanes = static_cast<u8>((1 << j) | (1 << (4 + j)));
            pextrd(eax, x0, static_cast<u8>(j));
            movd(x1, eax);
            psrlw(x6, x2, 0);
            psrlw(x6, x1);
            pblendw(x4, x6, lanes);
            psrlw(x6, x3, 0);
            psrlw(x6, x1);
            pblendw(x5, x6, lanes);
        }
        movdqa(ptr[rsp + kMin], x4);
        movdqa(ptr[rsp + kMax], x5);
    }
    // x0: the levels. Shift counts at least 0; fetched levels 0 to 6.
    pmaxsd(x0, x7);
    movdqa(ptr[rsp + kCount], x0);
    pminsd(x0, QOR_CONST(six));
    movdqa(ptr[rsp + kFetchLevel], x0);
    EmitSampleAtLevel();
    if (m_sel.mmin != 2) return;

    // The next level, blended in by the fraction.
    movdqa(ptr[rsp + kRb0], x5);
    movdqa(ptr[rsp + kGa0], x6);
    movdqa(x0, ptr[rsp + kCount]);
    paddd(x0, QOR_CONST(one_int));
    movdqa(ptr[rsp + kCount], x0);
    pminsd(x0, QOR_CONST(six));
    movdqa(ptr[rsp + kFetchLevel], x0);
    for (int slot : {kMin, kMax}) {
        movdqa(x0, ptr[rsp + slot]);
        psrlw(x0, 1);
        movdqa(ptr[rsp + slot], x0);
    }
    EmitSampleAtLevel();
    movdqa(x0, ptr[rsp + kFrac]);
    psrlw(x0, 1);
    for (const auto& [x, slot] : {std::pair{x5, kRb0}, std::pair{x6, kGa0}}) {
        movdqa(x1, ptr[rsp + slot]);
        psubw(x, x1);
        paddw(x, x);
        pmulhw(x, x0);
        paddw(x, x1);
    }
}
