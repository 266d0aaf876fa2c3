// The mixer's readers of the cores' input areas, which also drain and refill auto-DMA.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

struct StereoSample {
    int32_t left = 0;
    int32_t right = 0;
};

StereoSample spu2ReadInput(Spu2Instance& s, uint32_t core);

// Whether `spu2ReadInput` of this core only reads, for as long as no DMA starts: no auto-DMA data is queued
// or draining. Its position bookkeeping is then all that `spu2ReadIdleInput` keeps.
bool spu2InputIdle(const Spu2Core& c);
// `spu2ReadInput` at sample position `pos` of an idle input, with no interrupt address armed and core 0
// not stopped.
StereoSample spu2ReadIdleInput(Spu2Instance& s, uint32_t core, uint32_t pos);
// Core 1's input as the final output: the second halfword of each pair.
StereoSample spu2ReadInputHiFi(Spu2Instance& s);

} // namespace qor_spu2
