#pragma once
// The SDL input source: every game controller SDL reports, opened as a gamepad when SDL's mapping database
// knows it and as a plain joystick otherwise, named "SDL-" and its player id, with rumble and colour LEDs.
// The one unit of the core that includes SDL.
//
// Written for SDL2 2.26, which Debian has, in place of the SDL3 calls the design names:
//   SDL_InitSubSystem(JOYSTICK|GAMEPAD|HAPTIC)  -> SDL_InitSubSystem(JOYSTICK|GAMECONTROLLER|HAPTIC)
//   SDL_GetGamepadMappings                      -> SDL_GameControllerNumMappings
//   SDL_IsGamepad(id)                           -> SDL_IsGameController(device index)
//   SDL_OpenGamepad / SDL_OpenJoystick          -> SDL_GameControllerOpen / SDL_JoystickOpen (device index;
//                                                  SDL2's added events carry the index, removals the instance)
//   SDL_GetGamepadJoystick, SDL_GetJoystickID   -> SDL_GameControllerGetJoystick, SDL_JoystickInstanceID
//   SDL_GetGamepadPlayerIndex                   -> SDL_GameControllerGetPlayerIndex
//   SDL_GetGamepadName / SDL_GetJoystickName    -> SDL_GameControllerName / SDL_JoystickName
//   SDL_GetGamepadBindings                      -> SDL_GameControllerGetBindForButton/-Axis for each input
//   SDL_GetRealGamepadType                      -> SDL_GameControllerGetType, renumbered (see kSdl2Types)
//   SDL_GetGamepadButtonLabel                   -> derived from the type: PlayStation types Cross/Circle/
//                                                  Square/Triangle, Switch Pro B/A/Y/X, others A/B/X/Y
//   properties "SDL.joystick.cap.rgb_led"       -> SDL_GameControllerHasLED
//   SDL_SetGamepadLED, SDL_RumbleGamepad        -> SDL_GameControllerSetLED, SDL_GameControllerRumble
//   SDL_OpenHapticFromJoystick                  -> SDL_HapticOpenFromJoystick
//   SDL_CreateHapticEffect / Update / Run / Stop -> SDL_HapticNewEffect / UpdateEffect / RunEffect / StopEffect
//   SDL_HapticRumbleSupported, SDL_InitHapticRumble, SDL_PlayHapticRumble, SDL_StopHapticRumble
//                                               -> SDL_HapticRumbleSupported, SDL_HapticRumbleInit,
//                                                  SDL_HapticRumblePlay, SDL_HapticRumbleStop
//   hint SDL_JOYSTICK_ENHANCED_REPORTS          -> SDL_JOYSTICK_HIDAPI_PS4_RUMBLE and _PS5_RUMBLE ("1"/"0")
//   hint SDL_JOYSTICK_HIDAPI_PS3_SIXAXIS_DRIVER -> SDL_JOYSTICK_HIDAPI_PS3
// SDL2 numbers gamepad buttons 0-20 and axes 0-5 as SDL3 does (it has no Misc2-6); its event codes are SDL3's.

#include "core/Input/InputSource.h"

#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct _SDL_GameController;
struct _SDL_Joystick;
struct _SDL_Haptic;
union SDL_Event;

class SDLInputSource final : public InputSource {
public:
    static constexpr u32 NUM_GAMEPAD_AXES = 6;
    static constexpr u32 NUM_GAMEPAD_BUTTONS = 26;
    static constexpr u32 FIRST_JOYSTICK_AXIS = 6;
    static constexpr u32 FIRST_JOYSTICK_BUTTON = 26;

    struct DeviceRecord {
        _SDL_Haptic* haptic = nullptr;
        _SDL_GameController* gamepad = nullptr;
        _SDL_Joystick* joystick = nullptr;
        std::array<u16, 2> rumble{};
        s32 haptic_effect = -1;
        u32 instance_id = 0;
        s32 player_id = 0;
        bool gamepad_rumble = false;
        std::vector<bool> claimed_buttons;
        std::vector<bool> claimed_axes;
        std::vector<u8> last_hat_state;
    };

    SDLInputSource();
    ~SDLInputSource() override;

    bool Initialize(SettingsInterface& si, Host::SettingsLock& settings_lock) override;
    void UpdateSettings(SettingsInterface& si, Host::SettingsLock& settings_lock) override;
    bool ReloadDevices() override;
    void Shutdown() override;
    bool IsInitialized() override { return m_started; }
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

    static void ClearPlayerLEDSettings(SettingsInterface& si);
    static u32 ReadPlayerLEDColour(const SettingsInterface& si, u32 player);
    // The gamepad numbering's generic inputs: (negative, positive) per axis, one per button 0-14.
    static std::pair<GenericInputBinding, GenericInputBinding> AxisGenerics(u32 axis);
    static GenericInputBinding ButtonGeneric(u32 button);

    const std::vector<DeviceRecord>& GetDevices() const { return m_devices; }
    const std::vector<s32>& GetPendingMigrations() const { return m_pending_migrations; }
    const std::vector<std::pair<std::string, std::string>>& GetHints() const { return m_hints; }

    // Opening a gamepad that old bindings waited for reads the bindings again; the VM manager, which
    // ranks above, installs what does that.
    static void SetRereadBindingsHook(void (*hook)());

    // One event of SDL's queue, for a host that runs the event loop itself (PollEvents would take its
    // window's events too); device events act, others are ignored.
    void HandleEvent(const SDL_Event& event);

private:
    void ReadSettings(const SettingsInterface& si);
    void ApplyHints();
    bool StartSDL();
    void StopSDL();
    void HandleJoystickHat(DeviceRecord& device, u32 hat, u8 value);
    void OpenDeviceByIndex(s32 index, bool gamepad);
    void CloseDeviceByInstance(u32 instance_id);
    DeviceRecord* FindByInstance(u32 instance_id);
    DeviceRecord* FindByPlayer(s32 player_id);
    void ApplyRumble(DeviceRecord& device);
    void SetLED(DeviceRecord& device, u32 colour);
    // The design's gamepad type numbering (0 none, 1 standard, 2 Xbox 360, 3 Xbox One, 4 PS3, 5 PS4, 6 PS5,
    // 7 Switch Pro) and face-button labels (1 A, 2 B, 3 X, 4 Y, 5 Cross, 6 Circle, 7 Square, 8 Triangle).
    static u32 GamepadType(const DeviceRecord* device);
    static u32 ButtonLabel(const DeviceRecord* device, u32 button);
    bool IsPressureDualShock3(const DeviceRecord* device) const;
    void show_migration_notice();

    std::vector<DeviceRecord> m_devices;
    std::mutex m_devices_mutex;
    std::vector<s32> m_pending_migrations;
    std::array<u32, 4> m_led_colours{};
    std::vector<std::pair<std::string, std::string>> m_hints;
    bool m_started = false;
    bool m_enhanced_mode = true;
    bool m_raw_input = false;
    bool m_ps5_player_led = true;
};
