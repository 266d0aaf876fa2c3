#include "GS/Renderers/SW/JIT/GSSetupPrimCodeGenerator.h"

#include "GS/Renderers/SW/Data/GSScanlineDrawParams.h"
#include "GS/Renderers/SW/JIT/GSScanlineConstants.h"

#include <cstddef>

using namespace Xbyak;
using namespace Xbyak::util;

namespace {
// System V arguments: vertices rdi, indices rsi, gradient rdx, local rcx.
constexpr size_t kGradZ = offsetof(GSVertexSW, z);
constexpr size_t kGradT = offsetof(GSVertexSW, t);
constexpr size_t kGradC = offsetof(GSVertexSW, c);
constexpr size_t kSkip = offsetof(GSScanlineLocalData, skip_offsets);
constexpr size_t kSkipSize = sizeof(GSScanlineLocalData::SkipOffsets);
constexpr size_t kStep = offsetof(GSScanlineLocalData, group_step);
using Skip = GSScanlineLocalData::SkipOffsets;
using Step = GSScanlineLocalData::GroupStep;
} // namespace

GSSetupPrimCodeGenerator::GSSetupPrimCodeGenerator(u64 selector, void* code, size_t max_size,
                                                   const GSProcessorFeatures& features)
    : GSNewCodeGenerator(max_size, code, features), m_sel(GSScanlineKey::From(selector)),
      m_skips(m_sel.notest ? 1 : 4) {
    const bool fb = m_sel.fb() != 0;
    m_en.z = m_sel.zb() != 0;
    m_en.f = fb && m_sel.fge;
    m_en.t = fb && m_sel.tfx != 4;
    m_en.c = fb && !(m_sel.tfx == 1 && m_sel.tcc);
}

void GSSetupPrimCodeGenerator::Generate() {
    // rax: the constant table; xmm3 four, xmm4 + k the lane offsets of skip k.
    const bool sprite = m_sel.prim == 3;
    if (m_en.t || ((m_en.z || m_en.f) && !sprite) || (m_en.c && m_sel.iip)) {
        mov(rax, reinterpret_cast<size_t>(&g_scanline_constants));
        movaps(xmm3, ptr[rax + offsetof(GSScanlineConstants, four)]);
        for (int k = 0; k < m_skips; ++k)
            movaps(Xmm(4 + k), ptr[rax + offsetof(GSScanlineConstants, lane_offset) + 16 * k]);
    }
    EmitSetupDepthFog();
    EmitSetupTexture();
    EmitSetupColor();
    ret();
}

void GSSetupPrimCodeGenerator::EmitFogPairs(const Xmm& d, const Xmm& v, const Operand& factor) {
    mulps(d, v, factor);
    cvttps2dq(d, d);
    pshuflw(d, d, 0xA0);
    pshufhw(d, d, 0xA0);
}

void GSSetupPrimCodeGenerator::EmitSetupDepthFog() {
    if (!m_en.z && !m_en.f) return;
    if (m_sel.prim == 3) {
        // The sprite's constants come from its second vertex.
        movzx(r10d, word[rsi + 2]);
        shl(r10, 6);
        add(r10, rdi);
        if (m_en.f) {
            cvttps2dq(xmm0, ptr[r10]);
            pshufhw(xmm0, xmm0, 0xAA);
            pshufd(xmm0, xmm0, 0xAA);
            movdqa(ptr[rcx + offsetof(GSScanlineLocalData, sprite_f)], xmm0);
        }
        if (m_en.z) {
            movd(xmm0, ptr[r10 + kGradT + 12]);
            pshufd(xmm0, xmm0, 0);
            movdqa(ptr[rcx + offsetof(GSScanlineLocalData, sprite_z)], xmm0);
        }
        return;
    }
    if (m_en.f) {
        movss(xmm0, ptr[rdx + kGradT + 12]);
        shufps(xmm0, xmm0, 0);
        EmitFogPairs(xmm1, xmm0, xmm3);
        movdqa(ptr[rcx + kStep + offsetof(Step, f)], xmm1);
        for (int k = 0; k < m_skips; ++k) {
            EmitFogPairs(xmm1, xmm0, Xmm(4 + k));
            movdqa(ptr[rcx + kSkip + k * kSkipSize + offsetof(Skip, f)], xmm1);
        }
    }
    if (m_en.z) {
        movddup(xmm0, ptr[rdx + kGradZ]);
        mulpd(xmm1, xmm0, ptr[rax + offsetof(GSScanlineConstants, four_pd)]);
        movaps(ptr[rcx + kStep + offsetof(Step, z)], xmm1);
        cvtpd2ps(xmm0, xmm0);
        shufps(xmm0, xmm0, 0);
        for (int k = 0; k < m_skips; ++k) {
            mulps(xmm1, xmm0, Xmm(4 + k));
            movaps(ptr[rcx + kSkip + k * kSkipSize + offsetof(Skip, z)], xmm1);
        }
    }
}

void GSSetupPrimCodeGenerator::EmitSetupTexture() {
    if (!m_en.t) return;
    movaps(xmm0, ptr[rdx + kGradT]);
    mulps(xmm1, xmm0, xmm3);
    if (m_sel.fst) cvttps2dq(xmm1, xmm1);
    movaps(ptr[rcx + kStep + offsetof(Step, stq)], xmm1);
    const size_t fields[3] = {offsetof(Skip, s), offsetof(Skip, t), offsetof(Skip, q)};
    const int components = m_sel.fst ? 2 : 3;
    for (int j = 0; j < components; ++j) {
        pshufd(xmm2, xmm0, static_cast<u8>(j * 0x55));
        for (int k = 0; k < m_skips; ++k) {
            mulps(xmm1, xmm2, Xmm(4 + k));
            if (m_sel.fst) cvttps2dq(xmm1, xmm1);
            movaps(ptr[rcx + kSkip + k * kSkipSize + fields[j]], xmm1);
        }
    }
}

void GSSetupPrimCodeGenerator::EmitSetupColor() {
    if (!m_en.c) return;
    if (m_sel.iip) {
        movaps(xmm0, ptr[rdx + kGradC]);
        movdqa(xmm2, ptr[rax + offsetof(GSScanlineConstants, low16)]);
        // (r, b, g, a) x 4 as 16-bit pairs: lane 0 (r, b), lane 1 (g, a), repeated.
        mulps(xmm1, xmm0, xmm3);
        cvttps2dq(xmm1, xmm1);
        pshufd(xmm1, xmm1, 0xD8);
        pand(xmm1, xmm2);
        packusdw(xmm1, xmm1);
        movdqa(ptr[rcx + kStep + offsetof(Step, c)], xmm1);
        // Per skip: the low channel masked to 16 bits, the high one shifted above it.
        const size_t fields[2] = {offsetof(Skip, rb), offsetof(Skip, ga)};
        const u8 lo[2] = {0x00, 0x55}, hi[2] = {0xAA, 0xFF};
        for (int p = 0; p < 2; ++p) {
            pshufd(xmm8, xmm0, lo[p]);
            pshufd(xmm9, xmm0, hi[p]);
            for (int k = 0; k < m_skips; ++k) {
                mulps(xmm1, xmm8, Xmm(4 + k));
                cvttps2dq(xmm1, xmm1);
                pand(xmm1, xmm2);
                mulps(xmm10, xmm9, Xmm(4 + k));
                cvttps2dq(xmm10, xmm10);
                pslld(xmm10, 16);
                por(xmm1, xmm10);
                movdqa(ptr[rcx + kSkip + k * kSkipSize + fields[p]], xmm1);
            }
        }
        return;
    }
    static constexpr int kProvoking[4] = {0, 1, 2, 1};
    movzx(r10d, word[rsi + 2 * kProvoking[m_sel.prim]]);
    shl(r10, 6);
    add(r10, rdi);
    cvttps2dq(xmm0, ptr[r10 + kGradC]);
    pshufd(xmm0, xmm0, 0xD8);
    pcmpeqd(xmm1, xmm1);
    psrld(xmm1, 16);
    pand(xmm0, xmm1);
    if (m_sel.tfx == 4) psrld(xmm0, 7);
    packusdw(xmm0, xmm0);
    pshufd(xmm1, xmm0, 0x00);
    movdqa(ptr[rcx + offsetof(GSScanlineLocalData, flat_rb)], xmm1);
    pshufd(xmm1, xmm0, 0x55);
    movdqa(ptr[rcx + offsetof(GSScanlineLocalData, flat_ga)], xmm1);
}
