#pragma once
// The EE side of the machine put together: memory reserved and reset, the processor reset, VU0 and VU1
// bound to their memories, and the interpreter chosen. Neighbours that do not exist yet (the VIF, the GS
// path of VU1, the IOP) are small stand-ins here.

#include "common/Types.h"

namespace qor::vu {
struct VuState;
}

// False when the host memory cannot be had.
bool EeMachineReset(bool extended_ram);
qor::vu::VuState& EeMachineVu0();
qor::vu::VuState& EeMachineVu1();
