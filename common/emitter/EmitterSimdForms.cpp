// The thin SIMD forms over the three core encoders.

#include "common/emitter/EmitterSimd.h"
#include "common/emitter/EmitterInternal.h"

#include "common/Assertions.h"

using namespace simd;
using namespace x86;

namespace {

constexpr SimdDescriptor kCMPPS = Desc(NoPrefix, Map0F, 0xC2), kCMPSS = Desc(PF3, Map0F, 0xC2);
constexpr SimdDescriptor kSHUFPS = Desc(NoPrefix, Map0F, 0xC6), kINSERTPS = Desc(P66, Map0F3A, 0x21);
constexpr SimdDescriptor kEXTRACTPS = Desc(P66, Map0F3A, 0x17, MoveAPS, NoSecondSource);
constexpr SimdDescriptor kPINSR = Desc(P66, Map0F3A, 0x22, MoveDQA, WideRm);
constexpr SimdDescriptor kPEXTR = Desc(P66, Map0F3A, 0x16, MoveDQA, NoSecondSource | WideRm);
constexpr SimdDescriptor kMOVDQ_IN = Desc(P66, Map0F, 0x6E, MoveDQA, NoSecondSource | WideRm);
constexpr SimdDescriptor kMOVDQ_OUT = Desc(P66, Map0F, 0x7E, MoveDQA, NoSecondSource | WideRm);
constexpr SimdDescriptor kMOVQ_XMM = Desc(PF3, Map0F, 0x7E, MoveDQA, NoSecondSource);
constexpr SimdDescriptor kMOVQ_STORE = Desc(P66, Map0F, 0xD6, MoveDQA, NoSecondSource);
constexpr SimdDescriptor kMOVSS = Desc(PF3, Map0F, 0x10), kMOVSS_STORE = Desc(PF3, Map0F, 0x11);
constexpr SimdDescriptor kMOVSD = Desc(PF2, Map0F, 0x10), kMOVSD_STORE = Desc(PF2, Map0F, 0x11);
constexpr SimdDescriptor kMOVMSKPS = Desc(NoPrefix, Map0F, 0x50, MoveAPS, NoSecondSource);
constexpr SimdDescriptor kPMOVMSKB = Desc(P66, Map0F, 0xD7, MoveDQA, NoSecondSource);
constexpr SimdDescriptor kCVTDQ2PS = Desc(NoPrefix, Map0F, 0x5B, MoveAPS, NoSecondSource);
constexpr SimdDescriptor kCVTTPS2DQ = Desc(PF3, Map0F, 0x5B, MoveAPS, NoSecondSource);
constexpr SimdDescriptor kCVTSS2SD = Desc(PF3, Map0F, 0x5A), kCVTSD2SS = Desc(PF2, Map0F, 0x5A);
constexpr SimdDescriptor kCVTSI2SS = Desc(PF3, Map0F, 0x2A, MoveAPS, WideRm);
constexpr SimdDescriptor kCVTTSS2SI = Desc(PF3, Map0F, 0x2C, MoveAPS, NoSecondSource | WideReg);

bool IsAlignedAbsolute(const IndirectOperand& m, const EmitterRegister& reg) {
    return !m.HasRegisters() && m.displacement % reg.width == 0;
}

const SimdMoveFamily& LegacyFamily(const SimdMoveFamily& family) {
    return family.aligned_load.bits == family.unaligned_load.bits ? MOVAPS : MOVUPS;
}

// The three-operand scalar move; with VEX a high src2 goes to the reg field through the store form.
void EmitScalarMove(SimdDescriptor load, SimdDescriptor store, EmitterRegister dst, EmitterRegister src1,
                    EmitterRegister src2) {
    if (src1.SameRegister(src2)) {
        EmitSimdRegMove(MOVAPS_PAIR, dst, src1);
        return;
    }
    if (UseVexEncoding && src2.IsHigh() && !dst.IsHigh()) {
        EmitSIMDImpl(store, src2, src1, dst);
        return;
    }
    EmitSIMDImpl(load, dst, src1, src2);
}

} // namespace

void EmitSimdOp2(SimdDescriptor d, EmitterRegister dst, EmitterRegister src) {
    EmitSIMDImpl(d, dst, dst, src);
}
void EmitSimdOp2Mem(SimdDescriptor d, EmitterRegister dst, const IndirectOperand& m) {
    EmitSIMDImplMem(d, dst, dst, m);
}
void EmitSimdOp2Imm(SimdDescriptor d, EmitterRegister dst, EmitterRegister src, u8 imm) {
    EmitSIMDImpl(d, dst, dst, src, 1);
    EmitByte(imm);
}
void EmitSimdOp3(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitSIMDImpl(d, dst, src1, src2);
}
void EmitSimdOp3Mem(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, const IndirectOperand& m) {
    EmitSIMDImplMem(d, dst, src1, m);
}
void EmitSimdOp3Imm(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, u8 imm) {
    EmitSIMDImpl(d, dst, src1, src2, 1);
    EmitByte(imm);
}

void EmitSimdShiftImm(const SimdShift& shift, EmitterRegister reg, u8 count) {
    EmitSIMDImplDigit(shift.imm, reg, reg, 1);
    EmitByte(count);
}

void EmitSimdByteShiftImm(const SimdShiftFamily& family, EmitterRegister reg, u8 count) {
    const SimdDescriptor d{(family.Q.imm.bits & ~(7u << 17)) | (DigitOf(family.Q.imm) + 1) << 17};
    EmitSIMDImplDigit(d, reg, reg, 1);
    EmitByte(count);
}

void EmitSimdBlendV(const SimdBlendV& blend, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2,
                    EmitterRegister mask) {
    if (UseVexEncoding) {
        EmitSIMDImpl(blend.vex, dst, src1, src2, 1);
        EmitByte(static_cast<u8>(mask.id << 4));
        return;
    }
    if (!mask.SameRegister(XMM0))
        ReportAssertionFailure(__FILE__, __LINE__, __func__, "legacy variable blends take their mask in XMM0");
    EmitSIMDImpl(blend.legacy, dst, src1, src2);
}

void EmitSimdRegMove(const SimdRegMovePair& pair, EmitterRegister dst, EmitterRegister src) {
    if (dst.SameRegister(src) && dst.width == src.width) return;
    if (UseVexEncoding && src.IsHigh() && !dst.IsHigh()) {
        EmitSIMDImpl(pair.store, src, src, dst);
        return;
    }
    EmitSIMDImpl(pair.load, dst, dst, src);
}

void EmitSimdLoad(const SimdMoveFamily& family, EmitterRegister reg, const IndirectOperand& m) {
    const bool aligned = IsAlignedAbsolute(m, reg);
    const SimdMoveFamily& used = UseVexEncoding ? family : LegacyFamily(family);
    EmitSIMDImplMem(aligned ? used.aligned_load : used.unaligned_load, reg, reg, m);
}

void EmitSimdStore(const SimdMoveFamily& family, const IndirectOperand& m, EmitterRegister reg) {
    const bool aligned = IsAlignedAbsolute(m, reg);
    const SimdMoveFamily& used = UseVexEncoding ? family : LegacyFamily(family);
    EmitSIMDImplMem(aligned ? family.aligned_store : used.unaligned_store, reg, reg, m);
}

void EmitSimdLoadAligned(EmitterRegister reg, const IndirectOperand& m) {
    EmitSIMDImplMem(MOVAPS.aligned_load, reg, reg, m);
}
void EmitSimdStoreAligned(const IndirectOperand& m, EmitterRegister reg) {
    EmitSIMDImplMem(MOVAPS.aligned_store, reg, reg, m);
}

void EmitMOVSS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitScalarMove(kMOVSS, kMOVSS_STORE, dst, src1, src2);
}
void EmitMOVSD(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitScalarMove(kMOVSD, kMOVSD_STORE, dst, src1, src2);
}

void EmitCMPPS(SimdCompare cmp, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitSimdOp3Imm(kCMPPS, dst, src1, src2, cmp.predicate);
}
void EmitCMPPSLoad(SimdCompare cmp, EmitterRegister dst, EmitterRegister src1, const IndirectOperand& m) {
    EmitSIMDImplMem(kCMPPS, dst, src1, m, 1);
    EmitByte(cmp.predicate);
}
void EmitCMPSS(SimdCompare cmp, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitSimdOp3Imm(kCMPSS, dst, src1, src2, cmp.predicate);
}
void EmitSHUFPS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, u8 imm) {
    EmitSimdOp3Imm(kSHUFPS, dst, src1, src2, imm);
}
void EmitINSERTPS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, u8 imm) {
    EmitSimdOp3Imm(kINSERTPS, dst, src1, src2, imm);
}
void EmitEXTRACTPSStore(const IndirectOperand& m32, EmitterRegister xmm, u8 imm) {
    EmitSIMDImplMem(kEXTRACTPS, xmm, xmm, m32, 1);
    EmitByte(imm);
}
void EmitPINSRQ(EmitterRegister xmm, EmitterRegister src1, EmitterRegister r, u8 imm) {
    EmitSimdOp3Imm(kPINSR, xmm, src1, r, imm);
}
void EmitPINSRQLoad(EmitterRegister xmm, EmitterRegister src1, const IndirectOperand& m, u8 imm) {
    EmitSIMDImplMem(kPINSR, xmm, src1, m, 1);
    EmitByte(imm);
}
void EmitPEXTRQ(EmitterRegister r, EmitterRegister xmm, u8 imm) {
    EmitSimdOp2Imm(kPEXTR, xmm, r, imm);
}
void EmitPEXTRQStore(const IndirectOperand& m, EmitterRegister xmm, u8 imm) {
    EmitSIMDImplMem(kPEXTR, xmm, xmm, m, 1);
    EmitByte(imm);
}
void EmitMOVQFromGpr(EmitterRegister xmm, EmitterRegister r) {
    EmitSimdOp2(kMOVDQ_IN, xmm, r);
}
void EmitMOVDLoad(EmitterRegister xmm, const IndirectOperand& m32) {
    EmitSimdOp2Mem(kMOVDQ_IN, xmm, m32);
}
void EmitMOVQToGpr(EmitterRegister r, EmitterRegister xmm) {
    EmitSimdOp2(kMOVDQ_OUT, xmm, r);
}
void EmitMOVQXmm(EmitterRegister dst, EmitterRegister src) {
    EmitSimdOp2(kMOVQ_XMM, dst, src);
}
void EmitMOVQStore(const IndirectOperand& m64, EmitterRegister xmm) {
    EmitSimdOp2Mem(kMOVQ_STORE, xmm, m64);
}
void EmitMOVSSLoad(EmitterRegister xmm, const IndirectOperand& m) {
    EmitSimdOp2Mem(WithFlags(kMOVSS, NoSecondSource), xmm, m);
}
void EmitMOVSSStore(const IndirectOperand& m, EmitterRegister xmm) {
    EmitSimdOp2Mem(WithFlags(kMOVSS_STORE, NoSecondSource), xmm, m);
}
void EmitMOVMSKPS(EmitterRegister r32, EmitterRegister xmm) {
    EmitSimdOp2(kMOVMSKPS, r32, xmm);
}
void EmitPMOVMSKB(EmitterRegister r32, EmitterRegister xmm) {
    EmitSimdOp2(kPMOVMSKB, r32, xmm);
}
void EmitCVTDQ2PS(EmitterRegister dst, EmitterRegister src) {
    EmitSimdOp2(kCVTDQ2PS, dst, src);
}
void EmitCVTTPS2DQ(EmitterRegister dst, EmitterRegister src) {
    EmitSimdOp2(kCVTTPS2DQ, dst, src);
}
void EmitCVTSS2SD(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitSimdOp3(kCVTSS2SD, dst, src1, src2);
}
void EmitCVTSD2SS(EmitterRegister dst, EmitterRegister src1, EmitterRegister src2) {
    EmitSimdOp3(kCVTSD2SS, dst, src1, src2);
}
void EmitCVTSI2SSLoad(EmitterRegister xmm, const IndirectOperand& m) {
    EmitSimdOp2Mem(kCVTSI2SS, xmm, m);
}
void EmitCVTTSS2SI(EmitterRegister r, EmitterRegister xmm) {
    EmitSimdOp2(kCVTTSS2SI, r, xmm);
}
void EmitCVTTSS2SILoad(EmitterRegister r, const IndirectOperand& m32) {
    EmitSimdOp2Mem(kCVTTSS2SI, r, m32);
}
void EmitSimdOpPlus1Load(SimdDescriptor d, const IndirectOperand& m, EmitterRegister xmm) {
    EmitSimdOp2Mem(WithFlags(WithOpcode(d, Opcode(d) + 1), NoSecondSource), xmm, m);
}
void EmitPMOVxBDLoad(SimdDescriptor base, EmitterRegister xmm, const IndirectOperand& m) {
    EmitSimdOp2Mem(WithOpcode(base, Opcode(base) + 1), xmm, m);
}
void EmitPMOVxWDLoad(SimdDescriptor base, EmitterRegister xmm, const IndirectOperand& m) {
    EmitSimdOp2Mem(WithOpcode(base, Opcode(base) + 3), xmm, m);
}
void EmitPMOVxDQ(SimdDescriptor base, EmitterRegister dst, EmitterRegister src) {
    EmitSimdOp2(WithOpcode(base, Opcode(base) + 5), dst, src);
}

void EmitLDMXCSR(const IndirectOperand& m32) {
    EmitRex(false, 0, MemoryRexX(m32), MemoryRexB(m32), false);
    EmitByte(0x0F);
    EmitByte(0xAE);
    EmitModRMMemory(2, m32, 0);
}

void EmitVZEROUPPER() {
    EmitByte(0xC5);
    EmitByte(0xF8);
    EmitByte(0x77);
}
