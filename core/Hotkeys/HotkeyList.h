#pragma once
// The common hotkeys: navigation, speed, system, save states and audio, in the order the settings pages
// show them, with the small state some of them keep (the mode saved by a held turbo, the pause cooldown).

#include "core/GSHotkeys/GSHotkeys.h"

#include "common/Types.h"

namespace Hotkeys {

using HotkeyInfo = GSHotkeys::HotkeyInfo;

// 48 rows, then one whose fields are all empty.
extern const HotkeyInfo g_common_hotkeys[];

// The common list first, then the graphics one; null when neither has the name.
const HotkeyInfo* FindHotkey(const char* name);
// Forgets a mode saved by a held turbo (at VM start).
void ResetHoldTurbo();
void HotkeySaveStateSlot(s32 slot);
void HotkeyLoadStateSlot(s32 slot);
// Pausing in hardcore mode waits 3 seconds after the last allowed pause.
bool CheckPauseCooldown();
void AdjustTargetSpeed(float step);

} // namespace Hotkeys
