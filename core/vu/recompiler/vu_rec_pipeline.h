#pragma once
// The compile-time pipeline state of a block: moving it forward in time, folding one pair's analysis
// into it, trimming it at a block end, and the cycles a block charges.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Moves the live pState forward by n cycles: countdowns drop, Q and P slots flip as their results land,
// the pair at curPC gets the divide flag transfer and a due delayed XGKICK.
void advanceCycles(VuRecState& s, u32 n);
// After the first-pass analysis of the pair at curPC: its stall, the write conflicts of its two halves
// and the countdowns it starts.
void mergePairCycles(VuRecState& s);
// The end state handed to the next block: countdowns of 1 are spent.
void optimizeEndState(VuRecState& s);
// The cycles a block of `cycles` charges its run: VU0 under the EE cycle-rate setting, else as counted.
u32 scaledBlockCycles(u32 vuIndex, u32 cycles);

}  // namespace qor::vu::rec
