#pragma once
// The machine a GS dump boots: the dump replayer in place of the EE and IOP, feeding the GS thread through
// the GIF unit's path buffers, the privileged-register page and the GS thread's state and FIFO commands.

#include "common/Types.h"

#include <string>

class Error;
struct R5900Cpu;

// Opens the replayer on the dump; false with the replayer's message.
bool VMDumpMachineOpen(const std::string& path, Error* error);
void VMDumpMachineClose();
// The replayer's EE substitute as the EE's executor.
const R5900Cpu* VMDumpMachineCpu();
