/*
 * Turns polled joystick states into input events, and converts between binding text and keys.
 * ReloadDevices opens newly attached controllers and appends them to m_devices; PollEvents reads
 * each one and hands the state to DispatchStateChanges, which compares it with the record's last
 * state and reports only the differences. A controller's position in m_devices is its number in
 * event keys, binding text and connection notices. Initialize has to load the library before
 * ReloadDevices can find anything, and Shutdown drops the devices before the library.
 */
#include "core/Input/DInputSource.h"

#include "core/Input/InputBindingTable.h"
#include "core/Input/InputPolling.h"
#include "core/Input/InputSourceText.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace DInput {

// Every offset addresses a 4-byte value below POV_OFFSET; the last slider, at 28, ends exactly at
// 32.
const AxisCandidate CANDIDATE_AXES[8] = {{0, "X Axis"},      {4, "Y Axis"},      {8, "Z Axis"},
                                         {20, "Z Rotation"}, {12, "X Rotation"}, {16, "Y Rotation"},
                                         {24, "Slider 1"},   {28, "Slider 2"}};

// An offset whose four bytes would reach into the POV area reads as 0, so 28 is the last one
// accepted. SetAxis ignores the same offsets.
s32 JoyState::Axis(u32 offset) const {
    s32 v = 0;
    if (offset + 4 <= POV_OFFSET) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
// Hat 3 starts at 32 + 12 = 44 and ends where the buttons begin. Beyond that the result is 0,
// which PovToDirections reads as up and not as centred, so callers must stay within the hat count.
u32 JoyState::Pov(u32 hat) const {
    u32 v = 0;
    if (hat < MAX_HATS) std::memcpy(&v, bytes.data() + POV_OFFSET + hat * 4, 4);
    return v;
}
u8 JoyState::Button(u32 button) const {
    return button < MAX_BUTTONS ? bytes[BUTTONS_OFFSET + button] : 0;
}
void JoyState::SetAxis(u32 offset, s32 value) {
    if (offset + 4 <= POV_OFFSET) std::memcpy(bytes.data() + offset, &value, 4);
}
void JoyState::SetPov(u32 hat, u32 value) {
    if (hat < MAX_HATS) std::memcpy(bytes.data() + POV_OFFSET + hat * 4, &value, 4);
}
void JoyState::SetButton(u32 button, u8 value) {
    if (button < MAX_BUTTONS) bytes[BUTTONS_OFFSET + button] = value;
}

Device::~Device() = default;
Library::~Library() = default;

// Angles are in hundredths of a degree, clockwise from up. The ranges overlap so that diagonals
// set two flags: 4500 gives up and right, 9000 only right, 13500 down and right, 18000 only down.
// The flag order must match kHatDirections.
std::array<bool, 4> PovToDirections(u32 pov) {
    const u32 v = pov & 0xFFFF;
    if (v == 0xFFFF) return {};
    return {v < 9000 || v >= 31500, v >= 13500 && v < 27000, v >= 22500, v >= 4500 && v < 18000};
}

} // namespace DInput

namespace {

using InputSourceText::ParseUnsigned;
using InputSourceText::Small;

// Hat directions share the button numbering, placed just past the 128 real buttons. Direction dir
// of hat h is 128 + 4 * h + dir, so Left on hat 1 is 128 + 4 + 2 = 134.
constexpr u32 kHatBase = 128;
constexpr const char* kHatDirections[4] = {"Up", "Down", "Left", "Right"};

// The two halves have different divisors so that both ends reach full scale: -32768 gives -1.0 and
// 32767 gives 1.0.
float axis_value(s32 v) {
    return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f;
}

} // namespace

DInputSource::DInputSource(LibraryLoader loader) : m_loader(loader) {}

// m_devices is declared after m_library, so it is destroyed first and the devices go before the
// library. No disconnect notices are sent from here; that is Shutdown's work.
DInputSource::~DInputSource() = default;

bool DInputSource::Initialize(SettingsInterface&, Host::SettingsLock&) {
    // Preset so that there is a message to log even when no loader was given.
    const char* error = "Failed to load DInput module.";
    m_library = m_loader ? m_loader(&error) : nullptr;
    if (!m_library) {
        LogFmt(LogLevel::Info, LogColour::StrongRed, "{}", error);
        return false;
    }
    // Finding no controller is not a failure; the source still counts as initialized.
    ReloadDevices();
    return true;
}

void DInputSource::UpdateSettings(SettingsInterface&, Host::SettingsLock&) {}

// Returns true only when a controller was added; one dropped by the poll below does not count.
bool DInputSource::ReloadDevices() {
    if (!m_library) return false;
    // Polling first drops controllers that no longer respond, so one that was unplugged and
    // attached again is not mistaken for a known device below and can be reopened in this pass.
    PollEvents();
    const std::vector<DInput::DeviceInstance> found = m_library->EnumerateAttached();
    LogDev("Enumerated %zu devices", found.size());
    bool added = false;
    for (const DInput::DeviceInstance& instance : found) {
        // Matched by instance and not by product name, since two controllers of the same model
        // share a name.
        if (std::any_of(m_devices.begin(), m_devices.end(),
                        [&](const DeviceRecord& d) { return d.instance == instance.instance; }))
            continue;
        DInput::PreparedDevice prepared = m_library->Open(instance);
        if (!prepared.device) continue;
        DeviceRecord record;
        record.device = std::move(prepared.device);
        // The state read while preparing becomes the baseline, so the first poll reports only what
        // has changed since then.
        record.last_state = prepared.state;
        record.instance = instance.instance;
        record.axes = std::move(prepared.axes);
        // The counts are capped to what JoyState holds; button numbers also have to stay below
        // kHatBase.
        record.button_count = std::min(prepared.button_count, DInput::MAX_BUTTONS);
        record.hat_count = std::min(prepared.hat_count, DInput::MAX_HATS);
        record.needs_poll = prepared.needs_poll;
        record.name = instance.product_name.empty() ? "Unknown" : instance.product_name;
        if (record.axes.empty() && record.button_count == 0 && record.hat_count == 0) continue;
        LogFmt(LogLevel::Info, LogColour::Default, "{} has {} buttons, {} axes, {} hats", record.name,
               record.button_count, record.axes.size(), record.hat_count);
        // Copied because the record is moved into the list before the notice, which needs the new
        // index, is sent.
        const std::string name = record.name;
        m_devices.push_back(std::move(record));
        InputManager::OnDeviceConnected(fmt::format("DInput-{}", m_devices.size() - 1), name);
        added = true;
    }
    return added;
}

// The notice goes out before the erase, while the index still belongs to this device. Controllers
// behind it then move down one place, and their numbers with them.
void DInputSource::RemoveDevice(size_t index) {
    InputBindingKey key{};
    key.source_type = InputSourceType::DInput;
    key.source_index = static_cast<u32>(index) & 0xFF;
    InputManager::OnDeviceDisconnected(key, fmt::format("DInput-{}", index));
    m_devices.erase(m_devices.begin() + static_cast<std::ptrdiff_t>(index));
}

void DInputSource::Shutdown() {
    // Removing from the back keeps the remaining indices unchanged, so each notice carries the
    // number its device had.
    while (!m_devices.empty())
        RemoveDevice(m_devices.size() - 1);
    m_library.reset();
}

void DInputSource::PollEvents() {
    for (size_t i = 0; i < m_devices.size();) {
        DeviceRecord& d = m_devices[i];
        if (d.needs_poll) d.device->Poll();
        DInput::JoyState state;
        u32 result = d.device->GetState(&state);
        // A lost device gets one attempt to be acquired and read again. If either step fails it is
        // removed, and the index is not advanced because the next device has moved into this
        // place; the reference d must not be used after that.
        if (result == DInput::DIERR_NOTACQUIRED || result == DInput::DIERR_INPUTLOST) {
            if (d.device->Acquire() != 0 || (result = d.device->GetState(&state)) != 0) {
                RemoveDevice(i);
                continue;
            }
        }
        if (result == 0)
            DispatchStateChanges(static_cast<u32>(i), state);
        else
            LogFmt(LogLevel::Info, LogColour::StrongOrange, "GetDeviceState() failed: {:08X}", result);
        ++i;
    }
}

void DInputSource::DispatchStateChanges(u32 index, const DInput::JoyState& state) {
    DeviceRecord& d = m_devices[index];
    for (u32 k = 0; k < d.axes.size(); ++k) {
        const s32 v = state.Axis(d.axes[k]);
        if (v == d.last_state.Axis(d.axes[k])) continue;
        d.last_state.SetAxis(d.axes[k], v);
        // The key carries the position in the axis list, not the byte offset: with axes at 0, 4
        // and 20, the one at 20 is axis 2.
        InputManager::ProcessInputEvent(MakeAxisKey(InputSourceType::DInput, index, static_cast<s32>(k)), axis_value(v));
    }
    for (u32 b = 0; b < d.button_count; ++b) {
        const u8 v = state.Button(b);
        if (v == d.last_state.Button(b)) continue;
        d.last_state.SetButton(b, v);
        InputManager::ProcessInputEvent(MakeButtonKey(InputSourceType::DInput, index, static_cast<s32>(b)),
                                        v ? 1.0f : 0.0f);
    }
    for (u32 h = 0; h < d.hat_count; ++h) {
        const u32 v = state.Pov(h);
        if (v == d.last_state.Pov(h)) continue;
        // Must be taken before SetPov overwrites the old angle. Turning from 0 to 9000 releases Up
        // and presses Right, while 4500 to 5000 changes the angle but sends no event.
        const std::array<bool, 4> before = DInput::PovToDirections(d.last_state.Pov(h));
        const std::array<bool, 4> now = DInput::PovToDirections(v);
        d.last_state.SetPov(h, v);
        for (u32 dir = 0; dir < 4; ++dir) {
            if (before[dir] == now[dir]) continue;
            InputManager::ProcessInputEvent(
                MakeButtonKey(InputSourceType::DInput, index, static_cast<s32>(kHatBase + 4 * h + dir)),
                now[dir] ? 1.0f : 0.0f);
        }
    }
}

// Accepts forms such as +Axis0, -Axis2~, FullAxis1, Button3 and Hat1Left. The device index is not
// checked against m_devices, so a binding parses even while its controller is absent.
std::optional<InputBindingKey> DInputSource::ParseKeyString(std::string_view device, std::string_view binding) {
    const std::optional<u32> index = InputSourceText::ParseDeviceIndex(device, "DInput-");
    if (!index || binding.empty()) return std::nullopt;
    const bool signed_axis = binding.size() >= 5 && (binding[0] == '+' || binding[0] == '-') && binding.substr(1, 4) == "Axis";
    if (!signed_axis) {
        if (binding.starts_with("FullAxis")) {
            size_t used = 0;
            const auto n = ParseUnsigned(binding.substr(8), &used);
            if (!n) return std::nullopt;
            InputBindingKey key = MakeAxisKey(InputSourceType::DInput, *index, static_cast<s32>(*n));
            key.modifier = InputModifier::FullAxis;
            // Only a single tilde directly after the number inverts; in FullAxis3~ the number uses
            // one character, so the remainder starts at 8 + 1.
            key.invert = binding.substr(8 + used) == "~";
            return key;
        }
        if (binding.starts_with("Hat")) {
            // The hat number is exactly one digit. Hat12Up fails because the direction would then
            // be 2Up.
            if (binding.size() < 4 || binding[3] < '0' || binding[3] > '9') return std::nullopt;
            const u32 hat = static_cast<u32>(binding[3] - '0');
            const std::string_view direction = binding.substr(4);
            for (u32 dir = 0; dir < 4; ++dir)
                if (direction == kHatDirections[dir])
                    return MakeButtonKey(InputSourceType::DInput, *index, static_cast<s32>(kHatBase + 4 * hat + dir));
            return std::nullopt;
        }
        if (binding.starts_with("Button")) {
            const auto n = ParseUnsigned(binding.substr(6));
            // The upper limit keeps the number positive when it is cast to s32.
            if (!n || *n > 0x7FFFFFFFu) return std::nullopt;
            return MakeButtonKey(InputSourceType::DInput, *index, static_cast<s32>(*n));
        }
        return std::nullopt;
    }
    size_t used = 0;
    const auto n = ParseUnsigned(binding.substr(5), &used);
    if (!n) return std::nullopt;
    InputBindingKey key = MakeAxisKey(InputSourceType::DInput, *index, static_cast<s32>(*n));
    key.modifier = binding[0] == '-' ? InputModifier::Negate : InputModifier::None;
    key.invert = binding.substr(5 + used) == "~";
    return key;
}

// The stored form, with a slash and numbers from 0, is what ParseKeyString reads back. The display
// form counts buttons and hats from 1 and uses axis labels, so it cannot be parsed.
SmallString64 DInputSource::ConvertKeyToString(InputBindingKey key, bool display, bool migrating) {
    if (key.source_type != InputSourceType::DInput) return {};
    const u32 index = key.source_index;
    if (key.source_subtype == InputSubtype::Axis) {
        const bool full = key.modifier == InputModifier::FullAxis;
        const char* sign = key.modifier == InputModifier::Negate ? "-" : full ? (display ? "Full " : "Full") : "+";
        if (!display) {
            // In stored text the tilde is left out while inversion is ignored, except during
            // migration, where it is kept regardless.
            const bool tilde = key.invert && (migrating || !IsInversionIgnored());
            return Small(fmt::format("DInput-{}/{}Axis{}{}", index, sign, key.data, tilde ? "~" : ""));
        }
        const char* invert = key.invert ? "~" : "";
        if (key.data < 8)
            return Small(fmt::format("DInput-{} {}{}{}", index, sign, DInput::CANDIDATE_AXES[key.data].label, invert));
        return Small(fmt::format("DInput-{} {}Axis {}{}", index, sign, static_cast<u64>(key.data) + 1, invert));
    }
    if (key.source_subtype == InputSubtype::Button) {
        if (key.data < kHatBase)
            return Small(display ? fmt::format("DInput-{} Button {}", index, key.data + 1)
                                : fmt::format("DInput-{}/Button{}", index, key.data));
        // Undoes the kHatBase packing: 134 gives hat 6 / 4 = 1 and direction 134 % 4 = 2, Left.
        // The direction can be taken from the whole number because 128 is a multiple of 4.
        const u32 hat = (key.data - kHatBase) / 4;
        const char* dir = kHatDirections[key.data % 4];
        return Small(display ? fmt::format("DInput-{} Hat {} {}", index, static_cast<u64>(hat) + 1, dir)
                            : fmt::format("DInput-{}/Hat{}{}", index, hat, dir));
    }
    return {};
}

SmallString64 DInputSource::ConvertKeyToDisplayString(InputBindingKey) {
    return {};
}

// The names are built from current positions, so they match the notices and the device part of
// stored bindings.
std::vector<std::pair<std::string, std::string>> DInputSource::EnumerateDevices() {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < m_devices.size(); ++i)
        out.emplace_back(fmt::format("DInput-{}", i), m_devices[i].name);
    return out;
}

std::vector<InputBindingKey> DInputSource::EnumerateMotors() {
    return {};
}

// Returns false and leaves the mapping untouched.
bool DInputSource::GetGenericBindingMapping(std::string_view, GenericInputBindingMapping*) {
    return false;
}

InputLayout DInputSource::GetControllerLayout(u32) {
    return InputLayout::Unknown;
}

void DInputSource::UpdateMotorState(InputBindingKey, float) {}

void DInputSource::UpdateMotorStatePair(InputBindingKey, InputBindingKey, float, float) {}
