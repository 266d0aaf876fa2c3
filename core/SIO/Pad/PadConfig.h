#pragma once
// Pad settings: section names, controller-type lookups, the default input and hotkey configuration,
// generic mappings written into a slot, and the saved input profiles.

#include "core/Input/InputSource.h"
#include "core/SIO/Pad/PadTypes.h"

#include <optional>
#include <string>
#include <vector>

class SettingsInterface;

namespace Pad {

std::string GetConfigSectionName(u32 unified_slot);
const PadControllerTypeInfo* FindControllerType(ControllerType type);
const PadControllerTypeInfo* FindControllerType(std::string_view name);
ControllerType DefaultControllerTypeFor(u32 unified_slot);
std::vector<std::pair<const char*, const char*>> ListControllerTypes();
const PadControllerTypeInfo* GetConfiguredControllerType(const SettingsInterface& si, const char* section,
                                                         u32 unified_slot);

void SetDefaultConfig(SettingsInterface& si);
bool WriteGenericBindings(SettingsInterface& si, u32 unified_slot, const GenericInputBindingMapping& mapping);
void SetDefaultHotkeyConfig(SettingsInterface& si);
std::vector<std::string> GetInputProfileNames();

} // namespace Pad
