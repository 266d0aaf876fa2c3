#pragma once
// The serial units behind the IOP's memory map: SIO0 in register page 1, SIO2 in page 8 with its FIFOs
// and DMA channels 11 and 12, SIO0's event slot, and the pads' acknowledge line.

void SioInstall();
