// The FPU register moves that carry bits unchanged: MFC1 (sign-extended into the GPR), MTC1 and MOV.S,
// with the general register in the register cache.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/XmmCache.h"

using namespace x86;

namespace eerec::ops {
namespace {
u32 fs() { return rd(); }
u32 fd() { return sa(); }
} // namespace

// The FPU registers in memory: out of the XMM cache first.
void MFC1() {
    if (rt() == 0) return;
    _flushXmmReg(kXmmFpr + fs());
    EmitMOVSXDLoad(_allocX86reg(rt(), RegWrite), state_op(&fpuRegs.fpr[fs()], 4));
}
void MTC1() {
    _flushXmmReg(kXmmFpr + fs());
    EmitMovStore(state_op(&fpuRegs.fpr[fs()], 4), _allocX86reg(rt(), RegRead).WithWidth(4));
}
void MOV_S() {
    _flushXmmReg(kXmmFpr + fs());
    _flushXmmReg(kXmmFpr + fd());
    EmitMovLoad(EAX, state_op(&fpuRegs.fpr[fs()], 4));
    EmitMovStore(state_op(&fpuRegs.fpr[fd()], 4), EAX);
}

} // namespace eerec::ops
