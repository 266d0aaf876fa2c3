#pragma once
// What booting and shutting down reach that is not built yet, under the names its units will have: the
// core SPU2, the save-state selector, achievements' hardcore mode. Each records its call (VMNeighbours).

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
