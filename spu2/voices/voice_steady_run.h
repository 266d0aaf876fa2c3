// A batched run of a sounding voice whose fetches follow from its steady pitch: its decoded samples are laid
// out in a row first, then interpolated, enveloped and summed without a fetch in the loop.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

enum class SteadyRun { Done, Refused, NotSteady };

// NotSteady, with nothing changed, for a voice this run cannot take (sweeps, pitch modulation, a buffer
// outside its steady fill, an envelope level outside 0..0x7FFF, a position on a block header); Refused when
// a decode was refused (the batch is then put back whole). `lastOuts` (null when no voice reads them) takes
// the voice's output of each sample.
SteadyRun spu2StepSteadyVoice(Spu2Instance& s, Spu2Core& core, int voice, VoiceBatch& b, int32_t* lastOuts);

} // namespace qor_spu2
