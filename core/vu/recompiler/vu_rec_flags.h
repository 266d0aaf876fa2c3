#pragma once
// Flag instances: the status, MAC and clip flags land four cycles after their pair issues, so each has
// four instances that flag-writing pairs fill in turn; readers are told the one visible at their cycle.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// The instance visible at `cycle`: the latest entry that has landed by then, the lower one on a tie,
// instance 0 when none has.
u32 visibleInstance(const s32 entries[4], s32 cycle);

// b[k] = the instance visible at cycle + k; returns how many distinct instances b names (1-4).
u32 sortFlagSlots(const s32 entries[4], u32 b[4], s32 cycle);

// After the first pass over ctx.count pairs: the flag fields of every pair, the instance slots of the
// live state that the next block is found by, and the block's timeline. Status updates no reader can see are dropped.
FlagTimeline assignFlagInstances(VuRecState& s);

// Emitted before control leaves a block: the register cache flushed, the instances the code after the
// block reads put in slot order (status in r12d-r15d, MAC, clip), and the P and Q instances in slot 0.
void setupBranchState(VuRecState& s, const FlagTimeline& timeline);

// At a branch pair of the first pass (context branchKind set): looks ahead from its targets for flag
// reads and keeps in exactMatch the flags that must be handed on in slot order.
void setFlagInfo(VuRecState& s);

}  // namespace qor::vu::rec
