// The debugger's execution breakpoints and memory checks, planted in front of the instructions concerned
// when a block is compiled: the same check the interpreter runs, so both stop at the same instruction. A
// check that fires pauses the machine and leaves generated code with pc on the instruction, which has not
// run yet. The breakpoint store resets this back end whenever its lists change.
#include "core/iop/recompiler/IopRecInternal.h"

#include "core/debug/breakpoints/CpuBreakpoints.h"

using namespace x86;

namespace ioprec {
namespace {

bool debug_check() {
    return IopDebugStopBefore();
}

} // namespace

void emit_debugger_hooks(u32 w, u32 address) {
    if (b.delay || !BreakPointsArmed(DebugCpu::Iop) || !IopDebugSiteNeeded(address, w)) return;
    flush_consts();
    flush_cycles();
    EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(address));
    EmitCallRegArgs(reinterpret_cast<const void*>(&debug_check));
    EmitTestRegReg(AL, AL);
    EmitJccTo(CondNE, stubs.exit);
}

} // namespace ioprec
