#pragma once
// The core IOP put together: its units installed into the memory map and the CPU's neighbour record, the
// SIF's IOP side taken over, and a reset with the chosen RAM size and CPU.

#include "core/iop/state/IopState.h"

// Installs the register page, counters, DMA, console and host file handles, and binds the SIF.
void IopCoreInstall();
// Reserves memory when needed, sets the RAM size (2 or 8 MiB), resets memory and the CPU and makes the
// interpreter the CPU; false when the memory area cannot be had.
bool IopCoreReset(u32 ramSize);
