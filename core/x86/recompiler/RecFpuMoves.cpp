// The FPU register moves that carry bits unchanged: MFC1 (sign-extended into the GPR), MTC1 and MOV.S.
// The arithmetic, conversions and the moves that touch FCR31 call the interpreter, whose float model is
// the console's.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"

using namespace x86;

namespace eerec::ops {
namespace {
u32 fs() { return rd(); }
u32 fd() { return sa(); }
} // namespace

void MFC1() {
    if (rt() == 0) return;
    EmitMOVSXDLoad(RAX, state_op(&fpuRegs.fpr[fs()], 4));
    EmitMovStore(gpr_op(rt()), RAX);
}
void MTC1() {
    EmitMovLoad(EAX, gpr_op(rt(), 4));
    EmitMovStore(state_op(&fpuRegs.fpr[fs()], 4), EAX);
}
void MOV_S() {
    EmitMovLoad(EAX, state_op(&fpuRegs.fpr[fs()], 4));
    EmitMovStore(state_op(&fpuRegs.fpr[fd()], 4), EAX);
}

} // namespace eerec::ops
