// Each core's noise generator, which a voice with its NON bit plays in place of its samples.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

void spu2UpdateNoise(Spu2Core& core);

// `n` steps in a row; `outputs`, unless null, takes the output each step starts from.
void spu2StepNoise(Spu2Core& core, uint32_t n, uint32_t* outputs);

} // namespace qor_spu2
