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
// Bounds of what one pair, the start and end of a block and one run-time link emit at most.
inline constexpr size_t kMaxPairBytes = 1536, kMaxBlockFrameBytes = 8192, kMaxRuntimeLinkBytes = 256;
// The largest block the compiler can emit on the unit: every pair of its micro memory in one block.
inline constexpr size_t largestBlockBytes(const VuRecState& s) {
    return size_t(s.microMemBytes / 8) * kMaxPairBytes + kMaxBlockFrameBytes;
}
// Whether the code area has room for the largest block and the run-time links that the blocks it is
// compiled inside may still emit after it.
bool roomForBlock(const VuRecState& s);
// Whether a block end may compile its target here (else it links to it at run time).
bool mayCompileNested(const VuRecState& s);
// Emits the run-time link of the current block (its registers flushed) to `target` in the live state.
void emitRuntimeLink(VuRecState& s, u32 target);

}  // namespace qor::vu::rec
