#pragma once
// Puts the VU1 thread, the VU, VIF and IOP executors, the core SPU2's output, the loaded BIOS's identity and
// the game list behind the VM manager's calls, and the SPU2's output chunks into the video capture.

void VMMachineInstallUnits();
