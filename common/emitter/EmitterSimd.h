/*
 * Defines a table of SSE and AVX instructions as compile-time descriptors and declares the
 * functions that encode them. A descriptor packs the mandatory prefix, opcode map, opcode, the
 * kind of register move used for copying, flags and, for immediate shifts, a digit. Small structs
 * group the variants of one operation so that a caller can pass a family or pick a member. The
 * same descriptor normally drives both the legacy and the VEX encoding; variable blends need one
 * for each. Rounded scalar arithmetic stands apart: it is encoded as EVEX whatever UseVexEncoding
 * says, and needs the host check first.
 */
#pragma once

// The SSE/AVX side of the emitter: one descriptor per instruction, one encoder for both forms.

#include "common/emitter/Emitter.h"

// When set, every SIMD function emits VEX forms. Written once before any code is emitted.
extern bool UseVexEncoding;

// The host's vector instruction level from CPUID, computed once: 2 AVX2, 1 AVX (with operating-system
// support for the YMM state), 0 otherwise.
u32 GetHostVectorLevel();

// The two forms differ in operand layout as well as opcode: reg suits the three-operand encoder,
// while imm needs the digit encoder, where dst travels in VEX.vvvv.
struct SimdShift {
    SimdDescriptor reg;   // count in an XMM register
    SimdDescriptor imm;   // count as an immediate; the digit is in the descriptor
};
// A member may be empty: PSRA leaves Q value-initialised because neither SSE nor AVX2 has a 64-bit
// arithmetic right shift, so it must not be emitted.
struct SimdShiftFamily {
    SimdShift W, D, Q;
};
struct SimdPsSs {
    SimdDescriptor PS, SS;
};
struct SimdPsSsPdSd {
    SimdDescriptor PS, SS, PD, SD;
};
struct SimdPsPd {
    SimdDescriptor PS, PD;
};
struct SimdPsPdSsSd {
    SimdDescriptor PS, PD, SS, SD;
};
// One opcode serves all the comparisons; the predicate is the immediate byte that chooses among
// them.
struct SimdCompare {
    u8 predicate;
};
// Alignment is picked by member: MOVUPS holds the MOVAPS opcodes in its aligned pair, while MOVAPS
// repeats its aligned pair as the unaligned one, so its accesses demand alignment whichever member
// is used.
struct SimdMoveFamily {
    SimdDescriptor aligned_load, aligned_store, unaligned_load, unaligned_store;
};
struct SimdRegMovePair {
    SimdDescriptor load, store;
};
struct SimdBlendV {
    SimdDescriptor legacy, vex;
};

namespace x86 {
using namespace simd;

// Permits the encoder to exchange the sources. Setting it on an operation where order matters
// gives wrong results without any report.
inline constexpr u32 f = Commutative;
// Makes the encoder ignore src1: vvvv is written as unused in VEX, and no copy into dst is made in
// legacy form.
inline constexpr u32 n = NoSecondSource;

// logic
inline constexpr SimdDescriptor PAND = Desc(P66, Map0F, 0xDB, MoveDQA, f), PANDN = Desc(P66, Map0F, 0xDF, MoveDQA),
                                POR = Desc(P66, Map0F, 0xEB, MoveDQA, f), PXOR = Desc(P66, Map0F, 0xEF, MoveDQA, f),
                                PTEST = Desc(P66, Map0F38, 0x17, MoveAPS, n);
// The first source is the one complemented (~src1 & src2), so the sources cannot be exchanged.
inline constexpr SimdPsPd ANDN{Desc(NoPrefix, Map0F, 0x55), Desc(P66, Map0F, 0x55)};

// shifts
inline constexpr SimdShiftFamily PSRA{{Desc(P66, Map0F, 0xE1, MoveDQA), Desc(P66, Map0F, 0x71, MoveDQA, 0, 4)},
                                      {Desc(P66, Map0F, 0xE2, MoveDQA), Desc(P66, Map0F, 0x72, MoveDQA, 0, 4)},
                                      {}};
// Digits 2 here and 6 in PSLL tell the immediate shifts apart, since both use opcodes 0x71, 0x72
// and 0x73 for W, D and Q.
inline constexpr SimdShiftFamily PSRL{{Desc(P66, Map0F, 0xD1, MoveDQA), Desc(P66, Map0F, 0x71, MoveDQA, 0, 2)},
                                      {Desc(P66, Map0F, 0xD2, MoveDQA), Desc(P66, Map0F, 0x72, MoveDQA, 0, 2)},
                                      {Desc(P66, Map0F, 0xD3, MoveDQA), Desc(P66, Map0F, 0x73, MoveDQA, 0, 2)}};
inline constexpr SimdShiftFamily PSLL{{Desc(P66, Map0F, 0xF1, MoveDQA), Desc(P66, Map0F, 0x71, MoveDQA, 0, 6)},
                                      {Desc(P66, Map0F, 0xF2, MoveDQA), Desc(P66, Map0F, 0x72, MoveDQA, 0, 6)},
                                      {Desc(P66, Map0F, 0xF3, MoveDQA), Desc(P66, Map0F, 0x73, MoveDQA, 0, 6)}};

// integer arithmetic
#define QOR_SIMD_INT(name, map, op, flags) inline constexpr SimdDescriptor name = Desc(P66, map, op, MoveDQA, flags);
// The last argument decides what happens in legacy form when dst is src2 and not src1: PADDB has f
// and swaps its sources, PSUBB has 0 and is reported as an error.
QOR_SIMD_INT(PADDB, Map0F, 0xFC, f)
QOR_SIMD_INT(PADDW, Map0F, 0xFD, f)
QOR_SIMD_INT(PADDD, Map0F, 0xFE, f)
QOR_SIMD_INT(PADDQ, Map0F, 0xD4, f)
QOR_SIMD_INT(PADDSB, Map0F, 0xEC, f)
QOR_SIMD_INT(PADDSW, Map0F, 0xED, f)
QOR_SIMD_INT(PADDUSB, Map0F, 0xDC, f)
QOR_SIMD_INT(PADDUSW, Map0F, 0xDD, f)
QOR_SIMD_INT(PSUBB, Map0F, 0xF8, 0)
QOR_SIMD_INT(PSUBW, Map0F, 0xF9, 0)
QOR_SIMD_INT(PSUBD, Map0F, 0xFA, 0)
QOR_SIMD_INT(PSUBQ, Map0F, 0xFB, 0)
QOR_SIMD_INT(PSUBSB, Map0F, 0xE8, 0)
QOR_SIMD_INT(PSUBSW, Map0F, 0xE9, 0)
QOR_SIMD_INT(PSUBUSB, Map0F, 0xD8, 0)
QOR_SIMD_INT(PSUBUSW, Map0F, 0xD9, 0)
QOR_SIMD_INT(PMULLW, Map0F, 0xD5, f)
QOR_SIMD_INT(PMULHW, Map0F, 0xE5, f)
QOR_SIMD_INT(PMULHUW, Map0F, 0xE4, f)
QOR_SIMD_INT(PMULUDQ, Map0F, 0xF4, f)
QOR_SIMD_INT(PMULHRSW, Map0F38, 0x0B, f)
QOR_SIMD_INT(PMULLD, Map0F38, 0x40, f)
QOR_SIMD_INT(PMULDQ, Map0F38, 0x28, f)
QOR_SIMD_INT(PABSB, Map0F38, 0x1C, n)
QOR_SIMD_INT(PABSW, Map0F38, 0x1D, n)
QOR_SIMD_INT(PABSD, Map0F38, 0x1E, n)
QOR_SIMD_INT(PSIGNB, Map0F38, 0x08, 0)
QOR_SIMD_INT(PSIGNW, Map0F38, 0x09, 0)
QOR_SIMD_INT(PSIGND, Map0F38, 0x0A, 0)
QOR_SIMD_INT(PMADDWD, Map0F, 0xF5, f)
QOR_SIMD_INT(PMADDUBSW, Map0F38, 0x04, f)
QOR_SIMD_INT(PCMPEQB, Map0F, 0x74, f)
QOR_SIMD_INT(PCMPEQW, Map0F, 0x75, f)
QOR_SIMD_INT(PCMPEQD, Map0F, 0x76, f)
QOR_SIMD_INT(PCMPGTB, Map0F, 0x64, 0)
QOR_SIMD_INT(PCMPGTW, Map0F, 0x65, 0)
QOR_SIMD_INT(PCMPGTD, Map0F, 0x66, 0)
QOR_SIMD_INT(PMINUB, Map0F, 0xDA, f)
QOR_SIMD_INT(PMINSW, Map0F, 0xEA, f)
QOR_SIMD_INT(PMINSB, Map0F38, 0x38, f)
QOR_SIMD_INT(PMINSD, Map0F38, 0x39, f)
QOR_SIMD_INT(PMINUW, Map0F38, 0x3A, f)
QOR_SIMD_INT(PMINUD, Map0F38, 0x3B, f)
QOR_SIMD_INT(PMAXUB, Map0F, 0xDE, f)
QOR_SIMD_INT(PMAXSW, Map0F, 0xEE, f)
QOR_SIMD_INT(PMAXSB, Map0F38, 0x3C, f)
QOR_SIMD_INT(PMAXSD, Map0F38, 0x3D, f)
QOR_SIMD_INT(PMAXUW, Map0F38, 0x3E, f)
QOR_SIMD_INT(PMAXUD, Map0F38, 0x3F, f)
QOR_SIMD_INT(PSHUFB, Map0F38, 0x00, 0)
QOR_SIMD_INT(PUNPCKLBW, Map0F, 0x60, 0)
QOR_SIMD_INT(PUNPCKLWD, Map0F, 0x61, 0)
QOR_SIMD_INT(PUNPCKLDQ, Map0F, 0x62, 0)
QOR_SIMD_INT(PUNPCKLQDQ, Map0F, 0x6C, 0)
QOR_SIMD_INT(PUNPCKHBW, Map0F, 0x68, 0)
QOR_SIMD_INT(PUNPCKHWD, Map0F, 0x69, 0)
QOR_SIMD_INT(PUNPCKHDQ, Map0F, 0x6A, 0)
QOR_SIMD_INT(PUNPCKHQDQ, Map0F, 0x6D, 0)
QOR_SIMD_INT(PACKSSWB, Map0F, 0x63, 0)
QOR_SIMD_INT(PACKSSDW, Map0F, 0x6B, 0)
QOR_SIMD_INT(PACKUSWB, Map0F, 0x67, 0)
QOR_SIMD_INT(PACKUSDW, Map0F38, 0x2B, 0)
QOR_SIMD_INT(PBLENDW, Map0F3A, 0x0E, 0)
#undef QOR_SIMD_INT
inline constexpr SimdDescriptor PSHUFD = Desc(P66, Map0F, 0x70, MoveDQA, n), PSHUFLW = Desc(PF2, Map0F, 0x70, MoveDQA, n),
                                PSHUFHW = Desc(PF3, Map0F, 0x70, MoveDQA, n);

// floating point
inline constexpr SimdPsSs RSQRT{Desc(NoPrefix, Map0F, 0x52, MoveAPS, n), Desc(PF3, Map0F, 0x52)};
// The packed form reads one source, hence n. The scalar form takes its upper lanes from a first
// source, so it must not carry n.
inline constexpr SimdPsSs RCP{Desc(NoPrefix, Map0F, 0x53, MoveAPS, n), Desc(PF3, Map0F, 0x53)};
inline constexpr SimdPsSsPdSd SQRT{Desc(NoPrefix, Map0F, 0x51, MoveAPS, n), Desc(PF3, Map0F, 0x51),
                                   Desc(P66, Map0F, 0x51, MoveAPS, n), Desc(PF2, Map0F, 0x51)};
inline constexpr SimdPsPd HADD{Desc(PF2, Map0F, 0x7C), Desc(P66, Map0F, 0x7C)};
// f holds for any immediate, because its lane mask applies to both sources alike.
inline constexpr SimdPsPd DP{Desc(P66, Map0F3A, 0x40, MoveAPS, f), Desc(P66, Map0F3A, 0x41, MoveAPS, f)};
inline constexpr SimdPsPdSsSd ROUND{Desc(P66, Map0F3A, 0x08, MoveAPS, n), Desc(P66, Map0F3A, 0x09, MoveAPS, n),
                                    Desc(P66, Map0F3A, 0x0A), Desc(P66, Map0F3A, 0x0B)};
// Not marked commutative: if either input is a NaN, or both are zeros, the second source is
// returned, so swapping could change the result.
inline constexpr SimdPsPdSsSd MIN{Desc(NoPrefix, Map0F, 0x5D), Desc(P66, Map0F, 0x5D, MoveAPD), Desc(PF3, Map0F, 0x5D),
                                  Desc(PF2, Map0F, 0x5D, MoveAPD)};
inline constexpr SimdPsPdSsSd MAX{Desc(NoPrefix, Map0F, 0x5F), Desc(P66, Map0F, 0x5F, MoveAPD), Desc(PF3, Map0F, 0x5F),
                                  Desc(PF2, Map0F, 0x5F, MoveAPD)};
// CMPNE, CMPNLT and CMPNLE are true when an operand is NaN, so CMPNLT is not the same as
// greater-or-equal: with a NaN input it gives all ones.
inline constexpr SimdCompare CMPEQ{0}, CMPLT{1}, CMPLE{2}, CMPUNORD{3}, CMPNE{4}, CMPNLT{5}, CMPNLE{6}, CMPORD{7};
inline constexpr SimdPsPd COMI{Desc(NoPrefix, Map0F, 0x2F, MoveAPS, n), Desc(P66, Map0F, 0x2F, MoveAPS, n)};
// Unlike COMI, a quiet NaN raises no invalid-operation exception here. Both leave their result in
// EFLAGS and write no vector register, hence n.
inline constexpr SimdPsPd UCOMI{Desc(NoPrefix, Map0F, 0x2E, MoveAPS, n), Desc(P66, Map0F, 0x2E, MoveAPS, n)};
inline constexpr SimdPsPd UNPCKH{Desc(NoPrefix, Map0F, 0x15), Desc(P66, Map0F, 0x15, MoveAPD)};
inline constexpr SimdPsPd UNPCKL{Desc(NoPrefix, Map0F, 0x14), Desc(P66, Map0F, 0x14, MoveAPD)};

// moves
inline constexpr SimdMoveFamily MOVAPS{Desc(NoPrefix, Map0F, 0x28, MoveAPS, n), Desc(NoPrefix, Map0F, 0x29, MoveAPS, n),
                                       Desc(NoPrefix, Map0F, 0x28, MoveAPS, n), Desc(NoPrefix, Map0F, 0x29, MoveAPS, n)};
inline constexpr SimdMoveFamily MOVUPS{Desc(NoPrefix, Map0F, 0x28, MoveAPS, n), Desc(NoPrefix, Map0F, 0x29, MoveAPS, n),
                                       Desc(NoPrefix, Map0F, 0x10, MoveAPS, n), Desc(NoPrefix, Map0F, 0x11, MoveAPS, n)};
inline constexpr SimdMoveFamily MOVDQA{Desc(P66, Map0F, 0x6F, MoveAPS, n), Desc(P66, Map0F, 0x7F, MoveAPS, n),
                                       Desc(P66, Map0F, 0x6F, MoveAPS, n), Desc(P66, Map0F, 0x7F, MoveAPS, n)};
inline constexpr SimdMoveFamily MOVDQU{Desc(P66, Map0F, 0x6F, MoveAPS, n), Desc(P66, Map0F, 0x7F, MoveAPS, n),
                                       Desc(PF3, Map0F, 0x6F, MoveAPS, n), Desc(PF3, Map0F, 0x7F, MoveAPS, n)};
inline constexpr SimdMoveFamily MOVAPD{Desc(P66, Map0F, 0x28, MoveAPS, n), Desc(P66, Map0F, 0x29, MoveAPS, n),
                                       Desc(P66, Map0F, 0x28, MoveAPS, n), Desc(P66, Map0F, 0x29, MoveAPS, n)};
inline constexpr SimdMoveFamily MOVUPD{Desc(P66, Map0F, 0x28, MoveAPS, n), Desc(P66, Map0F, 0x29, MoveAPS, n),
                                       Desc(P66, Map0F, 0x10, MoveAPS, n), Desc(P66, Map0F, 0x11, MoveAPS, n)};
// Both opcodes can do a register-to-register move, with reg and rm exchanged. Under VEX, bit 3 of
// reg fits the two-byte prefix but bit 3 of rm does not, so for XMM9 to XMM0 the store form is a
// byte shorter.
inline constexpr SimdRegMovePair MOVAPS_PAIR{MOVAPS.aligned_load, MOVAPS.aligned_store};
inline constexpr SimdRegMovePair MOVDQA_PAIR{MOVDQA.aligned_load, MOVDQA.aligned_store};
inline constexpr SimdRegMovePair MOVAPD_PAIR{MOVAPD.aligned_load, MOVAPD.aligned_store};
// MOVHPS and MOVLHPS share their bytes, as do MOVLPS and MOVHLPS: a memory operand selects the
// first of each pair, a register operand the second.
inline constexpr SimdDescriptor MOVHPS = Desc(NoPrefix, Map0F, 0x16), MOVLPS = Desc(NoPrefix, Map0F, 0x12),
                                MOVLHPS = Desc(NoPrefix, Map0F, 0x16), MOVHLPS = Desc(NoPrefix, Map0F, 0x12);
inline constexpr SimdDescriptor MOVSLDUP = Desc(PF3, Map0F, 0x12, MoveAPS, n), MOVSHDUP = Desc(PF3, Map0F, 0x16, MoveAPS, n);

// blends and extensions
inline constexpr SimdDescriptor BLENDPS = Desc(P66, Map0F3A, 0x0C), BLENDPD = Desc(P66, Map0F3A, 0x0D, MoveAPD);
inline constexpr SimdBlendV PBLENDVB{Desc(P66, Map0F38, 0x10, MoveDQA), Desc(P66, Map0F3A, 0x4C, MoveDQA)};
inline constexpr SimdBlendV BLENDVPS{Desc(P66, Map0F38, 0x14), Desc(P66, Map0F3A, 0x4A)};
inline constexpr SimdBlendV BLENDVPD{Desc(P66, Map0F38, 0x15, MoveAPD), Desc(P66, Map0F3A, 0x4B, MoveAPD)};
// These are base opcodes, and the element sizes are an offset from them: byte to dword is +1, word
// to dword +3 and dword to qword +5, so 0x21, 0x23 and 0x25 for PMOVSX.
inline constexpr SimdDescriptor PMOVSX = Desc(P66, Map0F38, 0x20, MoveAPS, n), PMOVZX = Desc(P66, Map0F38, 0x30, MoveAPS, n);

} // namespace x86

// Core encoders: dst in the reg field, src1 the first source (VEX.vvvv), src2 in rm; extra = immediate
// bytes the caller writes after the instruction.
void EmitSIMDImpl(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, int extra = 0);
// When dst differs from src1 in legacy form, a commutative operation loads m into dst with MOVAPS,
// so m must be 16-byte aligned with 16 readable bytes.
void EmitSIMDImplMem(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, const IndirectOperand& m,
                     int extra = 0);
void EmitSIMDImplDigit(SimdDescriptor d, EmitterRegister dst, EmitterRegister src, int extra = 0);

void EmitSimdOp2(SimdDescriptor d, EmitterRegister dst, EmitterRegister src);
void EmitSimdOp2Mem(SimdDescriptor d, EmitterRegister dst, const IndirectOperand& m);
void EmitSimdOp2Imm(SimdDescriptor d, EmitterRegister dst, EmitterRegister src, u8 imm);
void EmitSimdOp3(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
void EmitSimdOp3Mem(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, const IndirectOperand& m);
void EmitSimdOp3Imm(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, u8 imm);
void EmitSimdShiftImm(const SimdShift& shift, EmitterRegister reg, u8 count);
void EmitSimdByteShiftImm(const SimdShiftFamily& family, EmitterRegister reg, u8 count);
// Variable blends: legacy forms take the mask in XMM0 implicitly, VEX forms name it.
void EmitSimdBlendV(const SimdBlendV& blend, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2,
                    EmitterRegister mask);
void EmitSimdRegMove(const SimdRegMovePair& pair, EmitterRegister dst, EmitterRegister src);
void EmitSimdLoad(const SimdMoveFamily& family, EmitterRegister reg, const IndirectOperand& m);
void EmitSimdStore(const SimdMoveFamily& family, const IndirectOperand& m, EmitterRegister reg);
// MOVAPS to and from a 16-byte-aligned place (the frame's register saves).
void EmitSimdLoadAligned(EmitterRegister reg, const IndirectOperand& m);
void EmitSimdStoreAligned(const IndirectOperand& m, EmitterRegister reg);
// Between registers MOVSS replaces just the low lane and keeps the others from src1; the load form
// of the instruction clears them instead.
void EmitMOVSS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
void EmitMOVSD(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
void EmitCMPPS(SimdCompare cmp, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
void EmitCMPPSLoad(SimdCompare cmp, EmitterRegister dst, EmitterRegister src1, const IndirectOperand& m);
void EmitCMPSS(SimdCompare cmp, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
// The two low lanes of the result come from src1 and the two high ones from src2, two immediate
// bits each: 0x1B with both sources equal reverses the lanes.
void EmitSHUFPS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, u8 imm);
void EmitINSERTPS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, u8 imm);
void EmitEXTRACTPSStore(const IndirectOperand& m32, EmitterRegister xmm, u8 imm);
void EmitPINSRQ(EmitterRegister xmm, EmitterRegister src1, EmitterRegister r, u8 imm);
void EmitPINSRQLoad(EmitterRegister xmm, EmitterRegister src1, const IndirectOperand& m, u8 imm);
void EmitPEXTRQ(EmitterRegister r, EmitterRegister xmm, u8 imm);
void EmitPEXTRQStore(const IndirectOperand& m, EmitterRegister xmm, u8 imm);
void EmitMOVQFromGpr(EmitterRegister xmm, EmitterRegister r);
void EmitMOVDLoad(EmitterRegister xmm, const IndirectOperand& m32);
void EmitMOVQToGpr(EmitterRegister r, EmitterRegister xmm);
void EmitMOVQXmm(EmitterRegister dst, EmitterRegister src);
void EmitMOVQStore(const IndirectOperand& m64, EmitterRegister xmm);
void EmitMOVSSLoad(EmitterRegister xmm, const IndirectOperand& m);
void EmitMOVSSStore(const IndirectOperand& m, EmitterRegister xmm);
void EmitMOVMSKPS(EmitterRegister r32, EmitterRegister xmm);
void EmitPMOVMSKB(EmitterRegister r32, EmitterRegister xmm);
void EmitCVTDQ2PS(EmitterRegister dst, EmitterRegister src);
void EmitCVTTPS2DQ(EmitterRegister dst, EmitterRegister src);
void EmitCVTSS2SD(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
void EmitCVTSD2SS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2);
void EmitCVTSI2SSLoad(EmitterRegister xmm, const IndirectOperand& m);
// The instruction truncates toward zero whatever MXCSR says. NaN and out-of-range inputs give the
// minimum integer, 0x80000000 for a 32-bit r.
void EmitCVTTSS2SI(EmitterRegister r, EmitterRegister xmm);
void EmitCVTTSS2SILoad(EmitterRegister r, const IndirectOperand& m32);
void EmitSimdOpPlus1Load(SimdDescriptor d, const IndirectOperand& m, EmitterRegister xmm);
void EmitPMOVxBDLoad(SimdDescriptor base, EmitterRegister xmm, const IndirectOperand& m);
void EmitPMOVxWDLoad(SimdDescriptor base, EmitterRegister xmm, const IndirectOperand& m);
void EmitPMOVxDQ(SimdDescriptor base, EmitterRegister dst, EmitterRegister src);
// Changes rounding, denormal handling and exception masks for later SSE and AVX arithmetic on the
// thread, until MXCSR is loaded again.
void EmitLDMXCSR(const IndirectOperand& m32);

// Whether the host has AVX-512F with the operating system saving its state, for EmitScalarRounded.
bool HostHasEmbeddedRounding();
// The values are opcode bytes that EmitScalarRounded writes unchanged, so they cannot be
// renumbered.
enum class ScalarArith : u8 { Add = 0x58, Mul = 0x59, Sub = 0x5C, Div = 0x5E };
// Values go straight into the two L'L bits: TowardZero is 3 << 5, which with the b and V' bits
// gives 0x78.
enum class EmbeddedRounding : u8 { Nearest = 0, Down = 1, Up = 2, TowardZero = 3 };
// dst = src1 op src2 in the low lane (the other lanes from src1) rounded as named, whatever MXCSR's
// rounding field says, exceptions suppressed (EVEX form; DAZ and FTZ still apply).
void EmitScalarRounded(ScalarArith op, bool is_double, EmbeddedRounding rounding, EmitterRegister dst,
                       EmitterRegister src1, EmitterRegister src2);
// The instruction needs AVX and clears the upper halves of the YMM registers, so no live 256-bit
// value may cross it.
void EmitVZEROUPPER();
