#pragma once
// The eight controller slots: the device of each configured model, not-connected devices where a slot is
// empty or behind a switched-off multitap, the per-pad tuning from the settings, and the pad section of a
// save state.

#include "core/SIO/Pad/PadBase.h"

class SettingsInterface;
class StateWrapper;

namespace Pad {

// A device created while a VM exists answers as absent for this many transfers, so the game sees the
// controller change.
constexpr size_t DEFAULT_EJECT_TICKS = 50;

// Builds the model of the code (not connected for a code without one) into the slot, replacing its device.
PadBase* CreatePadDevice(u32 unified_slot, u8 type_code, size_t eject_ticks);
// Callers keep to slots 0-7; null before the first configuration load.
PadBase* GetPadDevice(u32 unified_slot);
PadBase* GetPadDevice(u32 port, u32 slot);
bool IsPadConnected(u32 unified_slot);
void SetPadInput(u32 unified_slot, u32 bind_index, float value);
void DestroyAllPads();
void ApplyConfiguration(const SettingsInterface& si);
bool FreezePads(StateWrapper& sw);

} // namespace Pad
