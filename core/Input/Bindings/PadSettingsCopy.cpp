/*
 * Makes chosen parts of one settings store match another, key by key. CopyPadSettings picks the
 * sections and keys, and Copier moves each value through the getter and setter of its kind, so a
 * key missing from the source also disappears from the destination. The controller type configured
 * in the source decides which bindings and settings a slot has, and keys outside that set stay in
 * the destination untouched. The three flags work independently of one another.
 */
#include "core/Input/Bindings/PadSettingsCopy.h"

#include "core/Input/Bindings/InputBindingSetup.h"
#include "core/Input/InputManager.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/SIO/Pad/PadMacro.h"

#include "common/Config.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace Pad {

namespace {

// Present in the source: set with the same kind; absent: deleted from the destination.
struct Copier {
    SettingsInterface& dest;
    const SettingsInterface& src;

    // The setter runs only when the getter reports that the key exists, so the zero in v is never
    // written as if it were a real setting. Deleting in the other case matters when the
    // destination already holds a value: without it, an old value would survive the copy.
    template <typename T, typename Set>
    void value(const char* section, const char* key, bool (SettingsInterface::*get)(const char*, const char*, T*) const,
               Set set) {
        T v{};
        if ((src.*get)(section, key, &v))
            set(v);
        else
            dest.DeleteValue(section, key);
    }
    void boolean(const char* section, const char* key) {
        value<bool>(section, key, &SettingsInterface::GetBoolValue, [&](bool v) { dest.SetBoolValue(section, key, v); });
    }
    void integer(const char* section, const char* key) {
        value<s32>(section, key, &SettingsInterface::GetIntValue, [&](s32 v) { dest.SetIntValue(section, key, v); });
    }
    void unsigned_integer(const char* section, const char* key) {
        value<u32>(section, key, &SettingsInterface::GetUIntValue, [&](u32 v) { dest.SetUIntValue(section, key, v); });
    }
    void real(const char* section, const char* key) {
        value<float>(section, key, &SettingsInterface::GetFloatValue,
                     [&](float v) { dest.SetFloatValue(section, key, v); });
    }
    void string(const char* section, const char* key) {
        value<std::string>(section, key, &SettingsInterface::GetStringValue,
                           [&](const std::string& v) { dest.SetStringValue(section, key, v.c_str()); });
    }
    // A missing list and an empty one look the same here, and both clear the key. Otherwise the
    // whole list is replaced, so bindings only the destination had are not merged in.
    void list(const char* section, const char* key) {
        const std::vector<std::string> v = src.GetStringList(section, key);
        if (v.empty())
            dest.DeleteValue(section, key);
        else
            dest.SetStringList(section, key, v);
    }
    // Lists among the descriptors are copied as single values: an IntegerList as one integer, a
    // StringList as one string. There is no default case, so a new setting type is not copied
    // until it gets a case here.
    void setting(const char* section, const SettingDescriptor& s) {
        using T = SettingDescriptor::Type;
        switch (s.type) {
        case T::Boolean: boolean(section, s.name); break;
        case T::Integer:
        case T::IntegerList: integer(section, s.name); break;
        case T::Float: real(section, s.name); break;
        case T::String:
        case T::StringList:
        case T::Path: string(section, s.name); break;
        }
    }
};

} // namespace

void CopyPadSettings(SettingsInterface& dest, const SettingsInterface& src, bool copy_pad_config,
                     bool copy_pad_bindings, bool copy_hotkey_bindings) {
    Copier copy{dest, src};
    if (copy_pad_config) {
        copy.boolean("Pad", "MultitapPort1");
        copy.boolean("Pad", "MultitapPort2");
        copy.real("Pad", "PointerXScale");
        copy.real("Pad", "PointerYScale");
        for (u32 i = 0; i < static_cast<u32>(InputSourceType::Count); ++i)
            copy.boolean("InputSources", InputManager::GetSourceName(static_cast<InputSourceType>(i)));
        copy.boolean("InputSources", "SDLControllerEnhancedMode");
        copy.boolean("InputSources", "SDLPS5PlayerLED");
    }
    for (u32 slot = 0; slot < NUM_CONTROLLER_PORTS; ++slot) {
        const std::string section_name = GetConfigSectionName(slot);
        const char* section = section_name.c_str();
        // Copied before the type lookup, so the key is carried over even when the slot is then
        // skipped.
        if (copy_pad_config) copy.string(section, "Type");
        // Looked up in the source, because the destination's own type may differ when only the
        // bindings are copied.
        const PadControllerTypeInfo* info = GetConfiguredControllerType(src, section, slot);
        if (!info) continue;
        if (copy_pad_bindings) {
            for (const InputBindingInfo& bi : info->bindings)
                copy.list(section, bi.name);
            // Macro keys count from 1, so the first macro uses Macro1, Macro1Pressure, Macro1Binds
            // and so on.
            for (u32 n = 1; n <= NUM_MACRO_BUTTONS_PER_CONTROLLER; ++n) {
                copy.list(section, fmt::format("Macro{}", n).c_str());
                copy.real(section, fmt::format("Macro{}Pressure", n).c_str());
                copy.real(section, fmt::format("Macro{}Deadzone", n).c_str());
                copy.string(section, fmt::format("Macro{}Binds", n).c_str());
                copy.unsigned_integer(section, fmt::format("Macro{}Frequency", n).c_str());
                copy.boolean(section, fmt::format("Macro{}Toggle", n).c_str());
            }
        }
        if (copy_pad_config) {
            copy.real(section, "AxisScale");
            // For a controller without motors the scales are neither copied nor deleted.
            if (info->vibration_caps != VibrationCapabilities::NoVibration) {
                copy.real(section, "LargeMotorScale");
                copy.real(section, "SmallMotorScale");
            }
            for (const SettingDescriptor& s : info->settings)
                copy.setting(section, s);
        }
    }
    if (copy_hotkey_bindings) {
        for (const InputManager::HotkeyInfo* hotkey : InputManager::ListHotkeys())
            copy.list("Hotkeys", hotkey->name);
    }
}

} // namespace Pad
