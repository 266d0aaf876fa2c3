// The FPU's full-precision unit: arithmetic in SSE double precision on exact images of the PS2 operands, so
// that the exponent-255 patterns (IEEE infinities and NaNs, ordinary numbers up to 2^129 on the PS2) keep
// their values, with each result converted back by the PS2's overflow and underflow rules into FCR31's O
// and U bits and the accumulator's overflow word. Operands are copied into XMM0-XMM3, so no guest register
// but the destination changes.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecFpuFull.h"
#include "core/x86/recompiler/RecFpuShared.h"

#include "common/Config.h"
#include "common/emitter/EmitterSimd.h"

#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {
using namespace fpu;
constexpr SimdDescriptor kAddSd = Desc(PF2, Map0F, 0x58), kMulSd = Desc(PF2, Map0F, 0x59),
                          kSubSd = Desc(PF2, Map0F, 0x5C), kDivSd = Desc(PF2, Map0F, 0x5E),
                          kAndPd = Desc(P66, Map0F, 0x54, MoveAPD, Commutative);

constexpr s32 kOverUnderKeep = static_cast<s32>(0xFFFF3FFFu), kOverflowFlags = 0x8010, kUnderflowFlags = 0x4008;

alignas(16) constexpr u32 kPosInf[4] = {0x7F800000, 0, 0, 0};
alignas(16) constexpr u32 kNegInf[4] = {0xFF800000, 0, 0, 0};
alignas(16) constexpr u32 kSingleUnit[4] = {0x00800000, 0, 0, 0};
alignas(16) constexpr u64 kDoubleUnit[2] = {0x0010000000000000, 0};
alignas(16) constexpr u64 kDouble2p128[2] = {0x47F0000000000000, 0};
alignas(16) constexpr u64 kDouble2p129[2] = {0x4800000000000000, 0};
alignas(16) constexpr u64 kDouble2m126[2] = {0x3810000000000000, 0};
alignas(16) constexpr u64 kDoubleAbs[2] = {0x7FFFFFFFFFFFFFFF, 0};

// A compare of r with a constant and a jump on its outcome, to be joined later.
void compare_jump(SimdDescriptor compare, EmitterRegister r, const void* c, ConditionCode cc, std::vector<u8*>& to) {
    EmitSimdOp2Mem(compare, r, constant(c));
    to.push_back(EmitJccNear(cc, 0));
}

// r's single becomes an exact double; an exponent-255 pattern (which compares unordered or equal with an
// infinity) is taken down one exponent, converted and taken up one in the double.
void to_double(EmitterRegister r) {
    std::vector<u8*> special, done;
    compare_jump(UCOMI.PS, r, kPosInf, CondE, special);
    compare_jump(UCOMI.PS, r, kNegInf, CondE, special);
    EmitCVTSS2SD(r, r, r);
    done.push_back(EmitJccNear(Always, 0));
    join(special);
    EmitSimdOp3Mem(PSUBD, r, r, constant(kSingleUnit));
    EmitCVTSS2SD(r, r, r);
    EmitSimdOp3Mem(PADDQ, r, r, constant(kDoubleUnit));
    join(done);
}

struct Conversion {
    bool update_flags;
    bool accumulator;
    bool keep_underflow_mantissa;
};

// The OR of the saturation: the sign of the double in r with magnitude 0x7FFFFFFF, O and SO set.
void saturate(EmitterRegister r, const Conversion& c) {
    EmitCVTSD2SS(r, r, r);
    EmitSimdOp3Mem(kOrPs, r, r, constant(kMaxMask));
    if (c.update_flags) {
        EmitAluMemImm(x86::OR, fcr31(), kOverflowFlags);
        if (c.accumulator) EmitAluMemImm(x86::OR, acc_overflow(), 1);
    }
}

// r's double becomes a PS2 single; t is a temporary. Magnitudes from 2^128 up to 2^129 take exponent 255;
// larger ones (also those that round up to 2^129) saturate with the overflow flags; below 2^-126 a signed
// zero, or with the kept mantissa the double's top 23 fraction bits under exponent 0, with the underflow
// flags when the value is not zero.
void to_ps2_single(EmitterRegister r, EmitterRegister t, const Conversion& c) {
    std::vector<u8*> done, over, under, saturated;
    if (c.update_flags) {
        EmitAluMemImm(x86::AND, fcr31(), kOverUnderKeep);
        if (c.accumulator) EmitAluMemImm(x86::AND, acc_overflow(), ~1);
    }
    EmitSimdRegMove(MOVAPS_PAIR, t, r);
    EmitSimdOp3Mem(kAndPd, t, t, constant(kDoubleAbs));
    compare_jump(UCOMI.PD, t, kDouble2p128, CondAE, over);
    compare_jump(UCOMI.PD, t, kDouble2m126, CondB, under);
    EmitCVTSD2SS(r, r, r);
    done.push_back(EmitJccNear(Always, 0));

    join(over);
    compare_jump(UCOMI.PD, t, kDouble2p129, CondAE, saturated);
    EmitSimdOp3Mem(PSUBQ, r, r, constant(kDoubleUnit));
    EmitCVTSD2SS(t, t, r);
    // Half the value rounded up to 2^128 (an infinity) is a value of 2^129: saturated.
    EmitMOVQToGpr(EAX, t);
    EmitAluRegImm(x86::AND, EAX, 0x7F800000);
    EmitAluRegImm(x86::CMP, EAX, 0x7F800000);
    saturated.push_back(EmitJccNear(CondE, 0));
    EmitSimdOp3Mem(PADDD, t, t, constant(kSingleUnit));
    EmitSimdRegMove(MOVAPS_PAIR, r, t);
    done.push_back(EmitJccNear(Always, 0));
    join(saturated);
    saturate(r, c);
    done.push_back(EmitJccNear(Always, 0));

    join(under);
    if (c.update_flags) {
        std::vector<u8*> zero;
        EmitSimdOp3(kXorPs, t, t, t);
        EmitSimdOp2(UCOMI.PD, r, t);
        zero.push_back(EmitJccNear(CondE, 0));
        EmitAluMemImm(x86::OR, fcr31(), kUnderflowFlags);
        if (c.keep_underflow_mantissa) {
            EmitSimdRegMove(MOVAPS_PAIR, t, r);
            EmitSimdShiftImm(PSLL.Q, t, 12);
            EmitSimdShiftImm(PSRL.Q, t, 41);
            EmitSimdShiftImm(PSRL.Q, r, 63);
            EmitSimdShiftImm(PSLL.Q, r, 31);
            EmitSimdOp3(POR, r, r, t);
            done.push_back(EmitJccNear(Always, 0));
        }
        join(zero);
    }
    EmitCVTSD2SS(r, r, r);
    EmitSimdOp3Mem(kAndPs, r, r, constant(kSignMask));
    join(done);
}

void store_result(bool accumulator, EmitterRegister r) {
    EmitMOVSSStore(accumulator ? acc() : fpr(fd()), r);
}

// ADD, SUB and their accumulator forms: aligned, exact in the double, converted with the kept mantissa.
void add_sub(bool subtract, bool accumulator) {
    EmitMovLoad(EAX, fpr(fs()));
    EmitMovLoad(EDX, fpr(ft()));
    align_words();
    EmitMOVQFromGpr(XMM0, EAX);
    EmitMOVQFromGpr(XMM1, EDX);
    to_double(XMM0);
    to_double(XMM1);
    EmitSimdOp3(subtract ? kSubSd : kAddSd, XMM0, XMM0, XMM1);
    to_ps2_single(XMM0, XMM2, {true, accumulator, true});
    store_result(accumulator, XMM0);
}

// The product of the singles in a and b into a as a PS2 single. Under "FpuMulHack" 0.25 times pi (by their
// bits, a first) gives the game's constant.
void multiply(EmitterRegister a, EmitterRegister b, EmitterRegister t, const Conversion& c, bool mul_fix) {
    std::vector<u8*> done;
    if (mul_fix) multiply_fix(a, b, done);
    to_double(a);
    to_double(b);
    EmitSimdOp3(kMulSd, a, a, b);
    to_ps2_single(a, t, c);
    join(done);
}

void mul(bool accumulator) {
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitMOVSSLoad(XMM1, fpr(ft()));
    multiply(XMM0, XMM1, XMM2, {true, accumulator, false}, true);
    store_result(accumulator, XMM0);
}

void div() {
    const ControlWordScope scope(division_control_word());
    std::vector<u8*> done;
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitMOVSSLoad(XMM1, fpr(ft()));
    EmitAluMemImm(x86::AND, fcr31(), kDivFlagsKeep);
    u8* divide = jump_unless_zero(XMM1, XMM2);
    zero_divisor_flags(XMM0, XMM2);
    EmitSimdOp3(kXorPs, XMM0, XMM0, XMM1);
    signed_maximum(XMM0);
    done.push_back(EmitJccNear(Always, 0));
    SetJump32Target(divide);
    to_double(XMM0);
    to_double(XMM1);
    EmitSimdOp3(kDivSd, XMM0, XMM0, XMM1);
    to_ps2_single(XMM0, XMM2, {false, false, false});
    join(done);
    store_result(false, XMM0);
}

// A negative operand in EAX sets the invalid flags and loses its sign.
void negative_operand_is_invalid() {
    EmitTestRegReg(EAX, EAX);
    u8* positive = EmitJccNear(CondNS, 0);
    EmitAluMemImm(x86::OR, fcr31(), kInvalidFlags);
    EmitAluRegImm(x86::AND, EAX, 0x7FFFFFFF);
    SetJump32Target(positive);
}

void sqrt() {
    const ControlWordScope scope(nearest_control_word());
    EmitAluMemImm(x86::AND, fcr31(), kDivFlagsKeep);
    EmitMovLoad(EAX, fpr(ft()));
    negative_operand_is_invalid();
    EmitMOVQFromGpr(XMM0, EAX);
    to_double(XMM0);
    EmitSimdOp3(SQRT.SD, XMM0, XMM0, XMM0);
    to_ps2_single(XMM0, XMM2, {false, false, false});
    store_result(false, XMM0);
}

void rsqrt() {
    const ControlWordScope scope(nearest_control_word());
    std::vector<u8*> done;
    EmitAluMemImm(x86::AND, fcr31(), kDivFlagsKeep);
    EmitMovLoad(EAX, fpr(ft()));
    negative_operand_is_invalid();
    EmitMOVQFromGpr(XMM1, EAX);
    EmitMOVSSLoad(XMM0, fpr(fs()));
    u8* divide = jump_unless_zero(XMM1, XMM2);
    zero_divisor_flags(XMM0, XMM2);
    signed_maximum(XMM0);
    done.push_back(EmitJccNear(Always, 0));
    SetJump32Target(divide);
    to_double(XMM1);
    to_double(XMM0);
    EmitSimdOp3(SQRT.SD, XMM1, XMM1, XMM1);
    EmitSimdOp3(kDivSd, XMM0, XMM0, XMM1);
    to_ps2_single(XMM0, XMM2, {false, false, false});
    join(done);
    store_result(false, XMM0);
}

// MADD, MSUB and their accumulator forms: the product as a PS2 single with its own overflow test, aligned
// with ACC, then ACC plus or minus it. An overflowed product, or an ACC that overflowed before, gives a
// saturated result of the sign at hand.
void madd_msub(bool subtract, bool accumulator) {
    std::vector<u8*> done, overflow;
    // The product's overflow is read from O below: cleared first, also for the fixed product that skips
    // the conversion.
    EmitAluMemImm(x86::AND, fcr31(), kOverUnderKeep);
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitMOVSSLoad(XMM1, fpr(ft()));
    multiply(XMM0, XMM1, XMM2, {true, false, false}, true);
    EmitMovLoad(EAX, acc());
    EmitMOVQToGpr(EDX, XMM0);
    align_words();
    EmitMOVQFromGpr(XMM1, EAX); // ACC
    EmitMOVQFromGpr(XMM0, EDX); // the product
    EmitTestMemImm(fcr31(), 0x8000);
    u8* product_overflow = EmitJccNear(CondNE, 0);
    to_double(XMM0);
    EmitTestMemImm(acc_overflow(), 1);
    overflow.push_back(EmitJccNear(CondNE, 0));
    to_double(XMM1);
    EmitSimdOp3(subtract ? kSubSd : kAddSd, XMM1, XMM1, XMM0);
    to_ps2_single(XMM1, XMM2, {true, accumulator, true});
    done.push_back(EmitJccNear(Always, 0));

    SetJump32Target(product_overflow);
    if (subtract) EmitSimdOp3Mem(kXorPs, XMM0, XMM0, constant(kSignMask));
    EmitSimdRegMove(MOVAPS_PAIR, XMM1, XMM0);
    join(overflow);
    signed_maximum(XMM1);
    EmitAluMemImm(x86::AND, fcr31(), kOverUnderKeep);
    EmitAluMemImm(x86::OR, fcr31(), kOverflowFlags);
    if (accumulator) EmitAluMemImm(x86::OR, acc_overflow(), 1);
    join(done);
    store_result(accumulator, XMM1);
}

// C.EQ, C.LT and C.LE on the exact values.
void compare(ConditionCode holds) {
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitMOVSSLoad(XMM1, fpr(ft()));
    to_double(XMM0);
    to_double(XMM1);
    EmitSimdOp2(UCOMI.PD, XMM0, XMM1);
    set_condition_from_flags(holds);
}
} // namespace

bool fpu_full_mode() {
    return EmuConfig.Cpu.Recompiler.fpuFullMode;
}

bool compile_fpu_full() {
    switch (funct()) {
    case 0: add_sub(false, false); return true;   // ADD.S
    case 1: add_sub(true, false); return true;    // SUB.S
    case 2: mul(false); return true;              // MUL.S
    case 3: div(); return true;                   // DIV.S
    case 4: sqrt(); return true;                  // SQRT.S
    case 22: rsqrt(); return true;                // RSQRT.S
    case 24: add_sub(false, true); return true;   // ADDA.S
    case 25: add_sub(true, true); return true;    // SUBA.S
    case 26: mul(true); return true;              // MULA.S
    case 28: madd_msub(false, false); return true; // MADD.S
    case 29: madd_msub(true, false); return true;  // MSUB.S
    case 30: madd_msub(false, true); return true;  // MADDA.S
    case 31: madd_msub(true, true); return true;   // MSUBA.S
    case 50: compare(CondE); return true;          // C.EQ.S
    case 52: compare(CondB); return true;          // C.LT.S
    case 54: compare(CondBE); return true;         // C.LE.S
    default: return false;
    }
}

} // namespace eerec::ops
