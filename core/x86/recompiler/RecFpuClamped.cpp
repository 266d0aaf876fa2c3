// The FPU's fast unit under the clamp settings. Operands are clamped with the integer form (every
// exponent-255 pattern becomes the largest finite value of its sign, finite values stay), results with the
// float form (MINSS/MAXSS, which also turn a NaN into the positive maximum). Additions and subtractions
// drop the low bits of the operand with the smaller exponent, as the PS2's adder does; the overflow and
// underflow bits of FCR31 are never written. Operands are copied into XMM0-XMM2, so the guest registers
// keep their values and only the destination changes.
#include "core/x86/recompiler/RecFpuClamped.h"
#include "core/x86/recompiler/RecFpuShared.h"
#include "core/x86/recompiler/Recompiler.h"

#include "common/Config.h"
#include "common/emitter/EmitterSimd.h"

#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {
using namespace fpu;

constexpr SimdDescriptor kAddSs = Desc(PF3, Map0F, 0x58), kMulSs = Desc(PF3, Map0F, 0x59),
                         kSubSs = Desc(PF3, Map0F, 0x5C), kDivSs = Desc(PF3, Map0F, 0x5E);
alignas(16) constexpr u32 kPosMax[4] = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF};
alignas(16) constexpr u32 kNegMax[4] = {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF};

bool overflow() { return EmuConfig.Cpu.Recompiler.fpuOverflow; }
bool extra() { return EmuConfig.Cpu.Recompiler.fpuExtraOverflow; }
bool both() { return overflow() && extra(); }

void int_clamp(EmitterRegister r) {
    EmitSimdOp3Mem(PMINSD, r, r, constant(kPosMax));
    EmitSimdOp3Mem(PMINUD, r, r, constant(kNegMax));
}
void float_clamp(EmitterRegister r) {
    EmitSimdOp3Mem(MIN.SS, r, r, constant(kPosMax));
    EmitSimdOp3Mem(MAX.SS, r, r, constant(kNegMax));
}
void limit_to_maximum(EmitterRegister r) {
    EmitSimdOp3Mem(MIN.SS, r, r, constant(kPosMax));
}

void load_operands() {
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitMOVSSLoad(XMM1, fpr(ft()));
}
void store(bool accumulator, EmitterRegister r) {
    EmitMOVSSStore(accumulator ? acc() : fpr(fd()), r);
}

// a = a + b or a - b on the aligned operands.
void ps2_add_sub(EmitterRegister a, EmitterRegister b, bool subtract) {
    EmitMOVQToGpr(EAX, a);
    EmitMOVQToGpr(EDX, b);
    align_words();
    EmitMOVQFromGpr(a, EAX);
    EmitMOVQFromGpr(b, EDX);
    EmitSimdOp3(subtract ? kSubSs : kAddSs, a, a, b);
}

enum class Arith { Add, Sub, Mul, Max, Min };
// fd (or ACC) = fs op ft.
void arith(Arith op, bool accumulator) {
    load_operands();
    const bool order = op == Arith::Max || op == Arith::Min;
    if ((order && overflow()) || both()) {
        int_clamp(XMM0);
        int_clamp(XMM1);
    }
    std::vector<u8*> done;
    switch (op) {
    case Arith::Add: ps2_add_sub(XMM0, XMM1, false); break;
    case Arith::Sub: ps2_add_sub(XMM0, XMM1, true); break;
    case Arith::Mul:
        multiply_fix(XMM0, XMM1, done);
        EmitSimdOp3(kMulSs, XMM0, XMM0, XMM1);
        break;
    case Arith::Max: EmitSimdOp3(MAX.SS, XMM0, XMM0, XMM1); break;
    case Arith::Min: EmitSimdOp3(MIN.SS, XMM0, XMM0, XMM1); break;
    }
    join(done);
    if (!order && overflow()) float_clamp(XMM0);
    store(accumulator, XMM0);
}

// A quotient by a zero divisor: the invalid or divide-by-zero flags and a maximum of the XOR of both signs.
void div() {
    const ControlWordScope scope(division_control_word());
    std::vector<u8*> done;
    load_operands();
    EmitAluMemImm(x86::AND, fcr31(), kDivFlagsKeep);
    u8* divide = jump_unless_zero(XMM1, XMM2);
    zero_divisor_flags(XMM0, XMM2);
    EmitSimdOp3(kXorPs, XMM0, XMM0, XMM1);
    EmitSimdOp3Mem(kAndPs, XMM0, XMM0, constant(kSignMask));
    EmitSimdOp3Mem(kOrPs, XMM0, XMM0, constant(kPosMax));
    done.push_back(EmitJccNear(Always, 0));
    SetJump32Target(divide);
    if (both()) {
        int_clamp(XMM0);
        int_clamp(XMM1);
    }
    EmitSimdOp3(kDivSs, XMM0, XMM0, XMM1);
    if (overflow()) float_clamp(XMM0);
    join(done);
    store(false, XMM0);
}

// A negative operand in r sets the invalid flags and loses its sign.
void negative_is_invalid(EmitterRegister r) {
    EmitMOVMSKPS(EAX, r);
    EmitTestRegImm(EAX, 1);
    u8* positive = EmitJccNear(CondE, 0);
    EmitAluMemImm(x86::OR, fcr31(), kInvalidFlags);
    EmitSimdOp3Mem(kAndPs, r, r, constant(kMaxMask));
    SetJump32Target(positive);
}

void sqrt() {
    const ControlWordScope scope(nearest_control_word());
    EmitMOVSSLoad(XMM0, fpr(ft()));
    EmitAluMemImm(x86::AND, fcr31(), kDivFlagsKeep);
    negative_is_invalid(XMM0);
    if (overflow()) limit_to_maximum(XMM0);
    EmitSimdOp3(SQRT.SS, XMM0, XMM0, XMM0);
    if (both()) float_clamp(XMM0);
    store(false, XMM0);
}

void rsqrt() {
    std::vector<u8*> done;
    load_operands();
    EmitAluMemImm(x86::AND, fcr31(), kDivFlagsKeep);
    negative_is_invalid(XMM1);
    u8* divide = jump_unless_zero(XMM1, XMM2);
    zero_divisor_flags(XMM0, XMM2);
    EmitSimdOp3Mem(kAndPs, XMM0, XMM0, constant(kSignMask));
    EmitSimdOp3Mem(kOrPs, XMM0, XMM0, constant(kPosMax));
    done.push_back(EmitJccNear(Always, 0));
    SetJump32Target(divide);
    if (extra()) limit_to_maximum(XMM1);
    if (both()) int_clamp(XMM0);
    EmitSimdOp3(SQRT.SS, XMM1, XMM1, XMM1);
    EmitSimdOp3(kDivSs, XMM0, XMM0, XMM1);
    if (overflow()) float_clamp(XMM0);
    join(done);
    store(false, XMM0);
}

// MADD: product + ACC; MSUB: ACC - product. The multiply fix does not apply here.
void madd_msub(bool subtract, bool accumulator) {
    load_operands();
    if (both()) {
        int_clamp(XMM0);
        int_clamp(XMM1);
    }
    EmitSimdOp3(kMulSs, XMM0, XMM0, XMM1);
    EmitMOVSSLoad(XMM1, acc());
    if (both()) {
        float_clamp(XMM0);
        float_clamp(XMM1);
    }
    const EmitterRegister result = subtract ? XMM1 : XMM0;
    if (subtract)
        ps2_add_sub(XMM1, XMM0, true);
    else
        ps2_add_sub(XMM0, XMM1, false);
    if (overflow()) float_clamp(result);
    store(accumulator, result);
}

void abs() {
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitSimdOp3Mem(kAndPs, XMM0, XMM0, constant(kMaxMask));
    if (overflow()) limit_to_maximum(XMM0);
    store(false, XMM0);
}
void neg() {
    EmitMOVSSLoad(XMM0, fpr(fs()));
    EmitSimdOp3Mem(kXorPs, XMM0, XMM0, constant(kSignMask));
    int_clamp(XMM0);
    store(false, XMM0);
}

// C.EQ (ZF), C.LT (CF) and C.LE (CF or ZF) on the clamped operands, whatever the settings.
void compare(ConditionCode holds) {
    load_operands();
    int_clamp(XMM0);
    int_clamp(XMM1);
    EmitSimdOp2(UCOMI.PS, XMM0, XMM1);
    set_condition_from_flags(holds);
}
} // namespace

bool fpu_clamped_unit() {
    return eeRecOptions.fpu_clamped;
}

bool compile_fpu_clamped() {
    switch (funct()) {
    case 0: arith(Arith::Add, false); return true;  // ADD.S
    case 1: arith(Arith::Sub, false); return true;  // SUB.S
    case 2: arith(Arith::Mul, false); return true;  // MUL.S
    case 3: div(); return true;                     // DIV.S
    case 4: sqrt(); return true;                    // SQRT.S
    case 5: abs(); return true;                     // ABS.S
    case 7: neg(); return true;                     // NEG.S
    case 22: rsqrt(); return true;                  // RSQRT.S
    case 24: arith(Arith::Add, true); return true;  // ADDA.S
    case 25: arith(Arith::Sub, true); return true;  // SUBA.S
    case 26: arith(Arith::Mul, true); return true;  // MULA.S
    case 28: madd_msub(false, false); return true;  // MADD.S
    case 29: madd_msub(true, false); return true;   // MSUB.S
    case 30: madd_msub(false, true); return true;   // MADDA.S
    case 31: madd_msub(true, true); return true;    // MSUBA.S
    case 40: arith(Arith::Max, false); return true; // MAX.S
    case 41: arith(Arith::Min, false); return true; // MIN.S
    case 50: compare(CondE); return true;           // C.EQ.S
    case 52: compare(CondB); return true;           // C.LT.S
    case 54: compare(CondBE); return true;          // C.LE.S
    default: return false;
    }
}

} // namespace eerec::ops
