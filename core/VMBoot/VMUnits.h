#pragma once
// Puts the VU1 thread, the VU and VIF executors and the core SPU2's output behind the VM manager's calls, and
// the SPU2's output chunks into the video capture.

void VMMachineInstallUnits();
