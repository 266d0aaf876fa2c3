#pragma once
// The EE interpreter: fetch, decode, charge and execute one instruction at a time, branches with their
// delay slots, the conversion of charges into EE cycles, and the two ways out of its loop.

#include "core/ee/state/R5900.h"

extern const R5900Cpu intCpu;

struct EeInterpOptions {
    s8 cycle_rate = 0;     // "EECycleRate", -3..3
    bool wait_loop = false; // "WaitLoop": skip short idle loops to the next event
};
extern EeInterpOptions eeInterpOptions;
extern u32 interpCycleAccumulator;

// Makes the interpreter the active provider.
void intSelect();
int intExecute();
void intExitExecution();
void intCancelInstruction();
// Runs one instruction, without an event test.
void intStep();
// Runs one instruction (a taken branch with its delay slot) inside the loop's exits: 0 when it ran,
// kIntStepAbandoned when it was abandoned (a misaligned access), else the exit's value.
inline constexpr int kIntStepAbandoned = -1;
int intRunStep();

void ee_interp_do_branch(u32 target);
void ee_interp_do_branch_any(u32 target);
void ee_interp_scale_cycles();
void ee_interp_event_test_and_exit();
// The exit check after an event test that a handler ran itself.
void ee_interp_exit_check();
