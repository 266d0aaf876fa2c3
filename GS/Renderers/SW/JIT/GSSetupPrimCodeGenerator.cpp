/*
 * Emits, with Xbyak, a routine that turns a primitive's gradient or flat vertex values into the
 * lane offsets, group steps and constants of the local data at rcx. The constructor picks from the
 * selector which of depth, fog, texture and colour are set up; Generate loads the shared constants
 * and runs the three emitters in turn. These rely on rax, vector 3 and, in the 4-pixel form, xmm4
 * to xmm7 keeping their values throughout, and use the other low vectors as scratch. Both widths
 * pass through the same code, with small helpers choosing register size and field address.
 */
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
// Skip record k starts at kSkip + k * kSkipSize, and the offset of a field within the record is
// added to that. The sums end up as displacements in the emitted instructions.
constexpr size_t kSkip = offsetof(GSScanlineLocalData, skip_offsets);
constexpr size_t kSkipSize = sizeof(GSScanlineLocalData::SkipOffsets);
constexpr size_t kStep = offsetof(GSScanlineLocalData, group_step);
constexpr size_t kSkip8 = offsetof(GSScanlineLocalData, wide.skip_offsets);
constexpr size_t kSkip8Size = sizeof(GSScanlineLocalData::Wide::SkipOffsets);
constexpr size_t kStep8 = offsetof(GSScanlineLocalData, wide.group_step);
using Skip = GSScanlineLocalData::SkipOffsets;
using Step = GSScanlineLocalData::GroupStep;
using Skip8 = GSScanlineLocalData::Wide::SkipOffsets;
using Step8 = GSScanlineLocalData::Wide::GroupStep;
} // namespace

// In the 4-pixel form notest leaves a single skip record to fill, so records 1 to 3 stay
// unwritten.
GSSetupPrimCodeGenerator::GSSetupPrimCodeGenerator(u64 selector, void* code, size_t max_size,
                                                   const GSProcessorFeatures& features, bool eight_pixels)
    : GSNewCodeGenerator(max_size, code, features), m_sel(GSScanlineKey::From(selector)), m_eight(eight_pixels),
      m_skips(eight_pixels ? 8 : (m_sel.notest ? 1 : 4)) {
    const bool fb = m_sel.fb() != 0;
    m_en.z = m_sel.zb() != 0;
    m_en.f = fb && m_sel.fge;
    m_en.t = fb && m_sel.tfx != 4;
    // tfx 1 with tcc takes all four channels from the texture, so no vertex colour is set up for
    // it.
    m_en.c = fb && !(m_sel.tfx == 1 && m_sel.tcc);
}

// Returning a Ymm through its base type Xmm keeps the 256-bit width, since Xbyak stores the
// register kind in the operand itself.
Xbyak::Xmm GSSetupPrimCodeGenerator::V(int i) const { return m_eight ? Ymm(i) : Xmm(i); }

// The 4-pixel form relies on Generate having loaded the offsets of skip k into xmm4 + k. The
// 8-pixel form reads rows of 32 bytes through rax, so rax must still point at the table.
void GSSetupPrimCodeGenerator::MulLaneOffsets(const Xmm& d, const Xmm& v, int k) {
    if (m_eight)
        mulps(d, v, ptr[rax + offsetof(GSScanlineConstants, lane_offset8) + 32 * k]);
    else
        mulps(d, v, Xmm(4 + k));
}

Xbyak::Address GSSetupPrimCodeGenerator::SkipField(int k, size_t field4, size_t field8) {
    return m_eight ? ptr[rcx + kSkip8 + k * kSkip8Size + field8] : ptr[rcx + kSkip + k * kSkipSize + field4];
}

Xbyak::Address GSSetupPrimCodeGenerator::LocalField(size_t field4, size_t field8) {
    return ptr[rcx + (m_eight ? field8 : field4)];
}

// Lets the per-primitive constants be built with 128-bit steps in both forms; the finished lanes
// are copied up just before the store.
void GSSetupPrimCodeGenerator::Widen(int v) {
    if (m_eight) vinserti128(Ymm(v), Ymm(v), Xmm(v), 1);
}

void GSSetupPrimCodeGenerator::Generate() {
    // Nothing is emitted on this path, not even a return, so the buffer must not be run after this
    // error.
    if (m_eight && !hasAVX2) {
        Xbyak::local::SetError(Xbyak::ERR_BAD_COMBINATION);
        return;
    }
    // rax: the constant table; vector 3 the pixels per quad, xmm4 + k the lane offsets of skip k. The
    // 8-pixel records hold the 4-pixel ones of skip k mod 4 in both quads, and the quad step: its span
    // steps quad by quad as the 4-pixel one does, so both round alike.
    const bool sprite = m_sel.prim == 3;
    // Sprite depth and fog and flat colour read neither rax nor the preloaded vectors, so
    // selectors with just those skip the loads. Any new use of these registers has to be added to
    // this condition.
    if (m_en.t || ((m_en.z || m_en.f) && !sprite) || (m_en.c && m_sel.iip)) {
        mov(rax, reinterpret_cast<size_t>(&g_scanline_constants));
        if (m_eight) {
            vmovaps(ymm3, ptr[rax + offsetof(GSScanlineConstants, four)]);
        } else {
            movaps(xmm3, ptr[rax + offsetof(GSScanlineConstants, four)]);
            // Four skips fill xmm4 to xmm7, which is why the colour code takes further scratch
            // from register 8 upwards.
            for (int k = 0; k < m_skips; ++k)
                movaps(Xmm(4 + k), ptr[rax + offsetof(GSScanlineConstants, lane_offset) + 16 * k]);
        }
    }
    EmitSetupDepthFog();
    EmitSetupTexture();
    EmitSetupColor();
    // Clears the upper register halves, so that SSE code run afterwards pays no transition
    // penalty.
    if (m_eight) vzeroupper();
    ret();
}

void GSSetupPrimCodeGenerator::EmitFogPairs(const Xmm& d, const Xmm& v, int k) {
    if (k < 0)
        mulps(d, v, V(3));
    else
        MulLaneOffsets(d, v, k);
    cvttps2dq(d, d);
    // 0xA0 picks words 0, 0, 2, 2 of each half, copying the low word of a lane over its high word:
    // -3.7 truncates to 0xFFFFFFFD and becomes 0xFFFDFFFD.
    pshuflw(d, d, 0xA0);
    pshufhw(d, d, 0xA0);
}

void GSSetupPrimCodeGenerator::EmitSetupDepthFog() {
    if (!m_en.z && !m_en.f) return;
    if (m_sel.prim == 3) {
        // The sprite's constants come from its second vertex.
        movzx(r10d, word[rsi + 2]);
        // A vertex takes 64 bytes, so the shift turns its index into a byte offset: index 3 gives
        // 192.
        shl(r10, 6);
        add(r10, rdi);
        if (m_en.f) {
            cvttps2dq(xmm0, ptr[r10]);
            // Word 6, the low word of lane 3, fills the upper four words; the next shuffle spreads
            // that pair over all lanes.
            pshufhw(xmm0, xmm0, 0xAA);
            pshufd(xmm0, xmm0, 0xAA);
            Widen(0);
            movdqa(LocalField(offsetof(GSScanlineLocalData, sprite_f), offsetof(GSScanlineLocalData, wide.sprite_f)),
                   V(0));
        }
        if (m_en.z) {
            // Loaded as raw bits without conversion: t[3] of a sprite vertex holds an integer
            // depth here, while t[3] of the gradient holds the fog as a float.
            movd(xmm0, ptr[r10 + kGradT + 12]);
            pshufd(xmm0, xmm0, 0);
            Widen(0);
            movdqa(LocalField(offsetof(GSScanlineLocalData, sprite_z), offsetof(GSScanlineLocalData, wide.sprite_z)),
                   V(0));
        }
        return;
    }
    if (m_en.f) {
        if (m_eight) {
            vbroadcastss(ymm0, ptr[rdx + kGradT + 12]);
        } else {
            movss(xmm0, ptr[rdx + kGradT + 12]);
            shufps(xmm0, xmm0, 0);
        }
        EmitFogPairs(V(1), V(0), -1);
        movdqa(LocalField(kStep + offsetof(Step, f), kStep8 + offsetof(Step8, f)), V(1));
        for (int k = 0; k < m_skips; ++k) {
            EmitFogPairs(V(1), V(0), k);
            movdqa(SkipField(k, offsetof(Skip, f), offsetof(Skip8, f)), V(1));
        }
    }
    if (m_en.z) {
        // The group step is taken from the double gradient and stored as doubles before register 0
        // is narrowed to float, because a 32-bit depth has more bits than a float's significand.
        // The lane offsets are made from the narrowed value.
        if (m_eight) {
            vbroadcastsd(ymm0, ptr[rdx + kGradZ]);
            vmulpd(ymm1, ymm0, ptr[rax + offsetof(GSScanlineConstants, four_pd)]);
            vmovapd(ptr[rcx + kStep8 + offsetof(Step8, z)], ymm1);
            vcvtpd2ps(xmm0, ymm0);
            vbroadcastss(ymm0, xmm0);
        } else {
            movddup(xmm0, ptr[rdx + kGradZ]);
            mulpd(xmm1, xmm0, ptr[rax + offsetof(GSScanlineConstants, four_pd)]);
            movaps(ptr[rcx + kStep + offsetof(Step, z)], xmm1);
            cvtpd2ps(xmm0, xmm0);
            shufps(xmm0, xmm0, 0);
        }
        for (int k = 0; k < m_skips; ++k) {
            MulLaneOffsets(V(1), V(0), k);
            movaps(SkipField(k, offsetof(Skip, z), offsetof(Skip8, z)), V(1));
        }
    }
}

void GSSetupPrimCodeGenerator::EmitSetupTexture() {
    if (!m_en.t) return;
    if (m_eight)
        vbroadcastf128(ymm0, ptr[rdx + kGradT]);
    else
        movaps(xmm0, ptr[rdx + kGradT]);
    mulps(V(1), V(0), V(3));
    if (m_sel.fst) cvttps2dq(V(1), V(1));
    movaps(LocalField(kStep + offsetof(Step, stq), kStep8 + offsetof(Step8, stq)), V(1));
    const size_t fields[3] = {offsetof(Skip, s), offsetof(Skip, t), offsetof(Skip, q)};
    const size_t fields8[3] = {offsetof(Skip8, s), offsetof(Skip8, t), offsetof(Skip8, q)};
    // With fst the coordinates are stored as integers and there is no q to divide by, so its
    // offsets are left out.
    const int components = m_sel.fst ? 2 : 3;
    for (int j = 0; j < components; ++j) {
        // j * 0x55 repeats lane j. The shuffle works within each 128-bit half, which suffices
        // because both halves hold the same gradient.
        pshufd(V(2), V(0), static_cast<u8>(j * 0x55));
        for (int k = 0; k < m_skips; ++k) {
            MulLaneOffsets(V(1), V(2), k);
            if (m_sel.fst) cvttps2dq(V(1), V(1));
            movaps(SkipField(k, fields[j], fields8[j]), V(1));
        }
    }
}

void GSSetupPrimCodeGenerator::EmitSetupColor() {
    if (!m_en.c) return;
    if (m_sel.iip) {
        if (m_eight)
            vbroadcastf128(ymm0, ptr[rdx + kGradC]);
        else
            movaps(xmm0, ptr[rdx + kGradC]);
        movdqa(V(2), ptr[rax + offsetof(GSScanlineConstants, low16)]);
        // (r, b, g, a) x 4 as 16-bit pairs: lane 0 (r, b), lane 1 (g, a), repeated.
        mulps(V(1), V(0), V(3));
        cvttps2dq(V(1), V(1));
        pshufd(V(1), V(1), 0xD8);
        // The mask has to precede the pack, since packusdw clamps negative lanes to 0: -3 is
        // masked to 0xFFFD and survives as that word.
        pand(V(1), V(2));
        packusdw(V(1), V(1));
        movdqa(LocalField(kStep + offsetof(Step, c), kStep8 + offsetof(Step8, c)), V(1));
        // Per skip: the low channel masked to 16 bits, the high one shifted above it.
        const size_t fields[2] = {offsetof(Skip, rb), offsetof(Skip, ga)};
        const size_t fields8[2] = {offsetof(Skip8, rb), offsetof(Skip8, ga)};
        // Pass 0 pairs lanes 0 and 2, pass 1 lanes 1 and 3.
        const u8 lo[2] = {0x00, 0x55}, hi[2] = {0xAA, 0xFF};
        for (int p = 0; p < 2; ++p) {
            pshufd(V(8), V(0), lo[p]);
            pshufd(V(9), V(0), hi[p]);
            for (int k = 0; k < m_skips; ++k) {
                MulLaneOffsets(V(1), V(8), k);
                cvttps2dq(V(1), V(1));
                // Removes the sign bits of a negative low channel, which would otherwise overwrite
                // the high one: low -3 and high 5 give 0x0005FFFD.
                pand(V(1), V(2));
                MulLaneOffsets(V(10), V(9), k);
                cvttps2dq(V(10), V(10));
                pslld(V(10), 16);
                por(V(1), V(10));
                movdqa(SkipField(k, fields[p], fields8[p]), V(1));
            }
        }
        return;
    }
    // Indexed by prim, the vertex that supplies the flat colour: the first of a point, the second
    // of a line or sprite, the third of a triangle.
    static constexpr int kProvoking[4] = {0, 1, 2, 1};
    movzx(r10d, word[rsi + 2 * kProvoking[m_sel.prim]]);
    shl(r10, 6);
    add(r10, rdi);
    cvttps2dq(xmm0, ptr[r10 + kGradC]);
    pshufd(xmm0, xmm0, 0xD8);
    // The 16-bit mask is built in a register because the constant table may not have been loaded
    // on this path.
    pcmpeqd(xmm1, xmm1);
    psrld(xmm1, 16);
    pand(xmm0, xmm1);
    // With tfx 4 the channels lose their low seven bits before packing: 32640 becomes 255.
    if (m_sel.tfx == 4) psrld(xmm0, 7);
    packusdw(xmm0, xmm0);
    // After the pack, dword 0 is the first channel pair and dword 1 the second; 0x00 and 0x55
    // spread them over the lanes.
    pshufd(xmm1, xmm0, 0x00);
    Widen(1);
    movdqa(LocalField(offsetof(GSScanlineLocalData, flat_rb), offsetof(GSScanlineLocalData, wide.flat_rb)), V(1));
    pshufd(xmm1, xmm0, 0x55);
    Widen(1);
    movdqa(LocalField(offsetof(GSScanlineLocalData, flat_ga), offsetof(GSScanlineLocalData, wide.flat_ga)), V(1));
}
