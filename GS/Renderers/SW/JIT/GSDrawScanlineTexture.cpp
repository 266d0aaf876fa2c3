// The single-level texture stage: coordinates to texels, wrapped or clamped per axis, fetched and,
// with bilinear filtering, blended; the texture colour lands in the working colour (xmm5, xmm6).
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"

#include "GS/Renderers/SW/JIT/GSDrawScanlineOffsets.h"

using namespace Xbyak;
using namespace Xbyak::util;
using namespace gs_jit;

void GSDrawScanlineCodeGenerator::EmitWrap(const Xmm& uv, const Xmm& t0, const Xmm& t1) {
    const bool repeat_u = m_sel.wms == 0 || m_sel.wms == 3;
    const bool repeat_v = m_sel.wmt == 0 || m_sel.wmt == 3;
    if (repeat_u && repeat_v) {
        pand(uv, QOR_GLOBAL(wrap_min));
        por(uv, QOR_GLOBAL(wrap_max));
        return;
    }
    if (!repeat_u && !repeat_v) {
        pmaxsw(uv, QOR_GLOBAL(wrap_min));
        pminsw(uv, QOR_GLOBAL(wrap_max));
        return;
    }
    // One axis repeats, the other clamps: both results, chosen per axis by the draw's select mask.
    pand(t0, uv, QOR_GLOBAL(wrap_min));
    por(t0, QOR_GLOBAL(wrap_max));
    pmaxsw(uv, QOR_GLOBAL(wrap_min));
    pminsw(uv, QOR_GLOBAL(wrap_max));
    movdqa(t1, QOR_GLOBAL(wrap_select));
    pand(t0, t1);
    pandn(t1, uv);
    por(uv, t1, t0);
}

void GSDrawScanlineCodeGenerator::EmitTexelFetch(const Xmm& index) {
    for (int j = 0; j < 4; ++j) {
        pextrd(eax, index, static_cast<u8>(j));
        if (m_sel.tlu) {
            movzx(eax, byte[r13 + rax]);
            mov(eax, ptr[r11 + rax * 4]);
        } else {
            mov(eax, ptr[r13 + rax * 4]);
        }
        pinsrd(index, eax, static_cast<u8>(j));
    }
}

void GSDrawScanlineCodeGenerator::EmitTextureStage() {
    if (!m_textured) return;
    const int row_shift = static_cast<int>(m_sel.tw) + 3;
    // xmm2, xmm3: u and v in 16.16.
    if (m_sel.fst) {
        movdqa(xmm2, xmm10);
        movdqa(xmm3, xmm11);
    } else {
        divps(xmm2, xmm10, xmm12);
        cvttps2dq(xmm2, xmm2);
        divps(xmm3, xmm11, xmm12);
        cvttps2dq(xmm3, xmm3);
        if (m_sel.ltf) {
            movdqa(xmm0, QOR_CONST(half_texel));
            psubd(xmm2, xmm0);
            psubd(xmm3, xmm0);
        }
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
        EmitWrap(xmm2, xmm4, xmm5);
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
    EmitWrap(xmm2, xmm4, xmm5);
    EmitWrap(xmm3, xmm4, xmm5);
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
