/*
 * Creates, starts, polls and stops the host device sources, shapes relative pointer motion into
 * axis events and keeps pad motors fed. UpdateInputSources fills the source slots from the
 * settings. PollInputSources then lets the running sources raise their events, drains the pointer
 * accumulators and refreshes the motors, in that order. Everything shared sits in one RunState,
 * where the pointer accumulators and the glyph style are atomic and the rest is plain data with no
 * lock.
 */
#include "core/Input/InputPolling.h"

#include "core/Input/InputManager.h"
#include "core/Input/InputSource.h"
#include "core/Input/InputUIRouting.h"
#include "core/Input/USBNeighbours.h"
#include "core/Input/VMStateMirror.h"

#include "common/Console.h"
#include "common/SettingsInterface.h"
#include "common/Timer.h"

#include <algorithm>
#include <cmath>

namespace InputManager {

namespace {

constexpr InputSourceType kDeviceSources[] = {InputSourceType::SDL, InputSourceType::DInput,
                                              InputSourceType::XInput};
// A motor that should be running gets its level again once this long has passed since its last
// send.
constexpr double kMotorRefreshSeconds = 0.5;
// Pointer motion is summed as an integer in 1/65536 units, so 1.5 is stored as 98304 and can be
// added atomically.
constexpr float kMotionUnit = 65536.0f;

// AddPointerMotion adds to accumulated from any thread; last_value is the last value dispatched
// and is touched by the poll alone.
struct PointerAxis {
    std::atomic<s32> accumulated{0};
    float last_value = 0.0f;
};

struct RunState {
    std::vector<PadMotorBinding> motors;
    std::vector<PointerMotionCallback> pointer_callbacks;
    std::array<PointerAxis, POINTER_AXIS_COUNT> axes;
    std::array<float, 2> speed{0.02f, 0.02f};
    std::array<float, 2> dead_zone{0.2f, 0.2f};
    // Kept at 1 - dead_zone, so full deflection comes out as 0.8 + 0.2 = 1.
    std::array<float, 2> scale{0.8f, 0.8f};
    // Motion beyond the -1 to 1 range, already multiplied by inertia, carried into the next poll.
    std::array<float, 2> remainder{};
    float inertia = 0.1f;
    std::pair<float, float> position{};
    std::atomic<u8> glyph_style{0};
};

RunState& r() {
    static RunState state;
    return state;
}

bool refresh_due(const PadMotorBinding::Motor& motor, u64 now) {
    return now - motor.last_send >= Timer::SecondsToTicks(kMotorRefreshSeconds);
}

// The stamp restarts the half-second wait, whatever the level sent.
void send(PadMotorBinding::Motor& motor, float intensity, u64 now) {
    motor.last_send = now;
    motor.source->UpdateMotorState(motor.key, intensity);
}

// Repeats running levels for hosts whose rumble commands run out. A level of 0 is not repeated.
void refresh_motors(u64 now) {
    for (PadMotorBinding& m : r().motors) {
        // Equal keys mean one physical motor for both sides: it gets the stronger level, and the
        // large side's stamp does the timing.
        if (m.large.key == m.small.key) {
            if (!m.large.source || !refresh_due(m.large, now)) continue;
            const float i = std::max(m.large.intensity, m.small.intensity);
            if (i != 0.0f) send(m.large, i, now);
            continue;
        }
        for (PadMotorBinding::Motor* motor : {&m.large, &m.small})
            if (motor->source && motor->intensity != 0.0f && refresh_due(*motor, now))
                send(*motor, motor->intensity, now);
    }
}

void poll_pointer() {
    RunState& s = r();
    for (u32 axis = 0; axis < POINTER_AXIS_COUNT; ++axis) {
        // Taking and zeroing in one step means motion added meanwhile by another thread counts for
        // the next poll instead of being lost.
        const float d = static_cast<float>(s.axes[axis].accumulated.exchange(0)) / kMotionUnit;
        const InputBindingKey key = MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Axis, axis);
        float c;
        if (axis < 2) {
            // With speed 0.02, inertia 0.1 and 60 units of motion, a is 1.2: c is clamped to 1 and
            // 0.2 * 0.1 = 0.02 is carried over. If the pointer then rests, the next poll still
            // yields 0.02 * 0.8 + 0.2 = 0.216.
            const float a = s.speed[axis] * d + s.remainder[axis];
            c = std::clamp(a, -1.0f, 1.0f);
            s.remainder[axis] = (a - c) * s.inertia;
            c *= s.scale[axis];
            // Adding the dead zone lifts even the smallest motion past it, while exactly 0 stays
            // 0, so a resting pointer gives a centred axis.
            if (c > 0.0f)
                c += s.dead_zone[axis];
            else if (c < 0.0f)
                c -= s.dead_zone[axis];
        } else {
            // The UI sees wheel motion first. When it consumes it, neither the bindings nor the
            // callbacks get it and last_value stays as it was.
            if (d != 0.0f && ImGuiManager::ProcessPointerAxisEvent(key, d)) continue;
            c = std::clamp(d, -1.0f, 1.0f);
        }
        // Changes alone are dispatched, so when motion stops the bindings get a single 0 as the
        // release.
        if (c != s.axes[axis].last_value) {
            s.axes[axis].last_value = c;
            DispatchBindings(key, c, false);
        }
        // Callbacks get the raw motion, without speed, clamp or dead zone, and also when the
        // shaped value did not change.
        if (d != 0.0f)
            for (const PointerMotionCallback& callback : s.pointer_callbacks)
                if (callback.pointer == 0 && callback.handler) callback.handler(key, d);
    }
}

} // namespace

// A source made here is started before its setting is read, so a disabled type is started once and
// shut down in the same pass. An enabled source that is not running is tried again at each update.
void UpdateInputSources(SettingsInterface& si, Host::SettingsLock& settings_lock) {
    for (InputSourceType type : kDeviceSources) {
        const char* name = GetSourceName(type);
        InputSource* source = GetInputSource(type);
        if (!source) {
            // The slot takes ownership, so the pointer is read back from it.
            SetInputSource(type, CreateInputSource(type));
            source = GetInputSource(type);
            if (!source) continue;
            if (!source->Initialize(si, settings_lock))
                LogError("(InputManager) Source '%s' failed to initialize.", name);
        }
        bool enabled = IsSourceEnabledByDefault(type);
        si.GetBoolValue("InputSources", name, &enabled);
        if (enabled) {
            if (source->IsInitialized())
                source->UpdateSettings(si, settings_lock);
            else if (!source->Initialize(si, settings_lock))
                LogError("(InputManager) Source '%s' failed to initialize.", name);
        } else if (source->IsInitialized()) {
            // The SDL source's Shutdown reports each open device through OnDeviceDisconnected, so
            // host code runs here and must not find the settings lock held.
            settings_lock.unlock();
            source->Shutdown();
            settings_lock.lock();
        }
    }
}

void PollInputSources() {
    PollInputSourcesAt(Timer::GetCurrentValue());
}

void PollInputSourcesAt(u64 now) {
    for (InputSourceType type : kDeviceSources) {
        InputSource* source = GetInputSource(type);
        if (source && source->IsInitialized()) source->PollEvents();
    }
    poll_pointer();
    // Levels are not renewed while the VM is not running.
    if (VMStateMirror::IsRunning() && !r().motors.empty()) refresh_motors(now);
}

void SetPadVibrationIntensity(u32 pad, float large, float small) {
    SetPadVibrationIntensityAt(pad, large, small, Timer::GetCurrentValue());
}

// Several bindings may share one pad number, and each is handled. An unchanged pair of levels
// sends nothing; keeping it alive is refresh_motors' work.
void SetPadVibrationIntensityAt(u32 pad, float large, float small, u64 now) {
    for (PadMotorBinding& m : r().motors) {
        if (m.pad != pad) continue;
        if (m.large.intensity == large && m.small.intensity == small) continue;
        if (m.large.key == m.small.key) {
            if (m.large.source) send(m.large, std::max(large, small), now);
        } else if (m.large.source && m.large.source == m.small.source) {
            m.large.last_send = now;
            // One call for both lets a source issue a single command; the SDL source sets both
            // levels and applies them once.
            m.large.source->UpdateMotorStatePair(m.large.key, m.small.key, large, small);
        } else {
            // Different sources, or just one motor bound: the side whose level changed is sent.
            if (m.large.source && m.large.intensity != large) send(m.large, large, now);
            if (m.small.source && m.small.intensity != small) send(m.small, small, now);
        }
        // Stored last because the tests above compare with the old levels.
        m.large.intensity = large;
        m.small.intensity = small;
    }
}

// Silences the motors but keeps their stored intensity. With last_send at 0 they are due again, so
// the next refresh with the VM running brings the vibration back.
void StopAllVibration() {
    for (PadMotorBinding& m : r().motors) {
        for (PadMotorBinding::Motor* motor : {&m.large, &m.small}) {
            if (!motor->source || motor->intensity == 0.0f) continue;
            motor->last_send = 0;
            motor->source->UpdateMotorState(motor->key, 0.0f);
        }
    }
}

void OnDeviceConnected(std::string_view identifier, std::string_view display_name) {
    if (VMStateMirror::IsValid()) USBInputDeviceConnected(identifier);
    Host::NotifyDeviceConnected(identifier, display_name);
}

void OnDeviceDisconnected(InputBindingKey key, std::string_view identifier) {
    if (VMStateMirror::IsValid()) USBInputDeviceDisconnected(identifier);
    Host::NotifyDeviceDisconnected(key, identifier);
}

std::vector<std::pair<std::string, std::string>> EnumerateInputDevices() {
    std::vector<std::pair<std::string, std::string>> devices = {{"Keyboard", "Keyboard"}, {"Mouse", "Mouse"}};
    for (InputSourceType type : kDeviceSources) {
        InputSource* source = GetInputSource(type);
        if (!source || !source->IsInitialized()) continue;
        for (auto& device : source->EnumerateDevices())
            devices.push_back(std::move(device));
    }
    return devices;
}

// One position is stored, so the index is not looked at; SetPointerPosition ignores pointers other
// than 0.
std::pair<float, float> GetPointerPosition(u32) {
    return r().position;
}

void SetPointerPosition(u32 pointer, float x, float y) {
    if (pointer == 0) r().position = {x, y};
}

void AddPointerMotion(u32 axis, float delta) {
    // NaN would pass through the clamp below and has no integer value.
    if (axis >= POINTER_AXIS_COUNT || !std::isfinite(delta)) return;
    // 2147483520 is the largest float below 2^31; converting anything larger to s32 would be
    // undefined.
    const float units = std::clamp(delta * kMotionUnit, -2147483520.0f, 2147483520.0f);
    r().axes[axis].accumulated.fetch_add(static_cast<s32>(units));
}

void SetGlyphStyle(GlyphStyle style) {
    r().glyph_style.store(static_cast<u8>(style));
}

GlyphStyle GetGlyphStyle() {
    return static_cast<GlyphStyle>(r().glyph_style.load());
}

// Names match exactly, in lower case; any other text gives Automatic.
GlyphStyle GlyphStyleFromName(std::string_view name) {
    if (name == "xbox") return GlyphStyle::Xbox;
    if (name == "playstation") return GlyphStyle::Playstation;
    if (name == "nintendo") return GlyphStyle::Nintendo;
    if (name == "generic") return GlyphStyle::Generic;
    return GlyphStyle::Automatic;
}

void ClearMotorsAndPointerCallbacks() {
    r().motors.clear();
    r().pointer_callbacks.clear();
}

void AddPadMotorBinding(const PadMotorBinding& binding) {
    r().motors.push_back(binding);
}

void AddPointerMotionCallback(PointerMotionCallback callback) {
    r().pointer_callbacks.push_back(std::move(callback));
}

bool HasPointerMotionCallbacks() {
    return !r().pointer_callbacks.empty();
}

void SetPointerTuning(const std::array<float, 2>& speed, const std::array<float, 2>& dead_zone, float inertia) {
    RunState& s = r();
    s.speed = speed;
    s.dead_zone = dead_zone;
    for (u32 i = 0; i < 2; ++i)
        s.scale[i] = 1.0f - dead_zone[i];
    s.inertia = inertia;
    // Carry computed with the old speed and inertia must not leak into the new tuning.
    s.remainder = {};
}

// Refers to the live list: adding a binding or clearing the list can invalidate references to its
// elements.
const std::vector<PadMotorBinding>& GetPadMotorBindings() {
    return r().motors;
}

} // namespace InputManager
