// Each core's reverb: one channel per sample, alternately, over its work area in sound memory.
#pragma once

#include "spu2/dma/spu2_input.h"
#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

StereoSample spu2DoReverb(Spu2Instance& s, Spu2Core& core, int32_t left, int32_t right);

// `n` steps (at most kMixBatchSamples) from sample `first` on, as `spu2DoReverb` takes them one by one
// with `sampleCount` at first, first + 1, ...; only while no interrupt address is armed, since it tests none.
// `rows` holds the steps' inputs, a row per channel, and takes their outputs in their place.
void spu2ReverbRun(Spu2Instance& s, Spu2Core& core, uint32_t first, uint32_t n, int32_t* const (&rows)[2]);

} // namespace qor_spu2
