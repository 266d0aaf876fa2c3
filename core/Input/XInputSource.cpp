/*
 * Turns the state of XInput controllers into input manager events and sends motor speeds back.
 * Initialize loads the function table and scans the slots; after that ReloadDevices finds new
 * controllers, while PollEvents reads the connected ones and drops those that fail. A record per
 * slot keeps the last state seen, so that only differences become events, and the last motor
 * speeds sent. Keys carry the slot as source index and a table row as data, and the same two
 * tables serve parsing, naming and dispatch. Shutdown reports the remaining controllers gone
 * before it releases the library.
 */
#include "core/Input/XInputSource.h"

#include "core/Input/InputBindingTable.h"
#include "core/Input/InputPolling.h"
#include "core/Input/InputSourceText.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace {

using InputSourceText::ParseUnsigned;
using InputSourceText::Small;

// The name is what binding strings are written and matched with, the label is the readable text,
// and the glyph is for ConvertKeyToDisplayString. The mask is tested only against the ordinary
// button word, not against extended values.
struct ButtonInfo {
    u16 mask;
    const char* name;
    const char* label;
    GenericInputBinding generic;
    char32_t glyph;
};
using G = GenericInputBinding;
// The row number is the data of a button key, and kExtendedButtons follows the same order, so
// moving a row means moving its partner there too. Changing a name stops binding strings that use
// the old one from parsing.
constexpr ButtonInfo kButtons[XInputSource::NUM_BUTTONS] = {
    {0x0001, "DPadUp", "D-Pad Up", G::DPadUp, 0x227B},
    {0x0002, "DPadDown", "D-Pad Down", G::DPadDown, 0x227D},
    {0x0004, "DPadLeft", "D-Pad Left", G::DPadLeft, 0x227A},
    {0x0008, "DPadRight", "D-Pad Right", G::DPadRight, 0x227C},
    {0x0010, "Start", "Start", G::Start, 0x21FB},
    {0x0020, "Back", "Back", G::Select, 0x21FA},
    {0x0040, "LeftStick", "Left Stick", G::L3, 0x21BA},
    {0x0080, "RightStick", "Right Stick", G::R3, 0x21BB},
    {0x0100, "LeftShoulder", "Left Shoulder", G::L1, 0x2198},
    {0x0200, "RightShoulder", "Right Shoulder", G::R1, 0x2199},
    {0x1000, "A", "A", G::Cross, 0x21D3},
    {0x2000, "B", "B", G::Circle, 0x21D2},
    {0x4000, "X", "X", G::Square, 0x21D0},
    {0x8000, "Y", "Y", G::Triangle, 0x21D1},
    {0x0400, "Guide", "Xbox", G::System, 0xE001},
};
// Each half of an axis has its own generic binding and glyph. Unknown or a zero glyph means the
// half has none, as with the negative side of a trigger.
struct AxisInfo {
    const char* name;
    const char* label;
    GenericInputBinding negative, positive;
    char32_t negative_glyph, positive_glyph;
};
// Rows 1 and 3 are the vertical sticks, and both dispatch paths flip their sign by that number. Up
// therefore sits on the negative side here.
constexpr AxisInfo kAxes[XInputSource::NUM_AXES] = {
    {"LeftX", "Left X", G::LeftStickLeft, G::LeftStickRight, 0x21BC, 0x21C0},
    {"LeftY", "Left Y", G::LeftStickUp, G::LeftStickDown, 0x21BE, 0x21C2},
    {"RightX", "Right X", G::RightStickLeft, G::RightStickRight, 0x21BD, 0x21C1},
    {"RightY", "Right Y", G::RightStickUp, G::RightStickDown, 0x21BF, 0x21C3},
    {"LeftTrigger", "Left Trigger", G::Unknown, G::L2, 0, 0x21DC},
    {"RightTrigger", "Right Trigger", G::Unknown, G::R2, 0, 0x21DD},
};
// Where each extended float lands: the axes 0-5, then the buttons in data order.
constexpr u32 kExtendedAxes[XInputSource::NUM_AXES] = {4, 5, 9, 10, 7, 12};
// Indexed by button row: row 10, "A", reads values[16], and row 2, "DPadLeft", reads values[3].
constexpr u32 kExtendedButtons[XInputSource::NUM_BUTTONS] = {0, 2, 3, 1, 19, 18, 8, 13, 6, 11, 16, 15, 17, 14, 20};

// The two halves have different divisors because s16 reaches one further below zero: -32768 gives
// exactly -1.0 and 32767 exactly 1.0.
float stick(s16 v) {
    return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f;
}
// Up is negative for the pad.
float inverted_stick(s16 v) {
    // Converts to float before negating, and here -32768 gives 1.0 while 32767 gives -1.0.
    return v < 0 ? -static_cast<float>(v) / 32768.0f : -static_cast<float>(v) / 32767.0f;
}

// Clamping first keeps the product within u16. The fraction is cut off, so 0.5 gives 32767 and
// anything from 1.0 up gives 65535.
u16 speed(float intensity) {
    return static_cast<u16>(std::clamp(intensity, 0.0f, 1.0f) * 65535.0f);
}

} // namespace

XInputSource::XInputSource(XInput::Loader loader) : m_loader(std::move(loader)) {}

XInputSource::~XInputSource() = default;

bool XInputSource::Initialize(SettingsInterface&, Host::SettingsLock&) {
    // Preset so that there is a message to log even when the loader has no load function or fails
    // without setting one.
    const char* error = "Failed to load XInput module.";
    XInput::Functions functions;
    if (!m_loader.load || !m_loader.load(&functions, &error)) {
        LogFmt(LogLevel::Info, LogColour::StrongRed, "{}", error);
        return false;
    }
    // These three are called without further checks later on. The extended read and last_error are
    // optional and are tested where they are used.
    if (!functions.get_state || !functions.set_state || !functions.get_capabilities) {
        LogFmt(LogLevel::Info, LogColour::StrongRed, "Failed to get XInput function pointers.");
        // The load has already succeeded here, and Shutdown would not release it because m_loaded
        // is still false.
        if (m_loader.release) m_loader.release();
        return false;
    }
    m_functions = std::move(functions);
    // Must be set before the scan, since ReloadDevices returns at once without it.
    m_loaded = true;
    ReloadDevices();
    return true;
}

void XInputSource::UpdateSettings(SettingsInterface&, Host::SettingsLock&) {}

// Returns whether a controller came or went. A slot whose read fails with some other error counts
// as neither present nor absent and keeps its record, whereas PollEvents drops a controller on any
// failed read.
bool XInputSource::ReloadDevices() {
    if (!m_loaded) return false;
    bool changed = false;
    for (u32 slot = 0; slot < NUM_SLOTS; ++slot) {
        XInput::ExtendedState extended{};
        XInput::State state{};
        bool present = false, absent = false;
        // A failed extended read decides nothing by itself; the ordinary read that follows tells
        // whether the slot is empty.
        if (m_functions.get_extended && m_functions.get_extended(slot, &extended) == 0) {
            present = true;
        } else {
            const u32 result = m_functions.get_state(slot, &state);
            present = result == 0;
            absent = result == XInput::ERROR_DEVICE_NOT_CONNECTED;
        }
        if (present && !m_controllers[slot].connected) {
            OnControllerConnected(slot);
            changed = true;
        } else if (absent && m_controllers[slot].connected) {
            OnControllerDisconnected(slot);
            changed = true;
        }
    }
    return changed;
}

void XInputSource::Shutdown() {
    // Runs while the library is still loaded, so the input manager hears of each lost controller
    // before the functions go away.
    for (u32 slot = 0; slot < NUM_SLOTS; ++slot)
        if (m_controllers[slot].connected) OnControllerDisconnected(slot);
    if (m_loaded && m_loader.release) m_loader.release();
    m_functions = {};
    m_loaded = false;
}

void XInputSource::OnControllerConnected(u32 slot) {
    LogFmt(LogLevel::Info, LogColour::White, "XInput controller {} connected.", slot);
    XInput::Capabilities caps{};
    // The capabilities start zeroed, so if the query fails without filling them the controller
    // still connects, but with no motors listed.
    if (m_functions.get_capabilities(slot, 0, &caps) != 0)
        LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Failed to get XInput capabilities for controller {}", slot);
    ControllerRecord& c = m_controllers[slot];
    c.connected = true;
    c.has_large_motor = caps.vibration.left_motor_speed != 0;
    c.has_small_motor = caps.vibration.right_motor_speed != 0;
    // Starting from an all-zero state makes the first poll report whatever is already held or off
    // centre.
    c.last_state = {};
    c.last_extended = {};
    // Sent after the record is filled, so EnumerateDevices and EnumerateMotors already include
    // this slot if called in response.
    InputManager::OnDeviceConnected(fmt::format("XInput-{}", slot), fmt::format("XInput Controller {}", slot));
}

void XInputSource::OnControllerDisconnected(u32 slot) {
    LogFmt(LogLevel::Info, LogColour::White, "XInput controller {} disconnected.", slot);
    // Only the source type and slot are set, as the key stands for the whole controller rather
    // than one control.
    InputBindingKey key{};
    key.source_type = InputSourceType::XInput;
    key.source_index = slot;
    InputManager::OnDeviceDisconnected(key, fmt::format("XInput-{}", slot));
    // Wiping the record also forgets the motor flags and speeds, so a controller plugged in later
    // starts with both speeds at zero.
    m_controllers[slot] = {};
}

void XInputSource::PollEvents() {
    if (!m_loaded) return;
    for (u32 slot = 0; slot < NUM_SLOTS; ++slot) {
        // Empty slots are not probed here; a new controller is noticed by ReloadDevices.
        if (!m_controllers[slot].connected) continue;
        XInput::ExtendedState extended{};
        if (m_functions.get_extended && m_functions.get_extended(slot, &extended) == 0) {
            DispatchExtendedState(slot, extended);
            continue;
        }
        XInput::State state{};
        const u32 result = m_functions.get_state(slot, &state);
        if (result == 0) {
            DispatchState(slot, state);
            continue;
        }
        // An unplugged controller is an ordinary event and goes without a warning. Either way the
        // controller is dropped, until ReloadDevices finds it again.
        if (result != XInput::ERROR_DEVICE_NOT_CONNECTED)
            LogFmt(LogLevel::Warning, LogColour::StrongOrange, "XInputGetState({}) failed: 0x{:08X} / 0x{:08X}", slot,
                   result, m_functions.last_error ? m_functions.last_error() : 0u);
        OnControllerDisconnected(slot);
    }
}

void XInputSource::DispatchState(u32 slot, const XInput::State& state) {
    ControllerRecord& c = m_controllers[slot];
    const XInput::Gamepad& now = state.gamepad;
    const XInput::Gamepad& old = c.last_state.gamepad;
    // An unchanged packet number means nothing has moved since the last read, so the field
    // comparisons can be skipped.
    if (state.packet == c.last_state.packet) return;
    // The single generic binding stays Unknown because an axis has two, one for each direction,
    // taken from its row.
    const auto axis = [slot](u32 a, float value) {
        InputManager::ProcessInputEvent(MakeAxisKey(InputSourceType::XInput, slot, static_cast<s32>(a)), value,
                                        GenericInputBinding::Unknown, kAxes[a].negative, kAxes[a].positive);
    };
    if (now.thumb_lx != old.thumb_lx) axis(0, stick(now.thumb_lx));
    if (now.thumb_ly != old.thumb_ly) axis(1, inverted_stick(now.thumb_ly));
    if (now.thumb_rx != old.thumb_rx) axis(2, stick(now.thumb_rx));
    if (now.thumb_ry != old.thumb_ry) axis(3, inverted_stick(now.thumb_ry));
    if (now.left_trigger != old.left_trigger) axis(4, static_cast<float>(now.left_trigger) / 255.0f);
    if (now.right_trigger != old.right_trigger) axis(5, static_cast<float>(now.right_trigger) / 255.0f);
    // The bits that differ: old 0x1000 and new 0x1001 leave 0x0001, so only "DPadUp" is sent, with
    // 1.0. A released button shows up the same way and is sent with 0.0.
    const u16 changed = now.buttons ^ old.buttons;
    for (u32 b = 0; b < NUM_BUTTONS && changed; ++b) {
        if (!(changed & kButtons[b].mask)) continue;
        InputManager::ProcessInputEvent(MakeButtonKey(InputSourceType::XInput, slot, static_cast<s32>(b)),
                                        (now.buttons & kButtons[b].mask) ? 1.0f : 0.0f, kButtons[b].generic);
    }
    // Stored last, because old refers into this record and would otherwise already hold the new
    // values.
    c.last_state = state;
}

// Extended values are floats and pass through unscaled. They are compared with last_extended,
// apart from the last_state of the ordinary path, and there is no packet number to shortcut the
// comparison.
void XInputSource::DispatchExtendedState(u32 slot, const XInput::ExtendedState& state) {
    ControllerRecord& c = m_controllers[slot];
    const auto differs = [&](u32 i) { return !(state.values[i] == c.last_extended.values[i]); };
    for (u32 a = 0; a < NUM_AXES; ++a) {
        const u32 i = kExtendedAxes[a];
        if (!differs(i)) continue;
        // Axes 1 and 3 are the vertical sticks, negated to match inverted_stick.
        const float value = (a == 1 || a == 3) ? -state.values[i] : state.values[i];
        InputManager::ProcessInputEvent(MakeAxisKey(InputSourceType::XInput, slot, static_cast<s32>(a)), value,
                                        GenericInputBinding::Unknown, kAxes[a].negative, kAxes[a].positive);
    }
    for (u32 b = 0; b < NUM_BUTTONS; ++b) {
        const u32 i = kExtendedButtons[b];
        if (differs(i))
            InputManager::ProcessInputEvent(MakeButtonKey(InputSourceType::XInput, slot, static_cast<s32>(b)),
                                            state.values[i]);
    }
    c.last_extended = state;
}

// Reads what ConvertKeyToString writes when display is false: "XInput-1" with "-LeftY" gives slot
// 1, axis 1, negated. The slot is not compared with NUM_SLOTS here, so code that indexes the
// records by a key's slot must check it, as UpdateMotorState does.
std::optional<InputBindingKey> XInputSource::ParseKeyString(std::string_view device, std::string_view binding) {
    const std::optional<u32> slot = InputSourceText::ParseDeviceIndex(device, "XInput-");
    if (!slot || binding.empty()) return std::nullopt;
    // Motor names carry no sign, so they are settled before the button search. Any other name with
    // this ending is refused.
    if (binding.size() >= 5 && binding.ends_with("Motor")) {
        if (binding == "LargeMotor") return MakeMotorKey(InputSourceType::XInput, *slot, 0);
        if (binding == "SmallMotor") return MakeMotorKey(InputSourceType::XInput, *slot, 1);
        return std::nullopt;
    }
    // The sign alone separates axes from buttons, so "LeftX" without one matches nothing.
    if (binding[0] != '+' && binding[0] != '-') {
        for (u32 b = 0; b < NUM_BUTTONS; ++b)
            if (binding == kButtons[b].name) return MakeButtonKey(InputSourceType::XInput, *slot, static_cast<s32>(b));
        return std::nullopt;
    }
    for (u32 a = 0; a < NUM_AXES; ++a) {
        if (binding.substr(1) != kAxes[a].name) continue;
        InputBindingKey key = MakeAxisKey(InputSourceType::XInput, *slot, static_cast<s32>(a));
        key.modifier = binding[0] == '-' ? InputModifier::Negate : InputModifier::None;
        return key;
    }
    return std::nullopt;
}

// Anything but a negated axis is written with "+", so a full-axis key reads back through
// ParseKeyString as the plain positive half. Keys of other sources and rows outside the tables
// give an empty string.
SmallString64 XInputSource::ConvertKeyToString(InputBindingKey key, bool display, bool) {
    if (key.source_type != InputSourceType::XInput) return {};
    const u32 slot = key.source_index;
    if (key.source_subtype == InputSubtype::Button && key.data < NUM_BUTTONS)
        return Small(display ? fmt::format("XInput-{} {}", slot, kButtons[key.data].label)
                            : fmt::format("XInput-{}/{}", slot, kButtons[key.data].name));
    if (key.source_subtype == InputSubtype::Axis && key.data < NUM_AXES) {
        const char* sign = key.modifier == InputModifier::Negate ? "-" : "+";
        return Small(display ? fmt::format("XInput-{} {}{}", slot, sign, kAxes[key.data].label)
                            : fmt::format("XInput-{}/{}{}", slot, sign, kAxes[key.data].name));
    }
    if (key.source_subtype == InputSubtype::Motor) {
        const char* which = key.data == 0 ? "Large" : "Small";
        return Small(display ? fmt::format("XInput-{} {} Motor", slot, which)
                            : fmt::format("XInput-{}/{}Motor", slot, which));
    }
    return {};
}

// Gives an empty string where no single glyph fits: motors, full-axis keys and the negative side
// of a trigger.
SmallString64 XInputSource::ConvertKeyToDisplayString(InputBindingKey key) {
    if (key.source_type != InputSourceType::XInput) return {};
    char32_t glyph = 0;
    if (key.source_subtype == InputSubtype::Button && key.data < NUM_BUTTONS)
        glyph = kButtons[key.data].glyph;
    else if (key.source_subtype == InputSubtype::Axis && key.data < NUM_AXES && key.modifier != InputModifier::FullAxis)
        glyph = key.modifier == InputModifier::Negate ? kAxes[key.data].negative_glyph : kAxes[key.data].positive_glyph;
    if (!glyph) return {};
    return Small(fmt::format("XInput-{}  {}", static_cast<u32>(key.source_index), InputSourceText::Utf8(glyph)));
}

std::vector<std::pair<std::string, std::string>> XInputSource::EnumerateDevices() {
    std::vector<std::pair<std::string, std::string>> out;
    for (u32 slot = 0; slot < NUM_SLOTS; ++slot)
        if (m_controllers[slot].connected)
            out.emplace_back(fmt::format("XInput-{}", slot), fmt::format("XInput Controller {}", slot));
    return out;
}

// Lists only motors whose capability speed was nonzero at connection, large before small within a
// slot.
std::vector<InputBindingKey> XInputSource::EnumerateMotors() {
    std::vector<InputBindingKey> out;
    for (u32 slot = 0; slot < NUM_SLOTS; ++slot) {
        const ControllerRecord& c = m_controllers[slot];
        if (!c.connected) continue;
        if (c.has_large_motor) out.push_back(MakeMotorKey(InputSourceType::XInput, slot, 0));
        if (c.has_small_motor) out.push_back(MakeMotorKey(InputSourceType::XInput, slot, 1));
    }
    return out;
}

// Works for an unconnected slot too, but then without motors, since its record is clear. Entries
// are appended, so whatever the mapping already holds stays.
bool XInputSource::GetGenericBindingMapping(std::string_view device, GenericInputBindingMapping* mapping) {
    const std::optional<u32> slot = InputSourceText::ParseDeviceIndex(device, "XInput-");
    if (!slot || *slot >= NUM_SLOTS) return false;
    for (u32 a = 0; a < NUM_AXES; ++a) {
        // A stick axis yields two entries and a trigger only its positive one, so "LeftTrigger"
        // appears just as "+LeftTrigger".
        if (kAxes[a].negative != G::Unknown) mapping->emplace_back(kAxes[a].negative, fmt::format("XInput-{}/-{}", *slot, kAxes[a].name));
        if (kAxes[a].positive != G::Unknown) mapping->emplace_back(kAxes[a].positive, fmt::format("XInput-{}/+{}", *slot, kAxes[a].name));
    }
    for (const ButtonInfo& b : kButtons)
        mapping->emplace_back(b.generic, fmt::format("XInput-{}/{}", *slot, b.name));
    if (m_controllers[*slot].has_small_motor) mapping->emplace_back(G::SmallMotor, fmt::format("XInput-{}/SmallMotor", *slot));
    if (m_controllers[*slot].has_large_motor) mapping->emplace_back(G::LargeMotor, fmt::format("XInput-{}/LargeMotor", *slot));
    return true;
}

InputLayout XInputSource::GetControllerLayout(u32) {
    return InputLayout::Xbox;
}

// One set_state call carries both speeds, so the record's vibration supplies the other motor's
// last value and changing one leaves the other running. Keys that are not motors are ignored.
void XInputSource::UpdateMotorState(InputBindingKey key, float intensity) {
    if (key.source_subtype != InputSubtype::Motor || key.source_index >= NUM_SLOTS) return;
    ControllerRecord& c = m_controllers[key.source_index];
    if (!c.connected) return;
    (key.data == 0 ? c.vibration.left_motor_speed : c.vibration.right_motor_speed) = speed(intensity);
    m_functions.set_state(key.source_index, &c.vibration);
}

void XInputSource::UpdateMotorStatePair(InputBindingKey large_key, InputBindingKey small_key, float large_intensity,
                                        float small_intensity) {
    // Both motors on one controller are set with a single call. The order of the arguments picks
    // the motor here, not the data in the keys.
    if (large_key.source_subtype == InputSubtype::Motor && small_key.source_subtype == InputSubtype::Motor &&
        large_key.source_index == small_key.source_index) {
        if (large_key.source_index >= NUM_SLOTS) return;
        ControllerRecord& c = m_controllers[large_key.source_index];
        if (!c.connected) return;
        c.vibration.left_motor_speed = speed(large_intensity);
        c.vibration.right_motor_speed = speed(small_intensity);
        m_functions.set_state(large_key.source_index, &c.vibration);
        return;
    }
    // Keys on different controllers, or a pair with only one motor key, go separately;
    // UpdateMotorState skips the one that is not a motor.
    UpdateMotorState(large_key, large_intensity);
    UpdateMotorState(small_key, small_intensity);
}
