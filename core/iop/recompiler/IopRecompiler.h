#pragma once
// The core IOP's x86-64 recompiler: a second IOP CPU provider over the same register record, memory map and
// event test as the interpreter. A block runs from a guest address to its first branch and delay slot;
// ALU, shift, multiply/divide, loads, stores, branches, COP0 and SYSCALL/BREAK are compiled natively with
// the constants of the block folded in, the rest calls the interpreter's handler. Blocks whose exit has a
// constant target jump straight into each other; each exit counts the slice and runs the event test when
// an event is due. Compiled code follows the System V convention of the host.

#include "core/iop/state/IopState.h"

extern const IopCpuProvider IopRecompilerCpu;

s32 IopRecExecuteBlock(s32 eeCycles);
// Runs the one block at pc (compiling it when needed); the differential runs the recompiler this way.
void IopRecRunOneBlock();
// Compiles the block at pc when it is not compiled yet, running nothing (the compile-speed measure).
void IopRecCompileOnly();

// A fault planted on purpose, so that the differential shows it catches one: while set, ADDU compiles as SUBU.
void IopRecPlantFault(bool on);

struct IopRecStats {
    u64 blocksCompiled = 0;
    u64 instructionsCompiled = 0;
    u64 nativeInstructions = 0;
    u64 blocksCleared = 0;
    u64 resets = 0;
};
const IopRecStats& IopRecGetStats();
