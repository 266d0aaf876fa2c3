#pragma once
// The EE recompiler: a second R5900 CPU provider that runs guest code as compiled x86-64 blocks over the
// same register record, opcode table, vtlb and event test as the interpreter.

#include "core/ee/state/R5900.h"

extern const R5900Cpu recCpu;

struct EeRecOptions {
    s8 cycle_rate = 0;        // "EECycleRate", -3..3
    bool native = true;       // compile instruction families natively; off: every instruction calls the interpreter
    bool link_blocks = true;  // patch block exits to jump straight to their targets
    bool step_blocks = false; // leave generated code after every block (the differential runs this way)
};
// Read when blocks are compiled; change them only before a reset.
extern EeRecOptions eeRecOptions;

// Makes the recompiler the active provider, reserving and resetting it; false without host memory.
bool recSelect();
// Runs one block at the PC in step mode: 0 when it ran to its end, 1 for an exit request.
int recExecuteBlock();
// Compiles the block at pc when needed and returns the guest address after its last instruction.
u32 recBlockEnd(u32 pc);

// Counters for tests and benchmarks.
struct EeRecStats {
    u64 blocks_compiled = 0;
    u64 instructions_compiled = 0;
    u64 blocks_cleared = 0;
    u64 resets = 0;
};
const EeRecStats& recStats();
