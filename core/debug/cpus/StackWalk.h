#pragma once
// The call stack of a guest thread without debug information: from pc, sp and ra, the code is scanned
// backwards for each function's frame set-up, whose size and saved return address lead to the caller.

#include "core/debug/interfaces/CallStackFrame.h"

#include <vector>

class DebugInterface;

// At most this many frames; a longer chain is cut.
inline constexpr size_t kMaxStackFrames = 1024;

std::vector<CallStackFrame> WalkStack(DebugInterface& cpu, u32 pc, u32 ra, u32 sp, u32 threadEntry);
// The entry and frame size of the function at frame.pc, scanning down to entry (or, when unknown, at most
// 1 MiB); ra becomes the saved return address when the set-up stores it.
bool ScanForEntry(DebugInterface& cpu, CallStackFrame& frame, u32 entry, u32& ra);
