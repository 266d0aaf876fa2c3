// The one instance, and the reset that open and the reset export share.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// Zeroes the emulated hardware and sets the power-on values; keeps the ring, its counters and its frames.
void spu2ResetHardware(Spu2Instance& s);

} // namespace qor_spu2
