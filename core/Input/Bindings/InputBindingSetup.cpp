/*
 * Builds the live input tables from the settings: hotkeys, pads, macros, motors and USB devices.
 * RebuildBindings clears the tables and refills them, passing each list of binding texts to
 * RegisterBindings, which parses the chords and attaches a handler. The handlers capture their pad
 * or port, index, scale and dead zone by value, so a changed setting takes effect only at the next
 * rebuild. Texts in an older key form are written back in the current one as a side effect.
 * AddPadBindings and AddUSBBindings take no lock themselves; RebuildBindings holds the binding
 * mutex around them.
 */
#include "core/Input/Bindings/InputBindingSetup.h"

#include "core/Input/InputManager.h"
#include "core/Input/InputPolling.h"
#include "core/Input/InputUIRouting.h"
#include "core/Input/USBNeighbours.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/SIO/Pad/PadMacro.h"
#include "core/SIO/Pad/PadSlots.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/LayeredSettingsInterface.h"
#include "common/SettingsInterface.h"

#include <algorithm>
#include <fmt/format.h>

namespace InputManager {

namespace {

// Borrowed, not owned: null until SetCommonHotkeys is called, and ListHotkeys skips it while it is
// null.
const HotkeyInfo* s_common_hotkeys = nullptr;
// The third list: no hotkeys of other units exist in this system.
constexpr HotkeyInfo kNoHotkeys[] = {{nullptr, nullptr, nullptr, nullptr}};

using Type = InputBindingInfo::Type;

// The kinds that carry a plain pressed or analog value. AddPadBindings skips the others in the
// controller's binding list; macros and motors are read there separately.
bool is_input_kind(Type kind) {
    return kind == Type::Button || kind == Type::Axis || kind == Type::HalfAxis;
}

// value is both the default and the output variable: it comes back unchanged unless the store has
// the key.
float read_float(const SettingsInterface& si, const char* section, const std::string& key, float value) {
    si.GetFloatValue(section, key.c_str(), &value);
    return value;
}

// Scales and clamps first, then compares with the dead zone, so the dead zone applies to the
// scaled value. With a dead zone of 0.5, an input of 0.4 gives 0 at scale 1 but 0.6 at scale 1.5.
// Values past the dead zone are not stretched back over 0..1.
float scaled_input(float value, float scale, float dead_zone) {
    const float v = std::clamp(value * scale, 0.0f, 1.0f);
    return dead_zone > 0.0f && v < dead_zone ? 0.0f : v;
}

// A slot is used when it has a controller type and, for a multitap slot, when the multitap of its
// port is switched on.
bool uses_pad(u32 slot) {
    if (EmuConfig.Pad.Types[slot] == 0) return false;
    if (!Mcd::IsMultitapSlot(slot)) return true;
    const u32 port = Mcd::SlotToPortAndSlot(slot).first;
    return port == 0 ? EmuConfig.Pad.MultitapPort1 != 0 : EmuConfig.Pad.MultitapPort2;
}

// Links a physical key to the generic role of the pad binding it is assigned to. For an axis the
// sign matters, as its two directions can have different roles. Texts that do not parse and keys
// that are neither axis nor button are skipped.
void add_generic_mappings(SettingsInterface& base, const char* section, const InputBindingInfo& info) {
    for (const std::string& text : base.GetStringList(section, info.name)) {
        const auto found = ParseBindingKeyAndSource(text);
        if (!found) continue;
        const InputBindingKey key = found->first;
        if (key.source_subtype == InputSubtype::Axis)
            SetGenericAxisMapping(key, key.modifier == InputModifier::Negate, info.generic_mapping);
        else if (key.source_subtype == InputSubtype::Button)
            AddGenericButtonMapping(key, info.generic_mapping);
    }
}

// One motor text: the key and the source that drives it, or nothing.
bool read_motor(SettingsInterface& si, const char* section, const char* key, PadMotorBinding::Motor* motor) {
    std::string text;
    if (!si.GetStringValue(section, key, &text) || text.empty()) return false;
    const auto found = ParseBindingKeyAndSource(text);
    if (!found) return false;
    // The motor is written only after the text has parsed, so a false result leaves the caller's
    // defaults in place.
    motor->key = found->first;
    motor->source = found->second;
    return true;
}

// With write_back the new list goes straight into si and is saved. Without it, si may be a layered
// view, and the list has to go back into the layer it was read from.
void rewrite_setting(const std::vector<std::string>& old_list, const std::vector<std::string>& new_list,
                     SettingsInterface& si, const char* section, const char* key, bool write_back) {
    if (write_back) {
        si.SetStringList(section, key, new_list);
        si.Save();
        return;
    }
    auto* layered = dynamic_cast<LayeredSettingsInterface*>(&si);
    if (!layered) return;
    for (u32 layer = 0; layer < LayeredSettingsInterface::NUM_LAYERS; ++layer) {
        SettingsInterface* store = layered->GetLayer(static_cast<LayeredSettingsInterface::Layer>(layer));
        // A layer is changed only if it holds exactly the old list, so a layer with a different
        // list of its own keeps it. If two layers hold the same list, both are rewritten and
        // saved.
        if (!store || store->GetStringList(section, key) != old_list) continue;
        store->SetStringList(section, key, new_list);
        store->Save();
    }
}

// Reads the pointer callbacks and axis bindings, so it gives the right mode only after they have
// been registered. The second argument is also true when software cursor 0 is shown, even in
// absolute mode.
void set_mouse_mode() {
    const bool relative = HasPointerMotionCallbacks() || HasPointerAxisBinding();
    Host::SetMouseMode(relative, relative || ImGuiManager::HasSoftwareCursor(0));
}

} // namespace

// Stores the pointer only: the array must outlive its use here and end with an entry whose name is
// null.
void SetCommonHotkeys(const HotkeyInfo* list) {
    s_common_hotkeys = list;
}

// The pointers lead into the hotkey arrays themselves, so they stay valid as long as those arrays
// do. The order is common hotkeys first, then the GS ones.
std::vector<const HotkeyInfo*> ListHotkeys() {
    std::vector<const HotkeyInfo*> out;
    for (const HotkeyInfo* list : {s_common_hotkeys, GSHotkeys::g_gs_hotkeys, kNoHotkeys}) {
        if (!list) continue;
        for (const HotkeyInfo* h = list; h->name; ++h)
            out.push_back(h);
    }
    return out;
}

// Adds one binding per text, each a copy of handler with its own keys and mask. A text that does
// not parse in full is dropped without affecting the others in the list. kind serves only to turn
// keys back into text.
void RegisterBindings(const std::vector<std::string>& bindings, const InputBinding& handler, Type kind,
                      SettingsInterface& si, const char* section, const char* key, bool write_back) {
    bool migrated = false;
    // Runs parallel to bindings: a null entry marks a text that was not registered, which the
    // rewrite below then copies unchanged.
    std::vector<std::shared_ptr<InputBinding>> registered(bindings.size());
    for (size_t n = 0; n < bindings.size(); ++n) {
        const std::string& text = bindings[n];
        const std::vector<std::string_view> parts = SplitChordParts(text);
        if (parts.empty()) continue;
        auto binding = std::make_shared<InputBinding>(handler);
        bool ok = true;
        for (size_t i = 0; i < parts.size(); ++i) {
            // Checked before keys[i] is written, which keeps the index inside the fixed array. A
            // chord that is too long is dropped whole, not cut short.
            if (i == MAX_KEYS_PER_BINDING) {
                LogInfo("Too many chord parts, max is %u (%s)", MAX_KEYS_PER_BINDING, text.c_str());
                ok = false;
                break;
            }
            const std::optional<InputBindingKey> parsed = ParseBindingKey(parts[i]);
            if (!parsed) {
                LogInfo("Invalid binding: '%s'", text.c_str());
                ok = false;
                break;
            }
            binding->keys[i] = *parsed;
            migrated |= parsed->migrate != 0;
        }
        if (!ok) continue;
        binding->num_keys = static_cast<u8>(parts.size());
        // One bit per key of the chord: two parts give 3, three give 7. current_mask starts at 0,
        // meaning no key is held.
        binding->full_mask = static_cast<u8>((1u << parts.size()) - 1);
        binding->current_mask = 0;
        AddBinding(binding);
        registered[n] = std::move(binding);
    }
    if (!migrated) return;
    std::vector<std::string> rewritten;
    rewritten.reserve(bindings.size());
    for (size_t n = 0; n < bindings.size(); ++n) {
        const InputBinding* b = registered[n].get();
        // The setting is replaced as a whole list, so texts that failed to parse must be carried
        // over or they would be lost from the user's settings.
        rewritten.push_back(b ? BindingKeysToString(kind, b->keys.data(), b->num_keys, true) : bindings[n]);
    }
    rewrite_setting(bindings, rewritten, si, section, key, write_back);
}

// The controller type comes from EmuConfig, while the texts come from binding_si. A type with no
// known controller adds nothing. base_layer may be null, which leaves out the generic mappings.
void AddPadBindings(SettingsInterface& binding_si, u32 pad, bool write_back, SettingsInterface* base_layer) {
    const std::string section_name = Pad::GetConfigSectionName(pad);
    const char* section = section_name.c_str();
    const PadControllerTypeInfo* info =
        Pad::FindControllerType(static_cast<Pad::ControllerType>(EmuConfig.Pad.Types[pad]));
    if (!info) return;
    for (const InputBindingInfo& bi : info->bindings) {
        if (!is_input_kind(bi.bind_type)) continue;
        const std::vector<std::string> list = binding_si.GetStringList(section, bi.name);
        if (!list.empty()) {
            const float scale = read_float(binding_si, section, fmt::format("{}Scale", bi.name), 1.0f);
            const float dead_zone = read_float(binding_si, section, fmt::format("{}Deadzone", bi.name), 0.0f);
            // One handler serves the whole list, so scale and dead zone belong to the pad input,
            // not to the single key bound to it.
            InputBinding handler;
            const u16 index = bi.bind_index;
            handler.axis = [pad, index, scale, dead_zone](InputBindingKey, float value) {
                Pad::SetPadInput(pad, index, scaled_input(value, scale, dead_zone));
            };
            RegisterBindings(list, handler, bi.bind_type, binding_si, section, bi.name, write_back);
        }
        // Outside the test for an empty list on purpose of data flow: the mapping is read from the
        // base layer, which may have texts where binding_si has none.
        if (base_layer && bi.generic_mapping != GenericInputBinding::Unknown)
            add_generic_mappings(*base_layer, section, bi);
    }
    for (u32 n = 1; n <= Pad::NUM_MACRO_BUTTONS_PER_CONTROLLER; ++n) {
        const std::string key = fmt::format("Macro{}", n);
        const std::vector<std::string> list = binding_si.GetStringList(section, key.c_str());
        if (list.empty()) continue;
        const float dead_zone = read_float(binding_si, section, fmt::format("Macro{}Deadzone", n), 0.0f);
        InputBinding handler;
        // Keys count from 1 and macros from 0: "Macro1" drives macro 0.
        const u32 macro = n - 1;
        handler.axis = [pad, macro, dead_zone](InputBindingKey key, float value) {
            // The comparison is strict, so with the default dead zone of 0 any positive value
            // presses the macro and 0 releases it.
            Pad::SetMacroTriggerState(key, pad, macro, value > dead_zone);
        };
        RegisterBindings(list, handler, InputBindingInfo::Type::Macro, binding_si, section, key.c_str(), write_back);
    }
    PadMotorBinding motors;
    motors.pad = pad;
    bool any = false;
    if (info->vibration_caps == Pad::VibrationCapabilities::LargeSmallMotors) {
        // Both motors go into one binding, and |= evaluates both reads even when the first
        // succeeds. A single-motor controller uses the large slot.
        any |= read_motor(binding_si, section, "LargeMotor", &motors.large);
        any |= read_motor(binding_si, section, "SmallMotor", &motors.small);
    } else if (info->vibration_caps == Pad::VibrationCapabilities::SingleMotor) {
        any = read_motor(binding_si, section, "Motor", &motors.large);
    }
    if (any) AddPadMotorBinding(motors);
}

void AddUSBBindings(SettingsInterface& binding_si, u32 port, bool write_back) {
    const std::string device = USBGetConfigDevice(binding_si, port);
    if (device.empty() || device == "None") return;
    const std::string section_name = USBGetConfigSection(port);
    const char* section = section_name.c_str();
    const u32 subtype = USBGetConfigSubType(binding_si, port, device);
    for (const InputBindingInfo& bi : USBGetDeviceBindings(device, subtype)) {
        const std::string key = USBGetConfigSubKey(device, bi.name);
        const u32 index = bi.bind_index;
        switch (bi.bind_type) {
        case Type::Motor:
            for (const std::string& text : binding_si.GetStringList(section, key.c_str())) {
                PadMotorBinding motor;
                // USB ports are numbered after the controller ports, so their motors never share a
                // number with a pad.
                motor.pad = Pad::NUM_CONTROLLER_PORTS + port;
                if (const auto found = ParseBindingKeyAndSource(text)) {
                    motor.large.key = found->first;
                    motor.large.source = found->second;
                }
                AddPadMotorBinding(motor);
            }
            break;
        case Type::Pointer:
            for (const std::string& text : binding_si.GetStringList(section, key.c_str())) {
                // Only the pointer's number counts: whatever follows it is ignored.
                if (!text.starts_with("Pointer-")) continue;
                // The button name only completes the text for the parser; of the result, just
                // source_index is used.
                const std::optional<InputBindingKey> parsed = ParsePointerBindingKey(text, "LeftButton");
                if (!parsed) continue;
                AddPointerMotionCallback({parsed->source_index, [port, index](InputBindingKey key, float value) {
                                              // index is the first of a run of device bindings and
                                              // key.data selects one within it: index 4 with data
                                              // 1 sets binding 5.
                                              USBSetDeviceBindValue(port, index + key.data, value);
                                          }});
            }
            break;
        case Type::Keyboard:
            // No setting is read for this kind: the callback is added whenever the device has a
            // keyboard binding, and key.data picks the key.
            AddKeyboardCallback([port, index](InputBindingKey key, float value) {
                USBSetDeviceBindValue(port, index + key.data, value);
            });
            break;
        case Type::Button:
        case Type::Axis:
        case Type::HalfAxis: {
            const std::vector<std::string> list = binding_si.GetStringList(section, key.c_str());
            if (list.empty()) break;
            const float scale = read_float(binding_si, section, fmt::format("{}Scale", bi.name), 1.0f);
            const float dead_zone = read_float(binding_si, section, fmt::format("{}Deadzone", bi.name), 0.0f);
            InputBinding handler;
            // index is a copy, and so are the other captures: the handler outlives this loop and
            // the device's binding list.
            handler.axis = [port, index, scale, dead_zone](InputBindingKey, float value) {
                USBSetDeviceBindValue(port, index, scaled_input(value, scale, dead_zone));
            };
            RegisterBindings(list, handler, bi.bind_type, binding_si, section, key.c_str(), write_back);
            break;
        }
        default: break;
        }
    }
}

// si supplies the pointer tuning and the base layer, binding_si the pads and USB devices, and
// hotkey_si the hotkeys. The two write_back flags go with the last two stores.
void RebuildBindings(SettingsInterface& si, SettingsInterface& binding_si, SettingsInterface& hotkey_si,
                     bool write_back_bindings, bool write_back_hotkeys) {
    // Comes before the motor bindings are cleared, since after that the table no longer names the
    // motors to stop.
    StopAllVibration();
    // Held until the function returns, so no one taking this mutex sees half-filled tables.
    // std::mutex is not recursive: nothing called below may lock it again.
    std::unique_lock<std::mutex> lock(BindingWriteMutex());
    ClearBindingTables();
    ClearMotorsAndPointerCallbacks();

    for (const HotkeyInfo* hotkey : ListHotkeys()) {
        const std::vector<std::string> list = hotkey_si.GetStringList("Hotkeys", hotkey->name);
        if (list.empty()) continue;
        InputBinding handler;
        handler.is_button = true;
        if (hotkey->handler) handler.button = hotkey->handler;
        RegisterBindings(list, handler, Type::Button, hotkey_si, "Hotkeys", hotkey->name, write_back_hotkeys);
    }

    auto* layered = dynamic_cast<LayeredSettingsInterface*>(&si);
    // Null when si is not layered; the pads are then bound without generic mappings.
    SettingsInterface* base = layered ? layered->GetLayer(LayeredSettingsInterface::LAYER_BASE) : nullptr;
    for (u32 pad = 0; pad < Pad::NUM_CONTROLLER_PORTS; ++pad)
        if (uses_pad(pad)) AddPadBindings(binding_si, pad, write_back_bindings, base);

    std::array<float, 2> speed{}, dead_zone{};
    for (u32 i = 0; i < 2; ++i) {
        const char* axis = i == 0 ? "X" : "Y";
        float value;
        // The setting is a percentage: 100 gives 0.05, and the default of 0.02 equals a stored 40.
        speed[i] = si.GetFloatValue("Pad", fmt::format("Pointer{}Speed", axis).c_str(), &value) ? value / 100.0f * 0.05f
                                                                                                 : 0.02f;
        // Also a percentage, capped at 1: a stored 150 gives 1.0, and the default of 0.2 equals
        // 20.
        dead_zone[i] = si.GetFloatValue("Pad", fmt::format("Pointer{}DeadZone", axis).c_str(), &value)
                           ? std::min(1.0f, value / 100.0f)
                           : 0.2f;
    }
    float inertia = 0.1f;
    // Divides only a value that was read; the default of 0.1 is already a fraction.
    if (si.GetFloatValue("Pad", "PointerInertia", &inertia)) inertia /= 100.0f;
    SetPointerTuning(speed, dead_zone, inertia);

    for (u32 port = 0; port < 2; ++port)
        AddUSBBindings(binding_si, port, write_back_bindings);

    // Reads the current hooks, changes one and stores them back, so the other hooks survive a
    // rebuild.
    PadHooks hooks = GetPadHooks();
    hooks.set_vibration = &SetPadVibrationIntensity;
    SetPadHooks(hooks);

    // Last, because the mode depends on the pad and USB bindings added above.
    set_mouse_mode();
}

} // namespace InputManager
