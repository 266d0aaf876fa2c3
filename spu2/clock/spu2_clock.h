// The processor's clock: IOP cycles at 36,864,000 Hz, one stereo sample every 768 of them.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// Produces the samples due up to `target` (at most 100 ms of them) and runs the DMA countdowns.
void spu2CatchUp(Spu2Instance& s, uint64_t target);

// Moves the clock forward in steps of at most 1,024 samples that end exactly at DMA completions.
void spu2Advance(Spu2Instance& s, uint64_t cycles);

} // namespace qor_spu2
