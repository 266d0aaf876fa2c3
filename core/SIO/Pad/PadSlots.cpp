/*
 * Owns one device per controller slot and routes input, settings and save states to it by unified
 * slot number. ApplyConfiguration fills the slots, rebuilds a device when its model or its port's
 * multitap switch changes, and then applies the tuning to old and new devices alike. FreezePads
 * writes or reads the slots in ascending order, each as a type code followed by the device's own
 * state. Pointers handed out stay owned by the slot table and die when their slot is rebuilt or
 * destroyed.
 */
#include "core/SIO/Pad/PadSlots.h"

#include "core/Input/VMStateMirror.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadMacro.h"
#include "core/SIO/Pad/PadModels.h"
#include "core/SIO/Pad/PadNotConnected.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Host.h"
#include "common/SettingsInterface.h"

#include <array>
#include <fmt/format.h>
#include <memory>

namespace Pad {

namespace {

constexpr const char* kGamepadIcon = "\xef\x84\x9b"; // U+F11B

struct Slots {
    std::array<std::unique_ptr<PadBase>, NUM_CONTROLLER_PORTS> pads;
    std::array<bool, 2> multitap{};
    // Slot 7 goes first, as the slots were filled.
    ~Slots() {
        for (u32 i = NUM_CONTROLLER_PORTS; i-- > 0;)
            pads[i].reset();
    }
};

// Built on first use, so nothing depends on the order in which globals are initialised.
Slots& s() {
    static Slots slots;
    return slots;
}

// The default case also covers codes that match no model, so the result is never null.
std::unique_ptr<PadBase> make_device(u32 slot, u8 code, size_t eject_ticks) {
    const u8 unified = static_cast<u8>(slot);
    switch (static_cast<ControllerType>(code)) {
    case ControllerType::DualShock2: return std::make_unique<PadDualshock2>(unified, eject_ticks);
    case ControllerType::Guitar: return std::make_unique<PadGuitar>(unified, eject_ticks);
    case ControllerType::Dialer: return std::make_unique<PadDialer>(unified, eject_ticks);
    case ControllerType::Twister: return std::make_unique<PadTwister>(unified, eject_ticks);
    case ControllerType::ButtonPanel: return std::make_unique<PadButtonPanel>(unified, eject_ticks);
    default: return std::make_unique<PadNotConnected>(unified, eject_ticks);
    }
}

// Without a VM no game is watching the port, so the new device needs no absent period.
size_t eject_ticks_now() {
    return VMStateMirror::Exists() ? DEFAULT_EJECT_TICKS : 0;
}

bool on_port(u32 slot, u32 port) {
    return Mcd::SlotToPortAndSlot(slot).first == port;
}

// The by-value parameter carries the default in and the result out: whatever GetFloatValue leaves
// in it is returned.
float read_float(const SettingsInterface& si, const std::string& section, const char* key, float value) {
    si.GetFloatValue(section.c_str(), key, &value);
    return value;
}

s32 read_int(const SettingsInterface& si, const std::string& section, const char* key, s32 value) {
    si.GetIntValue(section.c_str(), key, &value);
    return value;
}

const char* type_name(u8 code) {
    const PadControllerTypeInfo* info = FindControllerType(static_cast<ControllerType>(code));
    return info ? info->GetTranslatedName() : "UNKNOWN";
}

} // namespace

// The new device is constructed before the assignment destroys the old one. Any pointer to the old
// device dangles afterwards, so callers must go on with the returned one.
PadBase* CreatePadDevice(u32 unified_slot, u8 type_code, size_t eject_ticks) {
    if (unified_slot >= NUM_CONTROLLER_PORTS) return nullptr;
    s().pads[unified_slot] = make_device(unified_slot, type_code, eject_ticks);
    return s().pads[unified_slot].get();
}

PadBase* GetPadDevice(u32 unified_slot) {
    return unified_slot < NUM_CONTROLLER_PORTS ? s().pads[unified_slot].get() : nullptr;
}

PadBase* GetPadDevice(u32 port, u32 slot) {
    return GetPadDevice(Mcd::PortAndSlotToSlot(port, slot));
}

// An unfilled slot and a slot holding a NotConnected device both count as not connected.
bool IsPadConnected(u32 unified_slot) {
    const PadBase* pad = GetPadDevice(unified_slot);
    return pad && pad->GetType() != ControllerType::NotConnected;
}

void SetPadInput(u32 unified_slot, u32 bind_index, float value) {
    if (PadBase* pad = GetPadDevice(unified_slot)) pad->Set(bind_index, value);
}

void DestroyAllPads() {
    for (u32 i = NUM_CONTROLLER_PORTS; i-- > 0;)
        s().pads[i].reset();
}

void ApplyConfiguration(const SettingsInterface& si) {
    ResetMacroButtons();
    const std::array<bool, 2> now = {EmuConfig.Pad.MultitapPort1 != 0, EmuConfig.Pad.MultitapPort2};
    // A copy of the old switches, as each slot in the loop must be compared with the same earlier
    // state.
    const std::array<bool, 2> before = s().multitap;
    for (u32 i = 0; i < NUM_CONTROLLER_PORTS; ++i) {
        const std::string section = GetConfigSectionName(i);
        const u8 code = EmuConfig.Pad.Types[i];
        const PadControllerTypeInfo* info = FindControllerType(static_cast<ControllerType>(code));
        PadBase* pad = GetPadDevice(i);
        // A switched multitap rebuilds all slots of its port, including the direct one. Turning
        // port 0's multitap on affects slots 0, 2, 3 and 4.
        const bool tap_changed = (on_port(i, 0) && now[0] != before[0]) || (on_port(i, 1) && now[1] != before[1]);
        if (!pad || static_cast<u8>(pad->GetType()) != code || tap_changed) {
            // Slots 0 and 1 are the ports themselves; 2-4 need port 0's multitap and 5-7 need port
            // 1's. With only port 0's switched on, slot 3 gets its configured model and slot 6
            // gets code 0.
            const bool reachable = i < 2 || (i <= 4 ? now[0] : now[1]);
            pad = CreatePadDevice(i, reachable ? code : 0, eject_ticks_now());
        }
        pad->SetAxisScale(read_float(si, section, "Deadzone", 0.0f), read_float(si, section, "AxisScale", 1.33f));
        pad->SetButtonDeadzone(read_float(si, section, "ButtonDeadzone", 0.0f));
        // The lookup can yield null for an unknown code, hence the check before the capabilities
        // are read.
        if (info && info->vibration_caps != VibrationCapabilities::NoVibration) {
            pad->SetVibrationScale(0, read_float(si, section, "LargeMotorScale", 1.0f));
            pad->SetVibrationScale(1, read_float(si, section, "SmallMotorScale", 1.0f));
        }
        pad->SetPressureModifier(read_float(si, section, "PressureModifier", 1.0f));
        const s32 invert_l = read_int(si, section, "InvertL", 0);
        const s32 invert_r = read_int(si, section, "InvertR", 0);
        // Bit 0 feeds the first argument and bit 1 the second: a stored 2 gives (false, true), and
        // 3 inverts both.
        pad->SetAnalogInvertL((invert_l & 1) != 0, (invert_l & 2) != 0);
        pad->SetAnalogInvertR((invert_r & 1) != 0, (invert_r & 2) != 0);
        LoadMacroButtonConfig(si, i, info, section);
    }
    // Stored only after the loop, so the next call sees what has been applied to all slots.
    s().multitap = now;
}

bool FreezePads(StateWrapper& sw) {
    // The marker is tested before any slot is touched, so a bad section leaves the current devices
    // as they were.
    if (!sw.DoMarker("PAD")) {
        if (sw.IsReading()) LogError("PAD state is invalid! Leaving the current state in place.");
        return false;
    }
    for (u32 i = 0; i < NUM_CONTROLLER_PORTS; ++i) {
        PadBase* pad = GetPadDevice(i);
        if (sw.IsWriting()) {
            u8 code = pad ? static_cast<u8>(pad->GetType()) : 0;
            sw.Do(&code);
            if (sw.HasError()) return false;
            // A slot emptied by a failed boot saves as not connected.
            std::unique_ptr<PadBase> empty;
            if (!pad) pad = (empty = make_device(i, 0, 0)).get();
            if (!pad->Freeze(sw)) return false;
            continue;
        }
        u8 code = 0;
        sw.Do(&code);
        if (sw.HasError()) return false;
        if (!pad) pad = CreatePadDevice(i, 0, 0);
        const u8 current = static_cast<u8>(pad->GetType());
        // Equal codes load into the existing device, which keeps its place in the slot.
        if (code == current) {
            if (!pad->Freeze(sw)) return false;
            continue;
        }
        const auto [port, slot] = Mcd::SlotToPortAndSlot(i);
        ImGuiManager::QueueOSDMessage(
            fmt::format("UnfreezePad{}Changed", i), kGamepadIcon,
            fmt::format(fmt::runtime(Host::TranslateView(
                            "Pad", "Controller port {0}, slot {1} has a {2} connected, but the save state has a "
                                   "{3}.\nEjecting {2} and replacing it with {3}.")),
                        port + 1, slot + 1, type_name(current), type_name(code)),
            2.0f);
        // A device of the saved model reads its own data, so the stream ends up at the next slot's
        // code. Skipping this would misread every later slot.
        CreatePadDevice(i, code, 0)->Freeze(sw);
        // The slot then gets a fresh device of the model it held before the load, absent for its
        // first transfers so that the game detects a controller change.
        CreatePadDevice(i, current, DEFAULT_EJECT_TICKS);
    }
    return !sw.HasError();
}

} // namespace Pad
