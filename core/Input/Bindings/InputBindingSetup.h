#pragma once
// The binding table filled from the settings: hotkeys, the inputs, macros and motors of the eight pads,
// the inputs of the two USB ports, the generic navigation maps and the pointer tuning. Bindings a source
// reads in an older text form are written back in the current one.

#include "core/GSHotkeys/GSHotkeys.h"
#include "core/Input/InputBindingTable.h"

#include <string>
#include <vector>

class SettingsInterface;

namespace InputManager {

using HotkeyInfo = GSHotkeys::HotkeyInfo;

// The main store's base layer feeds the generic maps; the binding and hotkey stores hold the bindings.
void RebuildBindings(SettingsInterface& si, SettingsInterface& binding_si, SettingsInterface& hotkey_si,
                     bool write_back_bindings, bool write_back_hotkeys);

// write_back: the setting is rewritten in the store itself; otherwise in each layer of the layered store
// that holds the old list as it stands.
void RegisterBindings(const std::vector<std::string>& bindings, const InputBinding& handler,
                      InputBindingInfo::Type kind, SettingsInterface& si, const char* section, const char* key,
                      bool write_back);
void AddPadBindings(SettingsInterface& binding_si, u32 pad, bool write_back, SettingsInterface* base_layer);
void AddUSBBindings(SettingsInterface& binding_si, u32 port, bool write_back);

// The common list ranks above the input units; the VM's boot installs it.
void SetCommonHotkeys(const HotkeyInfo* list);
// The common list, the graphics list and a third that is empty here, each to its end row.
std::vector<const HotkeyInfo*> ListHotkeys();

} // namespace InputManager
