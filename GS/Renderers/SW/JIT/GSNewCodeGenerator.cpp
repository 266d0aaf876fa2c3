/*
 * Holds the wrappers whose legacy path needs more than one plain instruction or has a register
 * limit. hasAVX is tested while code is generated, so an emitted routine carries one encoding and
 * no run-time branch.
 */
#include "GS/Renderers/SW/JIT/GSNewCodeGenerator.h"

GSNewCodeGenerator::GSNewCodeGenerator(size_t max_size, void* code, const GSProcessorFeatures& features)
    : Xbyak::CodeGenerator(max_size, code), hasAVX(features.isa >= GSVectorISA::AVX),
      hasAVX2(features.isa >= GSVectorISA::AVX2), hasFMA(features.fma) {}

void GSNewCodeGenerator::pblendvb(const Xmm& d, const Operand& s, const Xmm& mask) {
    if (hasAVX) {
        vpblendvb(d, d, s, mask);
    } else if (mask.getIdx() != 0) {
        // The legacy form has no mask operand to encode, so another register raises an Xbyak error
        // instead of selecting by whatever xmm0 holds.
        Xbyak::local::SetError(Xbyak::ERR_BAD_COMBINATION);
    } else {
        CodeGenerator::pblendvb(d, s);
    }
}

void GSNewCodeGenerator::broadcastss(const Xmm& d, const Address& m) {
    if (hasAVX) {
        vbroadcastss(d, m);
    } else {
        CodeGenerator::movss(d, m);
        CodeGenerator::shufps(d, d, 0);
    }
}

void GSNewCodeGenerator::split16_2x8(const Xmm& lo, const Xmm& hi, const Operand& s) {
    // A lane of 0x12AB gives lo 0x00AB and hi 0x0012. When s shares a register with an output, the
    // other output must be written first, or the source is lost.
    const bool s_is_hi = s == hi, s_is_lo = s == lo;
    if (hasAVX) {
        if (s_is_hi) {
            vpsllw(lo, s, 8);
            vpsrlw(hi, hi, 8);
        } else if (s_is_lo) {
            vpsrlw(hi, s, 8);
            vpsllw(lo, lo, 8);
        } else {
            vpsllw(lo, s, 8);
            vpsrlw(hi, s, 8);
        }
        vpsrlw(lo, lo, 8);
        return;
    }
    if (!s_is_hi) {
        if (!s_is_lo) CodeGenerator::movdqa(lo, s);
        CodeGenerator::movdqa(hi, s);
    } else {
        CodeGenerator::movdqa(lo, s);
    }
    CodeGenerator::psllw(lo, 8);
    CodeGenerator::psrlw(lo, 8);
    CodeGenerator::psrlw(hi, 8);
}
