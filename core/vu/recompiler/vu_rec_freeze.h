#pragma once
// The savestate hook of the VU recompiler: the pipeline state each unit's last block ended with, which
// the next run's block search starts from.

#include "core/SaveState/SaveState.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// VU0's 96-byte state, then VU1's, written or read in place; whether the savestate reports success.
bool freezePipelineStates(SaveStateBase& state, VuRecState& vu0, VuRecState& vu1);

}  // namespace qor::vu::rec
