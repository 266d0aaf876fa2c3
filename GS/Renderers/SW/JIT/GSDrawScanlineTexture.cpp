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
// The mipmapped stage's scratch slots.
enum Slot { kFetchLevel, kU, kV, kCount, kFrac, kMin, kMax, kRb0, kGa0 };
} // namespace

void GSDrawScanlineCodeGenerator::EmitWrap(const Xmm& uv, const Xmm& t0, const Xmm& t1, const Operand& lo,
                                           const Operand& hi) {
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
    WithDrawVector(QOR_GLOBAL(wrap_select), t1, [&](const Operand& m) { movdqa(t1, m); });
    pand(t0, t1);
    pandn(t1, uv);
    por(uv, t1, t0);
}

void GSDrawScanlineCodeGenerator::EmitFetchLane(const Xmm& h, int j, int pixel) {
    // With mipmapping each pixel reads its own level.
    const Reg64 base = m_sel.mmin ? rax : r13, index = m_sel.mmin ? rbp : rax;
    if (m_sel.mmin) {
        mov(eax, ptr[rsp + Scratch(kFetchLevel) + 4 * pixel]);
        mov(rax, ptr[r13 + rax * 8]);
    }
    pextrd(Reg32(index.getIdx()), h, static_cast<u8>(j));
    if (m_sel.tlu) {
        movzx(eax, byte[base + index]);
        mov(eax, ptr[r11 + rax * 4]);
    } else {
        mov(eax, ptr[base + index * 4]);
    }
    pinsrd(h, eax, static_cast<u8>(j));
}

void GSDrawScanlineCodeGenerator::EmitQuadIndices(const Xmm& h) {
    // Two 64-bit extracts give the four indices (rbx, rdx and rbp are free until the frame stages).
    movq(rax, h);
    pextrq(rbx, h, 1);
    mov(edx, eax);
    shr(rax, 32);
    mov(ebp, ebx);
    shr(rbx, 32);
}

void GSDrawScanlineCodeGenerator::EmitQuadFetch(const Xmm& h, const Reg64& texels) {
    // Each load merges straight into its lane: fewer steps on the routine's longest chain.
    EmitQuadIndices(h);
    const Reg64 at[4] = {rdx, rax, rbp, rbx};
    if (m_sel.tlu)
        for (const Reg64& r : at) movzx(Reg32(r.getIdx()), byte[texels + r]);
    const Reg64& table = m_sel.tlu ? r11 : texels;
    movd(h, ptr[table + at[0] * 4]);
    for (int j = 1; j < 4; ++j) pinsrd(h, ptr[table + at[j] * 4], static_cast<u8>(j));
}

void GSDrawScanlineCodeGenerator::EmitTexelFetch(const Xmm& index) {
    if (!m_eight) {
        if (!m_sel.mmin)
            EmitQuadFetch(index, r13);
        else
            for (int j = 0; j < 4; ++j) EmitFetchLane(index, j, j);
        return;
    }
    // Eight lanes, half by half (scalar loads beat a gather here); vector 7 is free while the sampler
    // fetches and keeps the upper half, which the 128-bit writes clear.
    const Ymm y(index.getIdx());
    const Xmm low(index.getIdx());
    vextracti128(xmm7, y, 1);
    if (!m_sel.mmin || (m_sel.lcm && !m_sel.tlu)) {
        // One base for every pixel (a fixed level's, in r11 where no palette is read).
        if (m_sel.mmin) {
            mov(eax, ptr[rsp + Scratch(kFetchLevel)]);
            mov(r11, ptr[r13 + rax * 8]);
        }
        const Reg64& texels = m_sel.mmin ? r11 : r13;
        EmitQuadFetch(low, texels);
        EmitQuadFetch(xmm7, texels);
    } else {
        for (int j = 0; j < 4; ++j) EmitFetchLane(low, j, j);
        for (int j = 0; j < 4; ++j) EmitFetchLane(xmm7, j, 4 + j);
    }
    vinserti128(y, y, xmm7, 1);
}

void GSDrawScanlineCodeGenerator::EmitPairRow(const Ymm& index, const Ymm& a, const Ymm& b) {
    const Xmm low(index.getIdx()), xa(a.getIdx()), xb(b.getIdx());
    auto pairs = [&](const Xmm& first, const Xmm& second) {
        vmovq(first, ptr[r13 + rdx * 4]);
        vmovhps(first, first, ptr[r13 + rax * 4]);
        vmovq(second, ptr[r13 + rbp * 4]);
        vmovhps(second, second, ptr[r13 + rbx * 4]);
    };
    vextracti128(xmm7, index, 1);
    EmitQuadIndices(low);
    pairs(xa, xb); // pixels 0, 1 and 2, 3
    EmitQuadIndices(xmm7);
    pairs(xmm7, low); // pixels 4, 5 and 6, 7
    // Lanes of 128 bits: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, each a pair of texels; the even and odd
    // texels of the two in pixel order.
    vinserti128(a, a, xmm7, 1);
    vinserti128(b, b, low, 1);
    vshufps(index, a, b, 0x88);
    vshufps(a, a, b, 0xDD);
}

void GSDrawScanlineCodeGenerator::EmitSample(bool half_texel, const Address& lo, const Address& hi,
                                             bool draw_bounds) {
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
    // The draw's bounds in eight lanes: vectors 6 and 7 are free until the wrap is done.
    const bool broadcast = m_eight && draw_bounds;
    if (broadcast) {
        vbroadcasti128(ymm6, lo);
        vbroadcasti128(ymm7, hi);
    }
    const Operand& wrap_lo = broadcast ? static_cast<const Operand&>(x6) : lo;
    const Operand& wrap_hi = broadcast ? static_cast<const Operand&>(x7) : hi;
    if (!m_sel.ltf) {
        EmitWrap(x2, x4, x5, wrap_lo, wrap_hi);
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
    EmitWrap(x2, x4, x5, wrap_lo, wrap_hi);
    EmitWrap(x3, x4, x5, wrap_lo, wrap_hi);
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
    if (m_eight && !m_sel.mmin && !m_sel.tlu) {
        // Where every pixel's second column is the texel after its first (no wrap between them), one
        // 64-bit read takes both.
        Label apart, fetched;
        vpcmpeqd(ymm5, ymm5, ymm5);
        vpsubd(ymm7, ymm6, ymm4);
        vpcmpeqd(ymm7, ymm7, ymm5);
        vmovmskps(eax, ymm7);
        cmp(eax, 0xFF);
        jne(apart, T_NEAR);
        EmitPairRow(ymm6, ymm4, ymm5);
        EmitPairRow(ymm2, ymm3, ymm5);
        jmp(fetched, T_NEAR);
        L(apart);
        for (const Xmm& x : {x6, x4, x2, x3}) EmitTexelFetch(x);
        L(fetched);
    } else {
        for (const Xmm& x : {x6, x4, x2, x3}) EmitTexelFetch(x);
    }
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
    EmitSample(!m_sel.fst, QOR_GLOBAL(wrap_min), QOR_GLOBAL(wrap_max), true);
}

// x (32-bit lanes, arithmetic) shifted right by each pixel's count at rsp + kCount.
void GSDrawScanlineCodeGenerator::EmitShiftByLevel(const Xmm& x) {
    if (hasAVX2) {
        vpsravd(x, x, ptr[rsp + Scratch(kCount)]);
        return;
    }
    movdqa(x4, x);
    for (int j = 0; j < 4; ++j) {
        movd(x1, ptr[rsp + Scratch(kCount) + 4 * j]);
        psrad(x0, x4, 0);
        psrad(x0, x1);
        pblendw(x, x0, static_cast<u8>(3 << (2 * j)));
    }
}

// The pixels' coordinates shifted to their levels (counts at rsp + kCount), sampled with the level bounds.
void GSDrawScanlineCodeGenerator::EmitSampleAtLevel() {
    movdqa(x2, ptr[rsp + Scratch(kU)]);
    EmitShiftByLevel(x2);
    movdqa(x3, ptr[rsp + Scratch(kV)]);
    movdqa(x5, x2);
    EmitShiftByLevel(x3);
    movdqa(x2, x5);
    EmitSample(true, ptr[rsp + Scratch(kMin)], ptr[rsp + Scratch(kMax)], false);
}

void GSDrawScanlineCodeGenerator::EmitMipTextureStage() {
    EmitTexelCoordinates();
    const auto slot = [&](int i) { return ptr[rsp + Scratch(i)]; };
    movdqa(slot(kU), x2);
    movdqa(slot(kV), x3);
    pxor(x7, x7);
    if (m_sel.lcm) {
        WithDrawVector(QOR_GLOBAL(fixed_level), x0, [&](const Operand& m) { movdqa(x0, m); });
        WithDrawVector(QOR_GLOBAL(fixed_level_frac), x1, [&](const Operand& m) { pshuflw(x1, m, 0xA0); });
        pshufhw(x1, x1, 0xA0);
        movdqa(slot(kFrac), x1);
        WithDrawVector(QOR_LOCAL(level_wrap_min), x1, [&](const Operand& m) { movdqa(x1, m); });
        movdqa(slot(kMin), x1);
        WithDrawVector(QOR_LOCAL(level_wrap_max), x1, [&](const Operand& m) { movdqa(x1, m); });
        movdqa(slot(kMax), x1);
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
        WithDrawVector(QOR_GLOBAL(lod_scale), x0, [&](const Operand& m) { mulps(x1, m); });
        WithDrawVector(QOR_GLOBAL(lod_bias), x0, [&](const Operand& m) { addps(x1, m); });
        // The maximum first, as the portable routine (MXL 0 with trilinear sampling gives -1).
        WithDrawVector(QOR_GLOBAL(lod_max), x0, [&](const Operand& m) { minps(x1, m); });
        maxps(x1, x7);
        cvtps2dq(x1, x1);
        if (m_sel.mmin == 1) {
            paddd(x1, QOR_CONST(half_texel));
        } else {
            pshuflw(x0, x1, 0xA0);
            pshufhw(x0, x0, 0xA0);
            movdqa(slot(kFrac), x0);
        }
        psrad(x0, x1, 16);
        // Each pixel's wrap bounds: the draw's shifted right by its level.
        WithDrawVector(QOR_GLOBAL(wrap_quad), x2, [&](const Operand& m) { pshufd(x2, m, 0x00); });
        pshuflw(x2, x2, 0x00);
        pshufhw(x2, x2, 0x55); // u min x 4, v min x 4
        WithDrawVector(QOR_GLOBAL(wrap_quad), x3, [&](const Operand& m) { pshufd(x3, m, 0x55); });
        pshuflw(x3, x3, 0x00);
        pshufhw(x3, x3, 0x55); // u max x 4, v max x 4
        EmitLevelBounds();
        movdqa(slot(kMin), x4);
        movdqa(slot(kMax), x5);
    }
    // x0: the levels. Shift counts at least 0; fetched levels 0 to 6.
    pmaxsd(x0, x7);
    movdqa(slot(kCount), x0);
    pminsd(x0, QOR_CONST(six));
    movdqa(slot(kFetchLevel), x0);
    EmitSampleAtLevel();
    if (m_sel.mmin != 2) return;

    // The next level, blended in by the fraction.
    movdqa(slot(kRb0), x5);
    movdqa(slot(kGa0), x6);
    movdqa(x0, slot(kCount));
    paddd(x0, QOR_CONST(one_int));
    movdqa(slot(kCount), x0);
    pminsd(x0, QOR_CONST(six));
    movdqa(slot(kFetchLevel), x0);
    for (int i : {kMin, kMax}) {
        movdqa(x0, slot(i));
        psrlw(x0, 1);
        movdqa(slot(i), x0);
    }
    EmitSampleAtLevel();
    movdqa(x0, slot(kFrac));
    psrlw(x0, 1);
    for (const auto& [x, i] : {std::pair{x5, kRb0}, std::pair{x6, kGa0}}) {
        movdqa(x1, slot(i));
        psubw(x, x1);
        paddw(x, x);
        pmulhw(x, x0);
        paddw(x, x1);
    }
}

void GSDrawScanlineCodeGenerator::EmitLevelBounds() {
    if (m_eight) {
        // Each pixel's u and v bounds widened to 32 bits, shifted by its level in one go, packed back.
        for (const auto& [from, to] : {std::pair{x2, x4}, std::pair{x3, x5}}) {
            punpcklwd(x6, from, x7);
            vpsrlvd(x6, x6, x0);
            punpckhwd(to, from, x7);
            vpsrlvd(to, to, x0);
            vpackusdw(to, x6, to);
        }
        return;
    }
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
}
