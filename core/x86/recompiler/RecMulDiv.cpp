// MULT, MULTU, DIV and DIVU of the first pipeline: LO and HI sign-extended from the 32-bit halves, and a
// multiply's LO also in rd. A division by zero and the one overflowing signed quotient take the
// interpreter's handler, which gives the console's answers for them.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"

#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {

void store_hilo(u32 dest) {
    EmitMOVSXDRegReg(RAX, EAX);
    EmitMOVSXDRegReg(RDX, EDX);
    EmitMovStore(state_op(&cpuRegs.lo.UD[0], 8), RAX);
    EmitMovStore(state_op(&cpuRegs.hi.UD[0], 8), RDX);
    if (dest != 0) EmitMovStore(gpr_op(dest), RAX);
}

void multiply(const Group3Object& op) {
    EmitMovLoad(EAX, gpr_op(rs(), 4));
    EmitGroup3Mem(op, gpr_op(rt(), 4));
    store_hilo(rd());
}

void divide(bool sign) {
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
    store_hilo(0);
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

} // namespace eerec::ops
