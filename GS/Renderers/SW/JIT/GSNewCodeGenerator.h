/*
 * Wraps Xbyak's emitters under their legacy mnemonics, so a generator writes one sequence and gets
 * either encoding. The flags are set once in the constructor, and hasAVX is tested during
 * generation, not by the emitted code. Macros stamp out the regular operand shapes, while separate
 * overloads cover loads, stores and register transfers. A register passed as Xmm keeps its real
 * width, so under VEX the same call with a Ymm emits the 256-bit form; the legacy encodings reach
 * 128 bits only.
 */
#pragma once
// The base of the set-up and span code generators: Xbyak over a caller's buffer, with each vector
// instruction in one method that picks the legacy SSE or the VEX encoding by the processor.

#include "GS/GSUtil/GSVectorISA.h"

#include <xbyak/xbyak.h>

// A method here hides the base overloads of the same name, so an operand shape that a generator
// needs under that name must be declared in this class. The CodeGenerator:: prefix on the legacy
// calls matters too: without it a wrapper would call itself.
class GSNewCodeGenerator : public Xbyak::CodeGenerator {
public:
    using Xmm = Xbyak::Xmm;
    using Operand = Xbyak::Operand;
    using Address = Xbyak::Address;
    using Reg32 = Xbyak::Reg32;
    using Reg64 = Xbyak::Reg64;

    GSNewCodeGenerator(size_t max_size, void* code, const GSProcessorFeatures& features);

    // The wrappers choose by hasAVX alone. Code that emits a v-prefixed instruction directly must
    // test the matching flag itself, and integer operations on a Ymm need hasAVX2.
    const bool hasAVX, hasAVX2, hasFMA;

    // Two-operand forms: SSE, or VEX with the destination as the first source.
#define QOR_DUAL2(name)                                                                                                \
    void name(const Xmm& d, const Operand& s) {                                                                        \
        if (hasAVX)                                                                                                    \
            CodeGenerator::v##name(d, d, s);                                                                           \
        else                                                                                                           \
            CodeGenerator::name(d, s);                                                                                 \
    }
// The destination is purely an output here, so VEX takes no extra source and nothing of the old d
// survives. Conversions between float and double change the lane count: on an xmm, cvtps2pd reads
// only the low two floats.
#define QOR_MOVE(name)                                                                                                 \
    void name(const Xmm& d, const Operand& s) {                                                                        \
        if (hasAVX)                                                                                                    \
            CodeGenerator::v##name(d, s);                                                                              \
        else                                                                                                           \
            CodeGenerator::name(d, s);                                                                                 \
    }
// Each two bits of imm pick the source for one result lane, lowest first. 0xA0 reads as 0, 0, 2,
// 2, so pshuflw copies the low word of a 32-bit lane over both its halves. pshuflw passes the
// upper four words through unchanged, which is why it is paired with pshufhw.
#define QOR_SHUF(name)                                                                                                 \
    void name(const Xmm& d, const Operand& s, u8 imm) {                                                                \
        if (hasAVX)                                                                                                    \
            CodeGenerator::v##name(d, s, imm);                                                                         \
        else                                                                                                           \
            CodeGenerator::name(d, s, imm);                                                                            \
    }
// Counts are in bits, except for psrldq and pslldq, which move whole bytes and do not carry across
// the 128-bit halves of a Ymm.
#define QOR_SHIFT(name)                                                                                                \
    void name(const Xmm& d, int imm) {                                                                                 \
        if (hasAVX)                                                                                                    \
            CodeGenerator::v##name(d, d, imm);                                                                         \
        else                                                                                                           \
            CodeGenerator::name(d, imm);                                                                               \
    }
    // d is both first source and result, which matters where order counts: psubw gives d - s, and
    // pandn gives ~d & s, so the mask goes in d. A legacy memory operand must be 16-byte aligned;
    // the VEX arithmetic forms have no such rule.
    QOR_DUAL2(paddw) QOR_DUAL2(paddd) QOR_DUAL2(psubw) QOR_DUAL2(psubd) QOR_DUAL2(pand) QOR_DUAL2(pandn)
    QOR_DUAL2(por) QOR_DUAL2(pxor) QOR_DUAL2(pmulhw) QOR_DUAL2(pmullw) QOR_DUAL2(pminsw) QOR_DUAL2(pmaxsw)
    QOR_DUAL2(pminud) QOR_DUAL2(pmaxsd) QOR_DUAL2(pminsd) QOR_DUAL2(maxps) QOR_DUAL2(minps) QOR_DUAL2(pcmpeqd) QOR_DUAL2(pcmpeqw) QOR_DUAL2(pcmpgtd) QOR_DUAL2(packuswb)
    QOR_DUAL2(packusdw) QOR_DUAL2(packssdw) QOR_DUAL2(punpcklwd) QOR_DUAL2(punpckhwd) QOR_DUAL2(punpckldq)
    QOR_DUAL2(punpckhdq) QOR_DUAL2(punpcklqdq) QOR_DUAL2(punpcklbw) QOR_DUAL2(addps) QOR_DUAL2(subps)
    QOR_DUAL2(mulps) QOR_DUAL2(divps) QOR_DUAL2(addpd) QOR_DUAL2(mulpd)
    QOR_MOVE(movaps) QOR_MOVE(movdqa) QOR_MOVE(movdqu) QOR_MOVE(movups) QOR_MOVE(movddup) QOR_MOVE(cvttps2dq)
    QOR_MOVE(cvtps2dq) QOR_MOVE(cvtdq2ps) QOR_MOVE(cvtpd2ps) QOR_MOVE(cvtpd2dq) QOR_MOVE(cvttpd2dq)
    QOR_MOVE(cvtps2pd) QOR_MOVE(pmovzxbw)
    QOR_SHUF(pshufd) QOR_SHUF(pshuflw) QOR_SHUF(pshufhw)
    QOR_SHIFT(psllw) QOR_SHIFT(psrlw) QOR_SHIFT(psraw) QOR_SHIFT(pslld) QOR_SHIFT(psrld) QOR_SHIFT(psrad)
    QOR_SHIFT(psrldq) QOR_SHIFT(pslldq)
#undef QOR_DUAL2
#undef QOR_MOVE
#undef QOR_SHUF
#undef QOR_SHIFT

    // Shifts of every lane by the count in the low 64 bits of a vector.
    void psrad(const Xmm& d, const Xmm& count) { hasAVX ? vpsrad(d, d, count) : CodeGenerator::psrad(d, count); }
    // All 64 low bits form the count, so stray bits above the wanted value would push it out of
    // range and zero every lane. Loading the count with movd avoids this, because it clears the
    // rest of the register.
    void psrlw(const Xmm& d, const Xmm& count) { hasAVX ? vpsrlw(d, d, count) : CodeGenerator::psrlw(d, count); }

    // Stores.
    void movaps(const Address& m, const Xmm& s) { hasAVX ? vmovaps(m, s) : CodeGenerator::movaps(m, s); }
    // The address must be aligned to the full vector, 16 bytes for an xmm and 32 for a Ymm, or the
    // store faults.
    void movdqa(const Address& m, const Xmm& s) { hasAVX ? vmovdqa(m, s) : CodeGenerator::movdqa(m, s); }
    void movq(const Address& m, const Xmm& s) { hasAVX ? vmovq(m, s) : CodeGenerator::movq(m, s); }
    // Clears the upper 64 bits, so a movq and movhps pair that fills one register must run in that
    // order.
    void movq(const Xmm& d, const Address& m) { hasAVX ? vmovq(d, m) : CodeGenerator::movq(d, m); }
    void movhps(const Address& m, const Xmm& s) { hasAVX ? vmovhps(m, s) : CodeGenerator::movhps(m, s); }
    // Replaces the upper half only; VEX therefore names d again as the source of the low half.
    void movhps(const Xmm& d, const Address& m) { hasAVX ? vmovhps(d, d, m) : CodeGenerator::movhps(d, m); }
    void movd(const Xmm& d, const Reg32& r) { hasAVX ? vmovd(d, r) : CodeGenerator::movd(d, r); }
    void movd(const Reg32& r, const Xmm& s) { hasAVX ? vmovd(r, s) : CodeGenerator::movd(r, s); }
    void movq(const Reg64& r, const Xmm& s) { hasAVX ? vmovq(r, s) : CodeGenerator::movq(r, s); }
    void pextrq(const Reg64& r, const Xmm& s, u8 imm) { hasAVX ? vpextrq(r, s, imm) : CodeGenerator::pextrq(r, s, imm); }
    void movd(const Xmm& d, const Address& m) { hasAVX ? vmovd(d, m) : CodeGenerator::movd(d, m); }
    void movss(const Xmm& d, const Address& m) { hasAVX ? vmovss(d, m) : CodeGenerator::movss(d, m); }
    void movsd(const Xmm& d, const Address& m) { hasAVX ? vmovsd(d, m) : CodeGenerator::movsd(d, m); }
    void pextrd(const Operand& d, const Xmm& s, u8 imm) { hasAVX ? vpextrd(d, s, imm) : CodeGenerator::pextrd(d, s, imm); }
    // The other three lanes are kept from d. The VEX form also clears everything above bit 127, so
    // the upper half of a Ymm must be saved before inserting into its low half.
    void pinsrd(const Xmm& d, const Operand& s, u8 imm) { hasAVX ? vpinsrd(d, d, s, imm) : CodeGenerator::pinsrd(d, s, imm); }
    void movmskps(const Reg32& r, const Xmm& s) { hasAVX ? vmovmskps(r, s) : CodeGenerator::movmskps(r, s); }
    // Bit j of imm takes word j from s, and a clear bit keeps d. One 32-bit lane needs two bits: 3
    // << (2 * 2) is 0x30, words 4 and 5, which is lane 2. On a Ymm the same mask applies to both
    // halves.
    void pblendw(const Xmm& d, const Operand& s, u8 imm) { hasAVX ? vpblendw(d, d, s, imm) : CodeGenerator::pblendw(d, s, imm); }
    void pmovmskb(const Reg32& r, const Xmm& s) { hasAVX ? vpmovmskb(r, s) : CodeGenerator::pmovmskb(r, s); }
    // The two low results come from d and the two high ones from s, so a full permute of one
    // register needs it as both operands.
    void shufps(const Xmm& d, const Operand& s, u8 imm) { hasAVX ? vshufps(d, d, s, imm) : CodeGenerator::shufps(d, s, imm); }
    // Byte select: SSE takes the mask in xmm0 only.
    void pblendvb(const Xmm& d, const Operand& s, const Xmm& mask);

    // The single float at m in all four lanes.
    void broadcastss(const Xmm& d, const Address& m);
    // Low bytes of each 16-bit lane of s into lo, high bytes into hi, both zero-extended.
    void split16_2x8(const Xmm& lo, const Xmm& hi, const Operand& s);

    // Three-operand helper: d = a op b, a copy first when SSE and d is not a.
#define QOR_OP3(name)                                                                                                  \
    void name(const Xmm& d, const Xmm& a, const Operand& b) {                                                          \
        if (hasAVX) {                                                                                                  \
            CodeGenerator::v##name(d, a, b);                                                                           \
        } else {                                                                                                       \
            if (b.isXMM() && b.getIdx() == d.getIdx() && d.getIdx() != a.getIdx()) {                                   \
                Xbyak::local::SetError(Xbyak::ERR_BAD_COMBINATION);                                                    \
                return;                                                                                                \
            }                                                                                                          \
            if (d.getIdx() != a.getIdx()) CodeGenerator::movdqa(d, a);                                                 \
            CodeGenerator::name(d, b);                                                                                 \
        }                                                                                                              \
    }
    // On the legacy path, copying a into d would destroy b if they share a register, so that case
    // raises an Xbyak error even for commutative operations. VEX accepts it, so a sequence that
    // generates with AVX can still fail without it: keep d distinct from b unless d is also a.
    QOR_OP3(paddw) QOR_OP3(paddd) QOR_OP3(psubw) QOR_OP3(psubd) QOR_OP3(pand) QOR_OP3(pandn) QOR_OP3(por)
    QOR_OP3(pxor) QOR_OP3(pmulhw) QOR_OP3(pmullw) QOR_OP3(pcmpeqd) QOR_OP3(pcmpgtd) QOR_OP3(punpcklwd)
    QOR_OP3(punpckhwd) QOR_OP3(addps) QOR_OP3(mulps) QOR_OP3(divps) QOR_OP3(mulpd) QOR_OP3(addpd)
#undef QOR_OP3
#define QOR_SHIFT3(name)                                                                                               \
    void name(const Xmm& d, const Xmm& a, int imm) {                                                                   \
        if (hasAVX) {                                                                                                  \
            CodeGenerator::v##name(d, a, imm);                                                                         \
        } else {                                                                                                       \
            if (d.getIdx() != a.getIdx()) CodeGenerator::movdqa(d, a);                                                 \
            CodeGenerator::name(d, imm);                                                                               \
        }                                                                                                              \
    }
    QOR_SHIFT3(psllw) QOR_SHIFT3(psrlw) QOR_SHIFT3(psraw) QOR_SHIFT3(pslld) QOR_SHIFT3(psrld) QOR_SHIFT3(psrad)
#undef QOR_SHIFT3
};
