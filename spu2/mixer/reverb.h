// Each core's reverb: one channel per sample, alternately, over its work area in sound memory.
#pragma once

#include "spu2/dma/spu2_input.h"
#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

StereoSample spu2DoReverb(Spu2Instance& s, Spu2Core& core, int32_t left, int32_t right);

} // namespace qor_spu2
