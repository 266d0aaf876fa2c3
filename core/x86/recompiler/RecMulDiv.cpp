// MULT, MULTU, DIV, DIVU and MADD, MADDU of both pipelines (the second's results in the upper halves of HI
// and LO): LO and HI sign-extended from the 32-bit halves, and a multiply's LO also in rd. A division by
// zero and the one overflowing signed quotient take the interpreter's handler, which gives the console's
// answers for them.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"

#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {

void store_hilo(u32 dest, int pipe) {
    EmitMOVSXDRegReg(RAX, EAX);
    EmitMOVSXDRegReg(RDX, EDX);
    EmitMovStore(state_op(&cpuRegs.lo.UD[pipe], 8), RAX);
    EmitMovStore(state_op(&cpuRegs.hi.UD[pipe], 8), RDX);
    if (dest != 0) EmitMovStore(gpr_op(dest), RAX);
}

void multiply(const Group3Object& op, int pipe = 0) {
    EmitMovLoad(EAX, gpr_op(rs(), 4));
    EmitGroup3Mem(op, gpr_op(rt(), 4));
    store_hilo(rd(), pipe);
}

// The 64-bit product added to the pipeline's HI:LO word pair, carrying from LO into HI.
void multiply_add(const Group3Object& op, int pipe) {
    EmitMovLoad(EAX, gpr_op(rs(), 4));
    EmitGroup3Mem(op, gpr_op(rt(), 4));
    EmitAluRegMem(x86::ADD, EAX, state_op(&cpuRegs.lo.UD[pipe], 4));
    EmitAluRegMem(ADC, EDX, state_op(&cpuRegs.hi.UD[pipe], 4));
    store_hilo(rd(), pipe);
}

void divide(bool sign, int pipe = 0) {
    std::vector<u8*> special;
    EmitMovLoad(ECX, gpr_op(rt(), 4));
    EmitTestRegReg(ECX, ECX);
    special.push_back(EmitJccNear(CondE, 0));
    EmitMovLoad(EAX, gpr_op(rs(), 4));
    if (sign) {
        EmitAluRegImm(x86::CMP, ECX, -1);
        u8* ordinary = EmitJccNear(CondNE, 0);
        EmitAluRegImm(x86::CMP, EAX, static_cast<s32>(0x80000000u));
        special.push_back(EmitJccNear(CondE, 0));
        SetJump32Target(ordinary);
        EmitCdq();
        EmitGroup3Reg(IDIV, ECX);
    } else {
        EmitAluRegReg(x86::XOR, EDX, EDX);
        EmitGroup3Reg(x86::DIV, ECX);
    }
    // LO the quotient, HI the remainder.
    store_hilo(0, pipe);
    u8* done = EmitJccNear(Always, 0);
    for (u8* j : special) SetJump32Target(j);
    emit_interpreter_call();
    SetJump32Target(done);
}

} // namespace

void MULT() { multiply(IMUL); }
void MULTU() { multiply(MUL); }
void DIV() { divide(true); }
void DIVU() { divide(false); }
void MULT1() { multiply(IMUL, 1); }
void MULTU1() { multiply(MUL, 1); }
void DIV1() { divide(true, 1); }
void DIVU1() { divide(false, 1); }
void MADD() { multiply_add(IMUL, 0); }
void MADDU() { multiply_add(MUL, 0); }
void MADD1() { multiply_add(IMUL, 1); }
void MADDU1() { multiply_add(MUL, 1); }

} // namespace eerec::ops
