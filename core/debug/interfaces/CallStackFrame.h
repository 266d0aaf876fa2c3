#pragma once

#include "common/Types.h"

// One function of a guest thread's call stack, as the stack walker reconstructs it.
struct CallStackFrame {
    static constexpr u32 kUnknown = 0xFFFFFFFF;
    u32 entry = kUnknown; // the function's entry
    u32 pc = 0;           // where it executes
    u32 sp = 0;           // the stack pointer at that point
    s32 stackSize = -1;   // its frame's bytes; -1 when not known
};
