/*
 * Defines the interface through which the input manager starts, polls and queries a host device
 * source and drives its motors. UpdateInputSources calls Initialize, UpdateSettings and Shutdown;
 * the polling and device listing pass over a source whose IsInitialized is false. Input flows out
 * of PollEvents as binding keys made by the static builders, and vibration comes back in through
 * the motor calls with the same kind of key.
 */
#pragma once
// What a host input source (SDL, DirectInput, XInput) gives the input manager.

#include "core/Input/InputBindingKey.h"

#include "common/SmallString.h"

#include "common/HostSettings.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsInterface;

using GenericInputBindingMapping = std::vector<std::pair<GenericInputBinding, std::string>>;

class InputSource {
public:
    virtual ~InputSource();

    // The lock is held on entry. An implementation may release it for slow work but must hold it
    // again on return, because the caller goes on reading settings.
    virtual bool Initialize(SettingsInterface& si, Host::SettingsLock& settings_lock) = 0;
    virtual void UpdateSettings(SettingsInterface& si, Host::SettingsLock& settings_lock) = 0;
    virtual bool ReloadDevices() = 0;
    // Called with the settings lock released.
    virtual void Shutdown() = 0;
    virtual bool IsInitialized() = 0;
    virtual void PollEvents() = 0;
    virtual std::optional<InputBindingKey> ParseKeyString(std::string_view device,
                                                          std::string_view binding) = 0;
    virtual SmallString64 ConvertKeyToString(InputBindingKey key, bool display, bool migrating) = 0;
    virtual SmallString64 ConvertKeyToDisplayString(InputBindingKey key) = 0;
    virtual std::vector<std::pair<std::string, std::string>> EnumerateDevices() = 0;
    virtual std::vector<InputBindingKey> EnumerateMotors() = 0;
    virtual bool GetGenericBindingMapping(std::string_view device, GenericInputBindingMapping* mapping) = 0;
    virtual InputLayout GetControllerLayout(u32 index) = 0;
    // Drives both motors of one device; the base sends each non-zero key on its own, large first.
    virtual void UpdateMotorStatePair(InputBindingKey large_key, InputBindingKey small_key,
                                      float large_intensity, float small_intensity);
    // The same non-zero level arrives again about every half second while the VM runs, so repeats
    // must be harmless; 0 stops the motor.
    virtual void UpdateMotorState(InputBindingKey key, float intensity) = 0;

    // The number goes into the key's data unchanged; only hats combine two values.
    static InputBindingKey MakeAxisKey(InputSourceType type, u32 index, s32 axis);
    static InputBindingKey MakeButtonKey(InputSourceType type, u32 index, s32 button);
    static InputBindingKey MakeHatKey(InputSourceType type, u32 index, s32 hat, u8 direction,
                                      u32 direction_count);
    static InputBindingKey MakeMotorKey(InputSourceType type, u32 index, s32 motor);

    static bool IsInversionIgnored();
};
