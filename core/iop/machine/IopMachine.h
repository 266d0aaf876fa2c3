#pragma once
// The core IOP put together: its units installed into the memory map and the CPU's neighbour record, the
// SIF's IOP side taken over, and a reset with the chosen RAM size and CPU.

#include "core/iop/state/IopState.h"

// Installs the register page, counters, DMA, console and host file handles, binds the SIF, and takes the
// EE's SBUS interrupt and PS1-mode switch.
void IopCoreInstall();
// The EE's switch into PS1 mode: the IOP reset with its cycle count kept, then run at the PS1's clock with
// the PS1 interrupt configuration, the disc units and the SPU2 told of the switch.
void IopSwitchToPs1Mode();
// Reserves memory when needed, sets the RAM size (2 or 8 MiB), resets memory and the CPU and makes the
// interpreter the CPU; false when the memory area cannot be had.
bool IopCoreReset(u32 ramSize);
