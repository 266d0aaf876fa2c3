#pragma once
// The DirectInput source: game controllers named "DInput-" and their place in the list, whose axes, buttons
// and POV hats are read as a whole joystick state each poll and reported as changes. It has no rumble,
// glyphs or automatic binding. The library and its devices come through small interfaces of our own; the
// platform's loader provides them (on Linux there is no DirectInput: the load fails and the source stays
// off), tests provide their own.

#include "core/Input/InputSource.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace DInput {

// The extended joystick state as the library fills it (272 bytes): six axes and two sliders, four POVs, 128
// buttons, then the velocity and force fields, which the source does not read.
struct JoyState {
    std::array<u8, 272> bytes{};

    s32 Axis(u32 offset) const;
    u32 Pov(u32 hat) const;
    u8 Button(u32 button) const;
    void SetAxis(u32 offset, s32 value);
    void SetPov(u32 hat, u32 value);
    void SetButton(u32 button, u8 value);
};
constexpr u32 POV_OFFSET = 32;
constexpr u32 BUTTONS_OFFSET = 48;
constexpr u32 MAX_BUTTONS = 128;
constexpr u32 MAX_HATS = 4;

constexpr u32 DI_NOEFFECT = 1;
constexpr u32 DIERR_NOTACQUIRED = 0x8007000C;
constexpr u32 DIERR_INPUTLOST = 0x8007001E;

struct Guid {
    std::array<u8, 16> bytes{};
    bool operator==(const Guid&) const = default;
};

struct DeviceInstance {
    Guid instance;
    std::string product_name;
    std::string instance_name;
};

// One opened and prepared controller.
class Device {
public:
    virtual ~Device();
    virtual u32 Poll() = 0;
    virtual u32 Acquire() = 0;
    virtual u32 GetState(JoyState* state) = 0;
};

// What preparing a device found: the byte offsets of the axes that took the range, the counts, and whether
// it needs polling.
struct PreparedDevice {
    std::unique_ptr<Device> device;
    std::vector<u32> axes;
    u32 button_count = 0;
    u32 hat_count = 0;
    bool needs_poll = true;
    JoyState state;
};

class Library {
public:
    virtual ~Library();
    virtual std::vector<DeviceInstance> EnumerateAttached() = 0;
    // Opens and prepares the device, logging its own failures; null device when it cannot be used.
    virtual PreparedDevice Open(const DeviceInstance& instance) = 0;
};

// The platform's library and the top-level window; null with the failure's message when there is none.
std::unique_ptr<Library> LoadPlatformLibrary(const char** error);

// Four direction flags (up, down, left, right) of a POV value; only its low 16 bits count, 0xFFFF centred.
std::array<bool, 4> PovToDirections(u32 pov);

// The candidate axes in the order they are tried: byte offset and label.
struct AxisCandidate {
    u32 offset;
    const char* label;
};
extern const AxisCandidate CANDIDATE_AXES[8];

} // namespace DInput

class DInputSource final : public InputSource {
public:
    using LibraryLoader = std::unique_ptr<DInput::Library> (*)(const char** error);

    struct DeviceRecord {
        std::unique_ptr<DInput::Device> device;
        DInput::JoyState last_state;
        DInput::Guid instance;
        std::vector<u32> axes;
        u32 button_count = 0;
        u32 hat_count = 0;
        bool needs_poll = true;
        std::string name;
    };

    explicit DInputSource(LibraryLoader loader = DInput::LoadPlatformLibrary);
    ~DInputSource() override;

    bool Initialize(SettingsInterface& si, Host::SettingsLock& settings_lock) override;
    void UpdateSettings(SettingsInterface& si, Host::SettingsLock& settings_lock) override;
    bool ReloadDevices() override;
    void Shutdown() override;
    bool IsInitialized() override { return m_library != nullptr; }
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

    const std::vector<DeviceRecord>& GetDevices() const { return m_devices; }

private:
    void DispatchStateChanges(u32 index, const DInput::JoyState& state);
    void RemoveDevice(size_t index);

    LibraryLoader m_loader;
    std::unique_ptr<DInput::Library> m_library;
    std::vector<DeviceRecord> m_devices;
};
