#pragma once
// Binding a pad slot to an input device in one action: the devices are listed on the CPU thread, chosen in
// a dialog on the GS thread, and the device's generic mapping is written into the slot's section.

#include "common/Types.h"

namespace FullscreenUI {

// Global pad slot 0-7 (section "Pad{slot+1}"); returns at once.
void StartAutomaticBinding(u32 slot);

} // namespace FullscreenUI
