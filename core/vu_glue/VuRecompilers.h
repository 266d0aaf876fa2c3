#pragma once
// The VU recompiler as the glue's back end of each unit: its state, and one code area for both units
// reserved near their register files on first use, since generated code reaches the register files, the
// recompiler's own cells and its constants with 32-bit displacements.

#include "core/vu/vu_backend.h"

class SaveStateBase;

namespace qor::vu {

// The unit's recompiler back end, bound to its register file; null when no code area within reach can be
// had (reported once).
BaseVUmicroCPU* RecompilerVU(u32 unit);

// Where VU1's compiled XTOP and XITOP read VIF1's TOP and ITOP (compiled code keeps the addresses): VIF1's
// registers, or the VU1 thread's copies while the thread runs VU1. Null restores VIF1's registers.
void VuRecSetVif1Registers(const u32* top, const u32* itop);

// The two units' pipeline states as their last blocks ended, VU0's first, written or read in place.
bool VuRecFreezePipelineStates(SaveStateBase& state);

} // namespace qor::vu
