#pragma once
// The checks a block emits around its pairs: the cycle budget at its top and the stop a T-bit makes.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// At the block's top: when the run's budget is spent, lastState becomes the block's entry state and the
// program pauses at the block's start; else the block's cycles are charged.
void emitCycleTest(VuRecState& s, const FlagTimeline& timeline);
// For a pair whose upper instruction has the T-bit: when FBRST enables it, the unit stops after the pair
// with the stop and the interrupt request noted.
void emitTBitStop(VuRecState& s, const FlagTimeline& timeline);

}  // namespace qor::vu::rec
