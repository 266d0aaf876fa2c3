#pragma once
// The core IOP's interpreter: R3000A instructions on the register record through opcode tables, in
// blocks that end at a taken branch, run in slices measured in EE cycles.

#include "core/iop/state/IopState.h"

extern const IopCpuProvider IopInterpreterCpu;

s32 IopInterpExecuteBlock(s32 eeCycles);
// Runs the delay slot, jumps to target and runs the event test.
void iop_interp_do_branch(u32 target);
// Fetches and executes the instruction at pc.
void IopInterpStep();

using IopOpHandler = void (*)();
// The main table by bits 31-26; the others are reached through it.
extern const IopOpHandler iopMainTable[64];

// The interpreter's delay-slot state beside the registers.
struct IopInterpState {
    bool inDelaySlot;
    bool blockEnded;
    u32 branchTarget;
    int branchDepth; // branches nested in delay slots
};
extern IopInterpState iopInterp;

inline constexpr u32 kIopRamSizeHook = 0xBFC4A000, kIopSysmemRestart = 0x890, kIopInjectHook = 0x1630;
