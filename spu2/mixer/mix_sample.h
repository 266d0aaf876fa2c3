// One stereo sample of the whole processor: inputs, 48 voices, core 0 into core 1, core 1 to the ring.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

void spu2MixSample(Spu2Instance& s);

// Sample `t` of the run whose voices `spu2StepVoicesBatched` has stepped into `s.batch`; its frame waits in
// the run's frames for `spu2EmitFrames`.
void spu2MixBatchedSample(Spu2Instance& s, uint32_t t);

} // namespace qor_spu2
