#pragma once
// The EE recompiler: a second R5900 CPU provider that runs guest code as compiled x86-64 blocks over the
// same register record, opcode table, vtlb and event test as the interpreter.

#include "common/emitter/EmitterSimd.h"
#include "core/ee/state/R5900.h"

extern const R5900Cpu recCpu;

struct EeRecOptions {
    s8 cycle_rate = 0;        // "EECycleRate", -3..3
    bool native = true;       // compile instruction families natively; off: every instruction calls the interpreter
    bool link_blocks = true;  // patch block exits to jump straight to their targets
    bool step_blocks = false; // leave generated code after every block (the differential runs this way)
    bool full_vu0_sync = false; // "FullVU0SyncHack": every COP2 word steps with a running VU0 program
    bool vu_flag_hack = false;  // "vuFlagHack": VU flags computed only where the block reads them
    bool wait_loop = false;     // "WaitLoop": a loop that only polls goes straight to the next event
    bool skip_mpeg = false;     // "SkipMPEGHack": the library's end-of-video test always answers true
    // The FPU's fast unit under the clamp settings ("fpuOverflow", "fpuExtraOverflow") in place of the
    // console's arithmetic, which the interpreter follows; "fpuFullMode" takes precedence.
    bool fpu_clamped = false;
    // ADD.S, SUB.S and MUL.S as single operations rounding toward zero by the instruction (off: through
    // doubles truncated by a mask); either way the results do not depend on MXCSR's rounding.
    bool rounded_singles = HostHasEmbeddedRounding();
};
// Read when blocks are compiled; change them only before a reset.
extern EeRecOptions eeRecOptions;

// Called for every word of a block before the block is scanned and compiled, so that what it writes there
// (the patch engine's dynamic patches) is what gets compiled; null: nothing is called.
extern void (*eeRecBeforeCompile)(u32 pc);

// Makes the recompiler the active provider, reserving and resetting it; false without host memory.
bool recSelect();
// Runs one block at the PC in step mode: 0 when it ran to its end, 1 for an exit request.
int recExecuteBlock();
// Compiles the block at pc when needed and returns the guest address after its last instruction.
u32 recBlockEnd(u32 pc);

// The host code of the block that starts at pc, compiling it when needed; empty off compiled memory.
struct EeRecBlockCode {
    const u8* code = nullptr;
    u32 size = 0;
};
EeRecBlockCode recBlockCode(u32 pc);

// Counters for tests and benchmarks.
struct EeRecStats {
    u64 blocks_compiled = 0;
    u64 instructions_compiled = 0;
    u64 blocks_cleared = 0;
    u64 manual_blocks = 0; // blocks that check their own words instead of a protected page
    u64 page_reopens = 0;
    u64 manual_page_resets = 0; // word-checked pages whose counters ran over
    u64 largest_block_bytes = 0;
    u64 resets = 0;
};
const EeRecStats& recStats();
