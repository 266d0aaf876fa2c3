#pragma once
// What booting and shutting down reach, recorded in order (VMNeighbours): the core SPU2's open and close and
// the save-state selector's clear, which go on to the real units, and a stand-in for what is not built yet:
// the debugger's break-on-entry request.

#include "common/Types.h"

#include <string>

namespace VMNeighbours {
// The next USB or FireWire open fails.
void SetUsbOpenFails(bool fails);
bool UsbOpenFails();
} // namespace VMNeighbours

namespace Spu2Core {
bool Open();
void Close();
} // namespace Spu2Core

namespace SaveStateSelector {
void Clear();
}
namespace Debugger {
// The debugger's request to stop at the game's entry point; no debugger sets it in this system.
bool BreakOnEntry();
} // namespace Debugger
