// DIV, SQRT and RSQRT: the result goes straight into the Q lane the pipeline chose, the I and D bits wait
// in divFlag. Like the console's divider (and the interpreter), results are rounded once to nearest:
// computed in double, rounded to 24 bits there, then converted, which is exact in the run's toward-zero mode.

#include <algorithm>

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_sse.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
constexpr u32 kDivInvalid = 0x1040000, kDivByZero = 0x2080000;
constexpr u8 kDivLatency = 7, kRsqrtLatency = 13;

const VuRecConstants& kC = vuRecConstants();
IndirectOperand c(const u32 (&v)[4]) { return MakeAbsoluteOperand(v, 16); }

constexpr u32 field_mask(u32 f) { return 8u >> f; }

VuRegAllocator& regs(VuRecState& s) { return *s.regAlloc; }
IndirectOperand div_flag(VuRecState& s) { return MakeAbsoluteOperand(&s.divFlag, 4); }

// ZF clear when lane x of `v` is zero (either sign; denormals count as zero in the run's mode).
void test_zero(EmitterRegister t, EmitterRegister v) {
    EmitSimdOp3(XOR.PS, t, t, t);
    EmitCMPSS(CMPEQ, t, t, v);
    EmitSimdOp2(PTEST, t, t);
}

// The double in `d` rounded to the nearest float's bits and converted into lane x of `out`.
void nearest_float(EmitterRegister out, EmitterRegister d) {
    EmitSimdOp3Mem(PADDQ, d, d, c(kC.halfFloatUlp));
    EmitSimdOp3Mem(PAND, d, d, c(kC.floatBits));
    EmitCVTSD2SS(out, out, d);
}

void write_q(VuRecState& s, EmitterRegister v) {
    const EmitterRegister pq = XMM(kPqRegister);
    if (currentInfo(s).qWriteSlot == 0) EmitMOVSS(pq, pq, v);
    else EmitINSERTPS(pq, pq, v, 0x10);
    // A macro instruction's I and D reach status instance 0 at once.
    if (s.isCop2) {
        EmitAluRegImm(AND, R12D, 0xFFF3FFFF);
        EmitAluRegMem(OR, R12D, div_flag(s));
    }
}

void analyse(VuRecState& s, bool reads_fs, u8 latency) {
    const u32 w = s.currentWord;
    InstructionInfo& info = currentInfo(s);
    if (reads_fs) analyseReadVf(s, fs_of(w), field_mask(fsf_of(w)), info.lower.vfRead[0]);
    analyseReadVf(s, ft_of(w), field_mask(ftf_of(w)), info.lower.vfRead[1]);
    s.prog.ctx.scratch.q = latency;
    info.stall = std::max<u8>(info.stall, s.prog.ctx.block.pState.q);
}

// Sets divFlag to I when the sign of lane x of `v` is set; `v` keeps its sign.
void invalid_when_negative(VuRecState& s, EmitterRegister v) {
    EmitMOVMSKPS(EAX, v);
    EmitTestRegImm(EAX, 1);
    u8* positive = EmitForwardJump(1, CondE);
    EmitMovMemImm(div_flag(s), kDivInvalid);
    SetForwardJumpTarget(positive, 1);
}
}  // namespace

void vuRec_DIV(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse(s, true, kDivLatency);
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord;
    const EmitterRegister ft = ftf_of(w) ? regs(s).allocXmm(s32(ft_of(w)), 0, s32(field_mask(ftf_of(w))))
                                         : regs(s).allocXmm(s32(ft_of(w)));
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, s32(field_mask(fsf_of(w))));
    const EmitterRegister t = regs(s).allocXmm(-1);
    test_zero(t, ft);
    u8* divisor_nonzero = EmitForwardJump(1, CondE);
    // Zero divisor: the largest float with the quotient's sign; 0/0 is invalid, the rest divide by zero.
    test_zero(t, fs);
    EmitMovMemImm(div_flag(s), kDivByZero);
    u8* dividend_nonzero = EmitForwardJump(1, CondE);
    EmitMovMemImm(div_flag(s), kDivInvalid);
    SetForwardJumpTarget(dividend_nonzero, 1);
    EmitSimdOp3(XOR.PS, fs, fs, ft);
    EmitSimdOp3Mem(AND.PS, fs, fs, c(kC.sign));
    EmitSimdOp3Mem(OR.PS, fs, fs, c(kC.maxFloat));
    u8* done = EmitForwardJump(4, Always);
    SetForwardJumpTarget(divisor_nonzero, 1);
    EmitMovMemImm(div_flag(s), 0);
    clampOperandExtra(s, fs, 8);
    clampOperandExtra(s, ft, 8);
    EmitCVTSS2SD(t, t, ft);
    EmitCVTSS2SD(fs, fs, fs);
    EmitSimdOp3(IDIV.SD, fs, fs, t);
    nearest_float(fs, fs);
    clampResultExtra(s, fs, 8);
    clampResult(s, fs, 8);
    SetForwardJumpTarget(done, 4);
    write_q(s, fs);
    regs(s).clearNeeded(fs);
    regs(s).clearNeeded(ft);
    regs(s).clearNeeded(t);
}

void vuRec_SQRT(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse(s, false, kDivLatency);
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord;
    const EmitterRegister ft = regs(s).allocXmm(s32(ft_of(w)), 0, s32(field_mask(ftf_of(w))));
    const EmitterRegister t = regs(s).allocXmm(-1);
    EmitMovMemImm(div_flag(s), 0);
    // A negative zero (or denormal) is no invalid root, as the interpreter's divider has it.
    test_zero(t, ft);
    u8* zero = EmitForwardJump(1, CondNE);
    invalid_when_negative(s, ft);
    SetForwardJumpTarget(zero, 1);
    regs(s).clearNeeded(t);
    EmitSimdOp3Mem(AND.PS, ft, ft, c(kC.magnitude));
    if (overflowOn(s.vuIndex)) EmitSimdOp3Mem(MIN.SS, ft, ft, MakeAbsoluteOperand(kC.maxFloat, 4));
    EmitCVTSS2SD(ft, ft, ft);
    EmitSimdOp3(SQRT.SD, ft, ft, ft);
    nearest_float(ft, ft);
    write_q(s, ft);
    regs(s).clearNeeded(ft);
}

void vuRec_RSQRT(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse(s, true, kRsqrtLatency);
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord;
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, s32(field_mask(fsf_of(w))));
    const EmitterRegister ft = regs(s).allocXmm(s32(ft_of(w)), 0, s32(field_mask(ftf_of(w))));
    const EmitterRegister t = regs(s).allocXmm(-1);
    // A zero root: divide by zero, and invalid as well when the dividend is zero too (then the result is
    // the zero of the signs' XOR, else the largest float with it), as the interpreter's divider gives.
    test_zero(t, ft);
    u8* root_nonzero = EmitForwardJump(1, CondE);
    test_zero(t, fs);
    EmitSimdOp3(XOR.PS, fs, fs, ft);
    EmitSimdOp3Mem(AND.PS, fs, fs, c(kC.sign));
    EmitMovMemImm(div_flag(s), kDivByZero);
    u8* both_zero = EmitForwardJump(1, CondNE);
    EmitSimdOp3Mem(OR.PS, fs, fs, c(kC.maxFloat));
    u8* done = EmitForwardJump(4, Always);
    SetForwardJumpTarget(both_zero, 1);
    EmitMovMemImm(div_flag(s), kDivByZero | kDivInvalid);
    u8* done_zero = EmitForwardJump(4, Always);
    SetForwardJumpTarget(root_nonzero, 1);
    EmitMovMemImm(div_flag(s), 0);
    invalid_when_negative(s, ft);
    EmitSimdOp3Mem(AND.PS, ft, ft, c(kC.magnitude));
    EmitCVTSS2SD(ft, ft, ft);
    EmitSimdOp3(SQRT.SD, ft, ft, ft);
    clampOperandExtra(s, fs, 8);
    EmitCVTSS2SD(t, t, fs);
    EmitSimdOp3(IDIV.SD, t, t, ft);
    nearest_float(fs, t);
    clampResultExtra(s, fs, 8);
    clampResult(s, fs, 8);
    SetForwardJumpTarget(done, 4);
    SetForwardJumpTarget(done_zero, 4);
    write_q(s, fs);
    regs(s).clearNeeded(fs);
    regs(s).clearNeeded(ft);
    regs(s).clearNeeded(t);
}

}  // namespace qor::vu::rec
