#pragma once
// The block compiler: the micro code from one pair, entered in one pipeline state, compiled in two
// passes (analysis, then code) into one block of x86-64 code.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Compiles the block at byte address `start` of the current program for `entry` and returns its code.
// The BlockList of the start pair exists.
u8* compileBlock(VuRecState& s, u32 start, const PipelineState* entry);
// Goes on at byte address `target` in the live state: a jump to its block, or the block compiled here
// (past kMaxNestedCompiles nested compiles, at run time through fetchJumpTarget instead, so that a
// program of many short blocks cannot exhaust the stack).
void jumpToBlock(VuRecState& s, u32 target);
inline constexpr u32 kMaxNestedCompiles = 64;
// Whether a block end may compile its target here.
bool mayCompileNested(const VuRecState& s);
// Emits the run-time link of the current block (its registers flushed) to `target` in the live state.
void emitRuntimeLink(VuRecState& s, u32 target);

}  // namespace qor::vu::rec
