// The mixer's readers of the cores' input areas, which also drain and refill auto-DMA.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

struct StereoSample {
    int32_t left = 0;
    int32_t right = 0;
};

StereoSample spu2ReadInput(Spu2Instance& s, uint32_t core);
// Core 1's input as the final output: the second halfword of each pair.
StereoSample spu2ReadInputHiFi(Spu2Instance& s);

} // namespace qor_spu2
