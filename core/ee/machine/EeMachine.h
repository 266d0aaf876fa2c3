#pragma once
// The EE side of the machine put together: memory reserved and reset, the processor reset, VU0 and VU1
// bound to their memories through the VU glue, the VIFs installed, and the interpreter chosen.

#include "common/Types.h"

namespace qor::vu {
struct VuState;
}

// False when the host memory cannot be had.
bool EeMachineReset(bool extended_ram);
qor::vu::VuState& EeMachineVu0();
qor::vu::VuState& EeMachineVu1();
