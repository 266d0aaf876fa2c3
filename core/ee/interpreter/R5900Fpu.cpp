// The EE's single-precision FPU: no infinities, NaNs or denormals, results truncated toward zero and
// clamped to the largest magnitude with FCR31's flags. The value rules are the ones the recompiled code
// uses (kiro_ops.h); ACC's overflow mark lives in accOverflow.
#include "common/Console.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/vtlb/Vtlb.h"
#include "sdk/r5900/kiro_ops.h"

namespace EeInterp {
namespace {
namespace kg = kiro_guest;

// The C_ compares write this bit and the BC1 branches test it. It lies inside kFcr31Stored, so it
// survives a CTC1 and can be read back by CFC1.
constexpr u32 kCondition = 1u << 23;
// FCR31 stores only the flags, the condition and two bits that always read as set.
constexpr u32 kFcr31Stored = 0x0083C078u, kFcr31Set = 0x01000001u;

u32 Fs() { return (cpuRegs.code >> 11) & 0x1F; }
u32 Ft() { return (cpuRegs.code >> 16) & 0x1F; }
u32 Fd() { return (cpuRegs.code >> 6) & 0x1F; }
// Only fd is a reference; fs and ft hand out copies of the raw bits.
u32& fd() { return fpuRegs.fpr[Fd()]; }
u32 fs() { return fpuRegs.fpr[Fs()]; }
u32 ft() { return fpuRegs.fpr[Ft()]; }
u32& fcr31() { return fpuRegs.fcr[31]; }

using Form = u32 (*)(u32 a, double ad, u32 b, double bd, double& out, u32& fcr31);
// Each form gets an operand twice, as raw bits and as the double they stand for, and updates FCR31
// in place through the reference. The double result is dropped, since the register file holds only
// bits.
u32 apply(Form form, u32 a, u32 b) {
    double unused;
    return form(a, kg::fpu_value(a), b, kg::fpu_value(b), unused, fcr31());
}
u32 add_form(u32 a, double ad, u32 b, double bd, double& out, u32& f) {
    return kg::fpu_fcr31_form<kg::fpu_add_fast, kg::fpu_add_slow, true>(a, ad, b, bd, out, f);
}
// Subtraction is addition with b negated. The bits and the double must change sign together
// because the addition receives both: for 3 - 2, b goes from 0x40000000 to 0xC0000000 and bd from
// 2.0 to -2.0.
u32 sub_form(u32 a, double ad, u32 b, double bd, double& out, u32& f) {
    return add_form(a, ad, b ^ 0x80000000u, -bd, out, f);
}
u32 mul_form(u32 a, double ad, u32 b, double bd, double& out, u32& f) {
    return kg::fpu_mul_d<true>(a, ad, b, bd, out, f);
}

void set_condition(bool v) {
    fcr31() = v ? (fcr31() | kCondition) : (fcr31() & ~kCondition);
}
// While a handler runs, pc is already at the delay slot, and the offset counts words from there. A
// branch at 0x1000 with an offset of -2 sees pc 0x1004 and goes to 0x0FFC.
u32 branch_target() {
    return cpuRegs.pc + (static_cast<u32>(Imm()) << 2);
}

// ACC and its overflow mark are written by the same call, so they stay a pair. The last two
// arguments are both u32 references, FCR31 first and the mark second; swapping them would still
// compile.
void acc_form(u32 (*op)(u32, double, u32, double, u32&, u32&)) {
    fpuRegs.acc = op(fs(), kg::fpu_value(fs()), ft(), kg::fpu_value(ft()), fcr31(), fpuRegs.accOverflow);
}
// Here the mark is an input next to ACC and the result goes to fd, while madda writes ACC back and
// passes the mark last.
void madd(bool sub) {
    double unused;
    fd() = kg::fpu_madd_d<true>(fpuRegs.acc, fpuRegs.accOverflow, fs(), kg::fpu_value(fs()), ft(),
                                kg::fpu_value(ft()), sub, unused, fcr31());
}
void madda(bool sub) {
    fpuRegs.acc = kg::fpu_madda_d<true>(fpuRegs.acc, fs(), kg::fpu_value(fs()), ft(), kg::fpu_value(ft()), sub,
                                        fcr31(), fpuRegs.accOverflow);
}
} // namespace

void ADD_S() { fd() = apply(add_form, fs(), ft()); }
void SUB_S() { fd() = apply(sub_form, fs(), ft()); }
void MUL_S() { fd() = apply(mul_form, fs(), ft()); }
// A divisor with a zero exponent counts as zero. 1.0 / 0 raises the divide flag and 0 / 0 the
// invalid flag; the quotient is written in both cases.
void DIV_S() {
    const u32 a = fs(), b = ft();
    fcr31() &= ~kg::kFpuInvalidOrDivide;
    if (kg::fpu_exponent(b) == 0) fcr31() |= kg::fpu_exponent(a) == 0 ? kg::kFpuInvalid : kg::kFpuDivide;
    fd() = kg::fpu_div(a, b);
}
// The operand is ft, not fs as in ABS_S, NEG_S and MOV_S.
void SQRT_S() {
    double unused;
    fd() = kg::fpu_sqrt_d(ft(), kg::fpu_value(ft()), unused, fcr31());
}
void RSQRT_S() {
    double unused;
    fd() = kg::fpu_rsqrt_d(fs(), kg::fpu_value(fs()), ft(), kg::fpu_value(ft()), unused, fcr31());
}
void ABS_S() {
    kg::fpu_set_flags(fcr31(), 0);
    fd() = kg::fpu_abs(fs());
}
void NEG_S() {
    kg::fpu_set_flags(fcr31(), 0);
    fd() = kg::fpu_neg(fs());
}
// A plain copy of the bits, which leaves FCR31 alone.
void MOV_S() { fd() = fs(); }
void MAX_S() {
    kg::fpu_set_flags(fcr31(), 0);
    fd() = kg::fpu_max(fs(), ft());
}
void MIN_S() {
    kg::fpu_set_flags(fcr31(), 0);
    fd() = kg::fpu_min(fs(), ft());
}
void ADDA_S() { acc_form(kg::fpu_adda_d<true>); }
void SUBA_S() { acc_form(kg::fpu_suba_d<true>); }
void MULA_S() { acc_form(kg::fpu_mula_d<true>); }
void MADD_S() { madd(false); }
void MSUB_S() { madd(true); }
void MADDA_S() { madda(false); }
void MSUBA_S() { madda(true); }
void CVT_W() { fd() = kg::fpu_cvt_w_s(fs()); }
void CVT_S() { fd() = kg::fpu_cvt_s_w(fs()); }
void C_F() { set_condition(false); }
void C_EQ() { set_condition(kg::fpu_eq(fs(), ft())); }
void C_LT() { set_condition(kg::fpu_lt(fs(), ft())); }
void C_LE() { set_condition(kg::fpu_le(fs(), ft())); }

void MFC1() { set32(Rt(), fpuRegs.fpr[Fs()]); }
// FPR 0 is an ordinary register, so this needs no check for zero, unlike a write to a general
// register.
void MTC1() { fpuRegs.fpr[Fs()] = gpr(Rt()).UL[0]; }
// The control registers decode only their top address bit: 0-15 read as FCR0, 16-31 as FCR31.
void CFC1() { set32(Rt(), Fs() < 16 ? fpuRegs.fcr[0] : (fcr31() & kFcr31Stored) | kFcr31Set); }
// Only register 31 can be written, although CFC1 reads FCR31 through 16-31. Writing 0xFFFFFFFF
// leaves 0x0183C079.
void CTC1() {
    if (Fs() == 31) fcr31() = (gpr(Rt()).UL[0] & kFcr31Stored) | kFcr31Set;
}

void BC1F() {
    if (!(fcr31() & kCondition)) ee_interp_do_branch_any(branch_target());
}
void BC1T() {
    if (fcr31() & kCondition) ee_interp_do_branch_any(branch_target());
}
// The likely forms step over the delay slot when not taken. The return keeps that step off the
// taken path, where pc belongs to the branch.
void BC1FL() {
    if (!(fcr31() & kCondition)) return ee_interp_do_branch_any(branch_target());
    cpuRegs.pc += 4;
}
void BC1TL() {
    if (fcr31() & kCondition) return ee_interp_do_branch_any(branch_target());
    cpuRegs.pc += 4;
}

// A misaligned address is logged and the load dropped, so ft keeps its old value.
void LWC1() {
    const u32 a = gpr(Rs()).UL[0] + static_cast<u32>(Imm());
    if (a & 3) {
        LogError("FPU (LWC1 Opcode): Invalid Unaligned Memory Address");
        return;
    }
    fpuRegs.fpr[Ft()] = VtlbRead32(a);
}
void SWC1() {
    const u32 a = gpr(Rs()).UL[0] + static_cast<u32>(Imm());
    if (a & 3) {
        LogError("FPU (SWC1 Opcode): Invalid Unaligned Memory Address");
        return;
    }
    VtlbWrite32(a, fpuRegs.fpr[Ft()]);
}
} // namespace EeInterp
