/*
 * Reads and writes the pad part of the settings. Each unified slot has its own section whose Type
 * key names a controller, and that name is looked up in a fixed table of controller descriptions
 * to learn which bindings, settings and motors belong in the section. The reset writes types and
 * setting defaults first and then runs the generic binding step, which reads the type back from
 * the settings. A failed type lookup gives null, which the binding step turns into false.
 */
#include "core/SIO/Pad/PadConfig.h"

#include "core/Input/InputManager.h"
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadModels.h"
#include "core/SIO/Pad/PadNotConnected.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace Pad {

namespace {

// In the order of the type codes.
const PadControllerTypeInfo* const kTypes[] = {
    &PadNotConnected::GetControllerInfo(), &PadDualshock2::GetControllerInfo(),
    &PadGuitar::GetControllerInfo(),       &PadDialer::GetControllerInfo(),
    &PadTwister::GetControllerInfo(),      &PadButtonPanel::GetControllerInfo(),
};

// Defaults go through the getter and setter of the descriptor's own type; a type not listed writes
// nothing.
void write_setting_default(SettingsInterface& si, const char* section, const SettingDescriptor& s) {
    switch (s.type) {
    case SettingDescriptor::Type::Boolean:
        si.SetBoolValue(section, s.name, s.GetDefaultBoolValue());
        break;
    case SettingDescriptor::Type::Integer:
    case SettingDescriptor::Type::IntegerList:
        si.SetIntValue(section, s.name, s.GetDefaultIntValue());
        break;
    case SettingDescriptor::Type::Float:
        si.SetFloatValue(section, s.name, s.GetDefaultFloatValue());
        break;
    case SettingDescriptor::Type::String:
    case SettingDescriptor::Type::StringList:
    case SettingDescriptor::Type::Path:
        si.SetStringValue(section, s.name, s.GetDefaultStringValue());
        break;
    default:
        break;
    }
}

// The result points into the mapping, so it is valid only while that mapping lives and stays
// unchanged.
const std::string* find_mapping(const GenericInputBindingMapping& mapping, GenericInputBinding generic) {
    for (const auto& [g, text] : mapping)
        if (g == generic) return &text;
    return nullptr;
}

// A null text deletes the key, so a binding from an earlier device does not outlive a mapping that
// lacks the input.
void map_one(SettingsInterface& si, const std::string& section, const char* name, const std::string* text) {
    if (text) {
        si.SetStringValue(section.c_str(), name, text->c_str());
        LogInfo("(MapController) Map %s/%s to '%s'", section.c_str(), name, text->c_str());
    } else {
        si.DeleteValue(section.c_str(), name);
    }
}

} // namespace

// Section names count from 1: unified slot 0 is Pad1.
std::string GetConfigSectionName(u32 unified_slot) {
    return fmt::format("Pad{}", unified_slot + 1);
}

const PadControllerTypeInfo* FindControllerType(ControllerType type) {
    for (const PadControllerTypeInfo* info : kTypes)
        if (info->type == type) return info;
    return nullptr;
}

// An exact, case-sensitive match on the name stored in the settings, not on the translated display
// name.
const PadControllerTypeInfo* FindControllerType(std::string_view name) {
    for (const PadControllerTypeInfo* info : kTypes)
        if (name == info->name) return info;
    return nullptr;
}

ControllerType DefaultControllerTypeFor(u32 unified_slot) {
    return unified_slot == 0 ? ControllerType::DualShock2 : ControllerType::NotConnected;
}

std::vector<std::pair<const char*, const char*>> ListControllerTypes() {
    std::vector<std::pair<const char*, const char*>> list;
    for (const PadControllerTypeInfo* info : kTypes)
        list.emplace_back(info->name, info->GetTranslatedName());
    return list;
}

// A missing Type falls back to the slot's default, but a name that is present and unknown gives
// null, so callers must check. The fallback names have to agree with DefaultControllerTypeFor and
// with the type table.
const PadControllerTypeInfo* GetConfiguredControllerType(const SettingsInterface& si, const char* section,
                                                         u32 unified_slot) {
    std::string name;
    if (!si.GetStringValue(section, "Type", &name)) name = unified_slot == 0 ? "DualShock2" : "None";
    return FindControllerType(name);
}

void SetDefaultConfig(SettingsInterface& si) {
    si.ClearSection("InputSources");
    // Hotkeys are cleared here but not refilled; SetDefaultHotkeyConfig writes their defaults.
    si.ClearSection("Hotkeys");
    si.ClearSection("Pad");
    for (u32 i = 0; i < static_cast<u32>(InputSourceType::Count); ++i) {
        const auto type = static_cast<InputSourceType>(i);
        si.SetBoolValue("InputSources", InputManager::GetSourceName(type),
                        InputManager::IsSourceEnabledByDefault(type));
    }
    si.SetBoolValue("InputSources", "SDLControllerEnhancedMode", true);
    si.SetBoolValue("InputSources", "SDLPS5PlayerLED", true);
    si.SetBoolValue("Pad", "MultitapPort1", false);
    si.SetBoolValue("Pad", "MultitapPort2", false);
    si.SetFloatValue("Pad", "PointerXScale", 8.0f);
    si.SetFloatValue("Pad", "PointerYScale", 8.0f);
    // The SDL source's player LED colours.
    for (u32 i = 0; i < 4; ++i)
        si.DeleteValue("SDLExtra", fmt::format("Player{}LED", i).c_str());
    for (u32 slot = 0; slot < NUM_CONTROLLER_PORTS; ++slot) {
        const std::string section = GetConfigSectionName(slot);
        si.ClearSection(section.c_str());
        // Dereferenced below without a check, so both default types have to stay in kTypes.
        const PadControllerTypeInfo* info = FindControllerType(DefaultControllerTypeFor(slot));
        si.SetStringValue(section.c_str(), "Type", info->name);
        for (const SettingDescriptor& s : info->settings)
            write_setting_default(si, section.c_str(), s);
    }
    // Must come after the loop, which clears the Pad1 section and would wipe these bindings. The
    // other slots are left without bindings.
    WriteGenericBindings(si, 0, InputManager::GetGenericBindingMapping("Keyboard"));
}

// True when at least one input was bound. False does not mean that nothing changed: a mapping that
// matches nothing still deletes the keys of the bindings that have a generic input.
bool WriteGenericBindings(SettingsInterface& si, u32 unified_slot,
                          const GenericInputBindingMapping& mapping) {
    const std::string section = GetConfigSectionName(unified_slot);
    const PadControllerTypeInfo* info = GetConfiguredControllerType(si, section.c_str(), unified_slot);
    if (!info) return false;
    u32 set = 0;
    for (const InputBindingInfo& b : info->bindings) {
        // Inputs without a generic counterpart, such as the DualShock 2's Pressure, keep whatever
        // was bound to them.
        if (b.generic_mapping == GenericInputBinding::Unknown) continue;
        const std::string* text = find_mapping(mapping, b.generic_mapping);
        map_one(si, section, b.name, text);
        set += text ? 1 : 0;
    }
    if (info->vibration_caps == VibrationCapabilities::LargeSmallMotors) {
        const std::string* small = find_mapping(mapping, GenericInputBinding::SmallMotor);
        const std::string* large = find_mapping(mapping, GenericInputBinding::LargeMotor);
        map_one(si, section, "SmallMotor", small);
        map_one(si, section, "LargeMotor", large);
        set += (small ? 1 : 0) + (large ? 1 : 0);
    } else if (info->vibration_caps == VibrationCapabilities::SingleMotor) {
        // A single motor takes the device's large motor if there is one and falls back to the
        // small one.
        const std::string* motor = find_mapping(mapping, GenericInputBinding::LargeMotor);
        if (!motor) motor = find_mapping(mapping, GenericInputBinding::SmallMotor);
        map_one(si, section, "Motor", motor);
        set += motor ? 1 : 0;
    }
    return set > 0;
}

// Overwrites the listed keys and leaves other hotkeys in place, so a full reset needs the section
// cleared first, as SetDefaultConfig does. An ampersand joins keys held together: F8 alone, with
// Shift, and with Control and Shift are three separate hotkeys.
void SetDefaultHotkeyConfig(SettingsInterface& si) {
    static constexpr std::pair<const char*, const char*> kDefaults[] = {
        {"ToggleFullscreen", "Keyboard/Alt & Keyboard/Return"},
        {"CycleAspectRatio", "Keyboard/F6"},
        {"CycleInterlaceMode", "Keyboard/F5"},
        {"ToggleMipmapMode", "Keyboard/Insert"},
        {"GSDumpMultiFrame", "Keyboard/Control & Keyboard/Shift & Keyboard/F8"},
        {"Screenshot", "Keyboard/F8"},
        {"GSDumpSingleFrame", "Keyboard/Shift & Keyboard/F8"},
        {"ToggleSoftwareRendering", "Keyboard/F9"},
        {"ZoomIn", "Keyboard/Control & Keyboard/Plus"},
        {"ZoomOut", "Keyboard/Control & Keyboard/Minus"},
        {"InputRecToggleMode", "Keyboard/Shift & Keyboard/R"},
        {"LoadStateFromSlot", "Keyboard/F3"},
        {"SaveStateToSlot", "Keyboard/F1"},
        {"NextSaveStateSlot", "Keyboard/F2"},
        {"PreviousSaveStateSlot", "Keyboard/Shift & Keyboard/F2"},
        {"OpenPauseMenu", "Keyboard/Escape"},
        {"ToggleFrameLimit", "Keyboard/F4"},
        {"TogglePause", "Keyboard/Space"},
        {"ToggleSlowMotion", "Keyboard/Shift & Keyboard/Backtab"},
        {"ToggleTurbo", "Keyboard/Tab"},
        {"HoldTurbo", "Keyboard/Period"},
    };
    for (const auto& [name, binding] : kDefaults)
        si.SetStringValue("Hotkeys", name, binding);
}

// A profile's name is its file name without the extension, and the sort flag gives the list its
// order. No matching file gives an empty list.
std::vector<std::string> GetInputProfileNames() {
    std::vector<FileSystemFindData> files;
    FileSystem::FindFiles(EmuFolders::InputProfiles.c_str(), "*.ini",
                          FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES | FILESYSTEM_FIND_SORT_BY_NAME,
                          &files);
    std::vector<std::string> names;
    for (const FileSystemFindData& f : files)
        names.emplace_back(Path::GetPathFileTitle(f.FileName));
    return names;
}

} // namespace Pad
