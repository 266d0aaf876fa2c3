#pragma once
// The core IOP's x86-64 recompiler: a second IOP CPU provider over the same register record, memory map and
// event test as the interpreter. Blocks run from a guest address to the first branch or jump; ALU and
// shift instructions are compiled natively, every other instruction (and the closing branch with its delay
// slot) calls the interpreter's handler. Compiled code follows the System V convention of the host.

#include "core/iop/state/IopState.h"

extern const IopCpuProvider IopRecompilerCpu;

s32 IopRecExecuteBlock(s32 eeCycles);
// Runs the one block at pc (compiling it when needed); the differential runs the recompiler this way.
void IopRecRunOneBlock();
// Compiles the block at pc when it is not compiled yet, running nothing (the compile-speed measure).
void IopRecCompileOnly();

struct IopRecStats {
    u64 blocksCompiled = 0;
    u64 instructionsCompiled = 0;
    u64 nativeInstructions = 0;
    u64 blocksCleared = 0;
    u64 resets = 0;
};
const IopRecStats& IopRecGetStats();
