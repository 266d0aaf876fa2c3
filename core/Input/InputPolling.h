#pragma once
// The run-time side of the input manager: the device sources made from the settings and polled each
// frame, the pointer's accumulated motion turned into axis events, and the motors that carry pad
// vibration to host devices.

#include "core/Input/InputBindingTable.h"

#include "common/HostSettings.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class InputSource;
class SettingsInterface;

namespace InputManager {

// Pad slots 0-7, or 8 + port for a USB device's motor. A pad with one motor drives the large one only.
struct PadMotorBinding {
    struct Motor {
        InputBindingKey key{};
        u64 last_send = 0;
        InputSource* source = nullptr;
        float intensity = 0.0f;
    };
    u32 pad = 0;
    Motor large;
    Motor small;
};

// Pointer 0's relative motion: X, Y, horizontal wheel, vertical wheel.
constexpr u32 POINTER_AXIS_COUNT = 4;

struct PointerMotionCallback {
    u32 pointer = 0;
    AxisHandler handler;
};

// 0 automatic, 1 xbox, 2 playstation, 3 nintendo, 4 generic.
enum class GlyphStyle : u8 { Automatic = 0, Xbox = 1, Playstation = 2, Nintendo = 3, Generic = 4 };

// The caller holds the settings lock; it is let go while a source shuts down.
void UpdateInputSources(SettingsInterface& si, Host::SettingsLock& settings_lock);
void PollInputSources();
void SetPadVibrationIntensity(u32 pad, float large, float small);
// The same at a given timer value, so the half-second motor refresh can be driven without waiting.
void PollInputSourcesAt(u64 now);
void SetPadVibrationIntensityAt(u32 pad, float large, float small, u64 now);
void StopAllVibration();
void OnDeviceConnected(std::string_view identifier, std::string_view display_name);
void OnDeviceDisconnected(InputBindingKey key, std::string_view identifier);
std::vector<std::pair<std::string, std::string>> EnumerateInputDevices();
std::pair<float, float> GetPointerPosition(u32 pointer);
void SetPointerPosition(u32 pointer, float x, float y);
// Any thread: motion in pointer units, added to the axis' accumulator.
void AddPointerMotion(u32 axis, float delta);
void SetGlyphStyle(GlyphStyle style);
GlyphStyle GetGlyphStyle();
GlyphStyle GlyphStyleFromName(std::string_view name);

// What the rebuild replaces as a whole.
void ClearMotorsAndPointerCallbacks();
void AddPadMotorBinding(const PadMotorBinding& binding);
void AddPointerMotionCallback(PointerMotionCallback callback);
bool HasPointerMotionCallbacks();
// X and Y: speed, dead zone; one inertia for both. The remainders start again at 0.
void SetPointerTuning(const std::array<float, 2>& speed, const std::array<float, 2>& dead_zone, float inertia);
const std::vector<PadMotorBinding>& GetPadMotorBindings();
// The source a type's slot holds after the first update: the SDL, DInput and XInput objects.
std::unique_ptr<InputSource> CreateInputSource(InputSourceType type);

} // namespace InputManager
