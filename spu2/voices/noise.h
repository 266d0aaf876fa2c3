// Each core's noise generator, which a voice with its NON bit plays in place of its samples.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

void spu2UpdateNoise(Spu2Core& core);

} // namespace qor_spu2
