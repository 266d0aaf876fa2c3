#pragma once
// The XInput source: up to four controllers, one per user slot, named "XInput-" and the slot, with their
// sticks, triggers, 15 buttons and two motors, read through the plain or the extended (floating-point) state.
// The library comes through a small table of entry points; the platform's loader fills it (on Linux there is
// no XInput, so the loader fails and the source stays off), tests fill it with their own.

#include "core/Input/InputSource.h"

#include <array>
#include <functional>

namespace XInput {

// The library's records, as it lays them out.
struct Gamepad {
    u16 buttons;
    u8 left_trigger;
    u8 right_trigger;
    s16 thumb_lx, thumb_ly, thumb_rx, thumb_ry;
};
struct State {
    u32 packet;
    Gamepad gamepad;
};
static_assert(sizeof(State) == 16);
struct Vibration {
    u16 left_motor_speed;
    u16 right_motor_speed;
};
struct Capabilities {
    u8 type, sub_type;
    u16 flags;
    Gamepad gamepad;
    Vibration vibration;
};
static_assert(sizeof(Capabilities) == 20);
// The extended state: 21 floats (d-pad up, right, down, left, left X, left Y, left shoulder, left trigger,
// left stick, right X, right Y, right shoulder, right trigger, right stick, Y, B, A, X, Back, Start, Guide).
struct ExtendedState {
    std::array<float, 21> values;
};
static_assert(sizeof(ExtendedState) == 84);

constexpr u32 ERROR_DEVICE_NOT_CONNECTED = 1167;

struct Functions {
    std::function<u32(u32 slot, State* state)> get_state;
    std::function<u32(u32 slot, Vibration* vibration)> set_state;
    std::function<u32(u32 slot, u32 flags, Capabilities* caps)> get_capabilities;
    // Absent when the library has no extended entry point.
    std::function<u32(u32 slot, ExtendedState* state)> get_extended;
    std::function<u32()> last_error;
};

// Fills the table from the platform's library; false (with the message of the step that failed) when there
// is none. The release undoes a successful load.
struct Loader {
    std::function<bool(Functions* out, const char** error)> load;
    std::function<void()> release;
};
Loader PlatformLoader();

} // namespace XInput

class XInputSource final : public InputSource {
public:
    static constexpr u32 NUM_SLOTS = 4;
    static constexpr u32 NUM_BUTTONS = 15;
    static constexpr u32 NUM_AXES = 6;

    struct ControllerRecord {
        XInput::State last_state{};
        XInput::ExtendedState last_extended{};
        XInput::Vibration vibration{};
        bool connected = false;
        bool has_large_motor = false;
        bool has_small_motor = false;
    };

    explicit XInputSource(XInput::Loader loader = XInput::PlatformLoader());
    ~XInputSource() override;

    bool Initialize(SettingsInterface& si, Host::SettingsLock& settings_lock) override;
    void UpdateSettings(SettingsInterface& si, Host::SettingsLock& settings_lock) override;
    bool ReloadDevices() override;
    void Shutdown() override;
    bool IsInitialized() override { return m_loaded; }
    void PollEvents() override;
    std::optional<InputBindingKey> ParseKeyString(std::string_view device, std::string_view binding) override;
    SmallString64 ConvertKeyToString(InputBindingKey key, bool display, bool migrating) override;
    SmallString64 ConvertKeyToDisplayString(InputBindingKey key) override;
    std::vector<std::pair<std::string, std::string>> EnumerateDevices() override;
    std::vector<InputBindingKey> EnumerateMotors() override;
    bool GetGenericBindingMapping(std::string_view device, GenericInputBindingMapping* mapping) override;
    InputLayout GetControllerLayout(u32 index) override;
    void UpdateMotorState(InputBindingKey key, float intensity) override;
    void UpdateMotorStatePair(InputBindingKey large_key, InputBindingKey small_key, float large_intensity,
                              float small_intensity) override;

    const ControllerRecord& GetController(u32 slot) const { return m_controllers[slot]; }

private:
    void OnControllerConnected(u32 slot);
    void OnControllerDisconnected(u32 slot);
    void DispatchState(u32 slot, const XInput::State& state);
    void DispatchExtendedState(u32 slot, const XInput::ExtendedState& state);

    std::array<ControllerRecord, NUM_SLOTS> m_controllers{};
    XInput::Loader m_loader;
    XInput::Functions m_functions;
    bool m_loaded = false;
};
