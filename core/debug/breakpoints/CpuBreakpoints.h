#pragma once
// How the EE's and the IOP's interpreters and recompilers meet the breakpoint store: where a check site is
// needed, and the check itself, which stops the machine before the instruction at the CPU's pc.

#include "core/debug/breakpoints/Breakpoints.h"
#include "core/iop/memory/IopMemory.h"

// Bit 0: an enabled breakpoint at the instruction; bit 1: it is a branch and one lies in its delay slot.
u32 R5900CheckBreakpointWithDelaySlot(u32 pc);
u32 R3000CheckBreakpointWithDelaySlot(u32 pc);

// Whether a recompiler plants a check before the instruction: a breakpoint at it or in its delay slot, or
// memory checks while it (or its delay slot) reaches memory. False while the CPU has nothing armed.
bool EeDebugSiteNeeded(u32 pc, u32 word);
bool IopDebugSiteNeeded(u32 pc, u32 word);

// The check of the instruction at the CPU's pc: the skip-first site is passed once; a breakpoint stops when
// its condition holds, a memory check on the access (or the delay slot's) logs and stops as its action
// says. True when the machine stops (it is paused); the instruction has not run.
bool EeDebugStopBefore();
bool IopDebugStopBefore();

// The interpreters' tests before each instruction while armed: a table read per instruction (two for a
// load or store), true when the full check must run.
inline bool IopIsLoadStore(u32 word) {
    const u32 op = word >> 26;
    // The first MIPS level's loads (32-38) and stores (40-43, 46).
    return op >= 32 && op <= 46 && op != 39 && op != 44 && op != 45;
}
inline bool IopLoadStoreMayHit(u32 word, const u32* gpr) {
    if (!IopIsLoadStore(word)) return false;
    const u32 address = gpr[(word >> 21) & 31] + static_cast<u32>(static_cast<s32>(static_cast<s16>(word & 0xFFFF)));
    return breakPointPages[IopMemCheckPages].test(address);
}
inline bool IopIsBranch(u32 word) {
    const u32 op = word >> 26;
    return (op == 0 && ((word & 0x3E) == 8)) || (op >= 1 && op <= 7);
}
// jal, jalr and the linking REGIMM branches, which write a register before their delay slot runs.
inline bool IopBranchLinks(u32 word) {
    const u32 op = word >> 26;
    return op == 3 || (op == 1 && ((word >> 20) & 1)) || (op == 0 && (word & 0x3F) == 9);
}
// next: the word after a branch, read only for one.
template <typename ReadNext> inline bool IopDebugMayStop(u32 pc, u32 word, const u32* gpr, ReadNext next) {
    if (breakPointsArming.iopBreakpoints && BreakPointsMaybeAtOrAfter(DebugCpu::Iop, pc)) return true;
    if (!breakPointsArming.iopMemChecks) return false;
    if (word >> 26 >= 32) return IopLoadStoreMayHit(word, gpr);
    if (!IopIsBranch(word)) return false;
    // A slot may be based on the return address its branch writes first: the full check sees it.
    const u32 slot = next();
    return IopBranchLinks(word) ? IopIsLoadStore(slot) : IopLoadStoreMayHit(slot, gpr);
}
// The EE interpreter's: a breakpoint may lie here or in a delay slot here, or memory checks are armed.
inline bool EeDebugMayStop(u32 pc) {
    return breakPointsArming.eeMemChecks ||
           (breakPointsArming.eeBreakpoints && BreakPointsMaybeAtOrAfter(DebugCpu::Ee, pc));
}
