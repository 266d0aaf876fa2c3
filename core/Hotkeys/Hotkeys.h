#pragma once
// The common hotkeys' audio steps: the volume step and the mute toggle with their on-screen messages.

#include "common/Types.h"

namespace Hotkeys {
// Needs a valid VM: unmutes, moves the output volume by `delta` within 0-200 and shows the result.
void StepVolume(s32 delta);
// Needs a valid VM: switches the output's mute state and shows the result.
void ToggleMute();
} // namespace Hotkeys
