#pragma once
// The core's CDVD layer in the machine: the manager's disc hooks over the real sources, the drive's
// registers, events and DMA channel in the IOP, and the drive's and the CD-ROM's save-state sections.

// Idempotent; every boot calls it before the IOP is reset.
void VMMachineInstallCdvd();
