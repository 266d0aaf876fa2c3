#pragma once
// Page 1 of the IOP hardware page (0x1F801000-0x1F801FFF): SIO0, the interrupt controller, both groups of
// DMA channels with DPCR/DICR and DPCR2/DICR2, the root counters, ICFG, and the windows onto the PS1
// CD-ROM, the PS1 GPU interface, the MDEC, USB and SPU2 (quiet devices until they are here: stored values
// read back, nothing started), and DEV9's device-type byte at 0x1F80146E.

#include "common/Types.h"

u8 IopHwRead8_Page1(u32 address);
u16 IopHwRead16_Page1(u32 address);
u32 IopHwRead32_Page1(u32 address);
void IopHwWrite8_Page1(u32 address, u8 value);
void IopHwWrite16_Page1(u32 address, u16 value);
void IopHwWrite32_Page1(u32 address, u32 value);

// The IOP hardware reset that the CPU reset runs: the counters, the DMA event handlers; and the install of
// page 1 and the console register into the memory map's device record.
void IopHwReset();
void IopHwInstall();
