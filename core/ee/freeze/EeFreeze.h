#pragma once
// The EE core's save-state sections: its blocks inside "EE-Subsystems" in their order (the counters,
// "SIFdma", "IPU", "IPUdma", "SPRdma"), the "deci2" section with the two
// OSD flags, the memory map's block and the hardware register image. Each returns false when the state
// has failed or cannot be this machine's; a load then leaves the failed units as they were.

#include <string>

class EeFreezeStream;

bool EeFreezeSubsystems(EeFreezeStream& s);
bool EeFreezeDeci2(EeFreezeStream& s);
// The DVE's state and the extended-RAM flag, which must equal the machine's.
bool EeFreezeMemory(EeFreezeStream& s, std::string* error);
bool EeFreezeHwRegisters(EeFreezeStream& s);
