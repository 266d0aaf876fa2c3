// The FPU register moves that carry bits unchanged: MFC1 (sign-extended into the GPR), MTC1 and MOV.S,
// with the general register in the register cache and the FPU's in the XMM cache.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/XmmCache.h"

#include "common/emitter/EmitterSimd.h"

using namespace x86;

namespace eerec::ops {
namespace {
u32 fs() { return rd(); }
u32 fd() { return sa(); }
// The FPU registers in the XMM cache, where its pool has room for two.
bool fpu_cached() {
    return CacheXmmPool(GetCallingConvention()).count >= 2;
}
} // namespace

void MFC1() {
    if (rt() == 0) return;
    if (!fpu_cached()) {
        _flushXmmReg(kXmmFpr + fs());
        EmitMOVSXDLoad(_allocX86reg(rt(), RegWrite), state_op(&fpuRegs.fpr[fs()], 4));
        return;
    }
    const EmitterRegister source = _allocXmmReg(kXmmFpr + fs(), RegRead);
    const EmitterRegister dest = _allocX86reg(rt(), RegWrite);
    EmitMOVQToGpr(dest.WithWidth(4), source);
    EmitMOVSXDRegReg(dest, dest.WithWidth(4));
}
void MTC1() {
    if (!fpu_cached()) {
        _flushXmmReg(kXmmFpr + fs());
        EmitMovStore(state_op(&fpuRegs.fpr[fs()], 4), _allocX86reg(rt(), RegRead).WithWidth(4));
        return;
    }
    const EmitterRegister source = _allocX86reg(rt(), RegRead);
    EmitMOVQFromGpr(_allocXmmReg(kXmmFpr + fs(), RegWrite), source.WithWidth(4));
}
void MOV_S() {
    fpr_fact_copied(fd(), fs());
    if (!fpu_cached()) {
        _flushXmmReg(kXmmFpr + fs());
        _flushXmmReg(kXmmFpr + fd());
        EmitMovLoad(EAX, state_op(&fpuRegs.fpr[fs()], 4));
        EmitMovStore(state_op(&fpuRegs.fpr[fd()], 4), EAX);
        return;
    }
    const EmitterRegister source = _allocXmmReg(kXmmFpr + fs(), RegRead);
    EmitSimdRegMove(MOVAPS_PAIR, _allocXmmReg(kXmmFpr + fd(), RegWrite), source);
}

} // namespace eerec::ops
