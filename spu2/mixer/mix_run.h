// A batched run's samples mixed a core at a time, each step of a core over the whole run before the next.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// All `n` samples of a run whose voices `spu2StepVoicesBatched` has stepped into `s.batch`, as `n` calls of
// `spu2MixBatchedSample` would mix them: legal while no interrupt address is armed, no auto-DMA is under
// way, the play mode is a plain one and each core's reverb keeps to a work area of its own above the
// mixer's areas, so that neither core's steps see the other's. False, with nothing done, otherwise.
bool spu2MixBatchedRun(Spu2Instance& s, uint32_t n);

} // namespace qor_spu2
