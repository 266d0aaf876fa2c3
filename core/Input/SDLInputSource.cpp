/*
 * Opens SDL game controllers and joysticks, turns their events into input manager events and
 * drives their rumble and LEDs. ReadSettings fills the members, ApplyHints hands them to SDL and
 * StartSDL starts the subsystems, in that order. PollEvents drains SDL's queue into HandleEvent,
 * which opens or closes device records or forwards input. Events find a record by SDL instance ID,
 * while keys, motors and device names use its player ID, so both must be unique in m_devices. The
 * list grows and shrinks under m_devices_mutex.
 */
#include "core/Input/SDLInputSource.h"

#include "core/Input/InputManager.h"
#include "core/Input/InputPolling.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"

#include <SDL.h>
#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* kControllerDb = "game_controller_db.txt";
// Red, green and blue as hexadecimal pairs, one entry per player; 000080 is a half-bright blue.
constexpr const char* kDefaultLEDs[] = {"000080", "800000", "008000", "808000"};
// A signed 16-bit axis reaches further down than up, so each side has its own scale and both ends
// land on exactly -1 and 1.
constexpr float kNegativeScale = 1.0f / 32768.0f;
constexpr float kPositiveScale = 1.0f / 32767.0f;
// Far longer than the half-second motor refresh, so a held level is renewed well before it runs
// out.
constexpr u32 kRumbleMs = 65535;
// Length given when the effect is created, to test support; ApplyRumble replaces it before the
// effect is run.
constexpr u16 kHapticCreateMs = 1000;
constexpr u16 kHapticUpdateMs = 65535;

// Called when a gamepad opens whose player is listed in m_pending_migrations; null means no call.
void (*s_reread_bindings)() = nullptr;

template <typename... Args>
void log(LogLevel level, LogColour colour, fmt::format_string<Args...> format, Args&&... args) {
    LogFmt(level, colour, format, std::forward<Args>(args)...);
}

// Hexadecimal digits from the start up to the first other character; nothing when there is none or the value
// overflows 32 bits.
std::optional<u32> parse_hex(std::string_view s) {
    u64 value = 0;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        u32 d;
        if (c >= '0' && c <= '9')
            d = static_cast<u32>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<u32>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<u32>(c - 'A' + 10);
        else
            break;
        value = value * 16 + d;
        // Checked after each digit, so the 64-bit value itself cannot overflow.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return static_cast<u32>(value);
}

void forward_sdl_log(void*, int, SDL_LogPriority priority, const char* message) {
    LogFmt(priority >= SDL_LOG_PRIORITY_INFO ? LogLevel::Info : LogLevel::Dev, LogColour::Default, "SDL: {}", message);
}

// -32768 gives -1, 0 gives 0 and 32767 gives 1.
float axis_value(s16 raw) {
    return raw < 0 ? static_cast<float>(raw) * kNegativeScale : static_cast<float>(raw) * kPositiveScale;
}

} // namespace

SDLInputSource::SDLInputSource() = default;

SDLInputSource::~SDLInputSource() = default;

void SDLInputSource::SetRereadBindingsHook(void (*hook)()) {
    s_reread_bindings = hook;
}

std::pair<GenericInputBinding, GenericInputBinding> SDLInputSource::AxisGenerics(u32 axis) {
    using G = GenericInputBinding;
    // Indexed by SDL's axis order: left X and Y, right X and Y, then the two triggers. A trigger
    // moves one way only, so its negative side is Unknown.
    static constexpr std::pair<G, G> kAxes[NUM_GAMEPAD_AXES] = {
        {G::LeftStickLeft, G::LeftStickRight}, {G::LeftStickUp, G::LeftStickDown},
        {G::RightStickLeft, G::RightStickRight}, {G::RightStickUp, G::RightStickDown},
        {G::Unknown, G::L2}, {G::Unknown, G::R2}};
    return axis < NUM_GAMEPAD_AXES ? kAxes[axis] : std::pair<G, G>{};
}

GenericInputBinding SDLInputSource::ButtonGeneric(u32 button) {
    using G = GenericInputBinding;
    // Follows the order of SDL_GameControllerButton from A to the right D-pad direction; later
    // buttons, such as paddles, give Unknown.
    static constexpr G kButtons[] = {G::Cross,   G::Circle,  G::Square,   G::Triangle, G::Select,
                                     G::System,  G::Start,   G::L3,       G::R3,       G::L1,
                                     G::R1,      G::DPadUp,  G::DPadDown, G::DPadLeft, G::DPadRight};
    return button < std::size(kButtons) ? kButtons[button] : G::Unknown;
}

// The player's default colour serves both when the setting is absent and when its text is not
// hexadecimal. Players above 3 have no colour and give 0.
u32 SDLInputSource::ReadPlayerLEDColour(const SettingsInterface& si, u32 player) {
    if (player > 3) return 0;
    const u32 fallback = parse_hex(kDefaultLEDs[player]).value_or(0);
    std::string text;
    if (!si.GetStringValue("SDLExtra", fmt::format("Player{}LED", player).c_str(), &text)) return fallback;
    return parse_hex(text).value_or(fallback);
}

// With the entries gone, ReadPlayerLEDColour falls back to the default colours.
void SDLInputSource::ClearPlayerLEDSettings(SettingsInterface& si) {
    for (u32 player = 0; player < 4; ++player)
        si.DeleteValue("SDLExtra", fmt::format("Player{}LED", player).c_str());
}

// Needs the settings lock held by the caller. Nothing here restarts SDL; UpdateSettings decides
// that by comparing the switches before and after.
void SDLInputSource::ReadSettings(const SettingsInterface& si) {
    for (u32 player = 0; player < 4; ++player) {
        const u32 colour = ReadPlayerLEDColour(si, player);
        // An unchanged colour is not sent again; a changed one reaches an already open gamepad at
        // once, and later ones in OpenDeviceByIndex.
        if (colour == m_led_colours[player]) continue;
        m_led_colours[player] = colour;
        if (DeviceRecord* device = FindByPlayer(static_cast<s32>(player)); device && device->gamepad)
            SetLED(*device, colour);
    }
    // Only stored here; the hints reach SDL at the next ApplyHints, which UpdateSettings runs when
    // one of the three switches below changes.
    m_hints = si.GetKeyValueList("SDLHints");
    // Each switch goes back to its default before the read, so an entry removed from the settings
    // does not leave the old value standing.
    m_enhanced_mode = true;
    si.GetBoolValue("InputSources", "SDLControllerEnhancedMode", &m_enhanced_mode);
    m_ps5_player_led = true;
    si.GetBoolValue("InputSources", "SDLPS5PlayerLED", &m_ps5_player_led);
    m_raw_input = false;
    si.GetBoolValue("InputSources", "SDLRawInput", &m_raw_input);
}

// Must run before StartSDL, because SDL reads the mapping file and picks its joystick drivers
// while the subsystems start. A database in the user's data folder wins over the one in the
// resources.
void SDLInputSource::ApplyHints() {
    const std::string user_db = Path::CombinePath(EmuFolders::DataRoot, kControllerDb);
    if (FileSystem::FileExists(user_db.c_str())) {
        log(LogLevel::Info, LogColour::StrongGreen, "SDLInputSource: Using Controller DB from user directory: '{}'",
            user_db);
        SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG_FILE, user_db.c_str());
    } else if (const std::string resource = EmuFolders::GetResourcePath(kControllerDb);
               FileSystem::FileExists(resource.c_str())) {
        log(LogLevel::Info, LogColour::StrongGreen, "SDLInputSource: Using Controller DB from resources.");
        SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG_FILE, resource.c_str());
    } else {
        log(LogLevel::Info, LogColour::StrongRed, "SDLInputSource: Controller DB not found, it should be named '{}'",
            kControllerDb);
    }
    SDL_SetHint("SDL_JOYSTICK_RAWINPUT", m_raw_input ? "1" : "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", m_enhanced_mode ? "1" : "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", m_enhanced_mode ? "1" : "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_PLAYER_LED", m_ps5_player_led ? "1" : "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_WII", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS3", "1");
    // Applied last, so a user's entry replaces the same hint set above.
    for (const auto& [name, value] : m_hints)
        SDL_SetHint(name.c_str(), value.c_str());
}

// m_started is set only on success; PollEvents does nothing without it and StopSDL then has no
// subsystem to quit. Pads already plugged in are not opened here but through the added events that
// SDL queues at start.
bool SDLInputSource::StartSDL() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) < 0) {
        log(LogLevel::Info, LogColour::StrongRed,
            "SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_HAPTIC) failed");
        return false;
    }
    SDL_LogSetOutputFunction(forward_sdl_log, nullptr);
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
    m_started = true;
    const int mappings = SDL_GameControllerNumMappings();
    if (mappings >= 0)
        log(LogLevel::Info, LogColour::StrongGreen, "SDLInputSource: {} gamepad mappings are loaded.", mappings);
    else
        log(LogLevel::Info, LogColour::StrongRed, "SDL_GetGamepadMappings() failed {}", SDL_GetError());
    return true;
}

// Closes the devices while SDL still runs, since quitting the subsystems would leave their handles
// dead. Each close erases the front record, which ends the loop. A second call finds nothing to
// do.
void SDLInputSource::StopSDL() {
    while (!m_devices.empty())
        CloseDeviceByInstance(m_devices.front().instance_id);
    if (m_started) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
        m_started = false;
    }
}

bool SDLInputSource::Initialize(SettingsInterface& si, Host::SettingsLock& settings_lock) {
    ReadSettings(si);
    // ApplyHints and StartSDL work from the members ReadSettings has filled, so the lock can be
    // released while SDL starts.
    settings_lock.unlock();
    ApplyHints();
    const bool started = StartSDL();
    settings_lock.lock();
    return started;
}

// SDL looks at these switches when it opens its drivers, so a change needs a full restart. All
// devices are reported as gone and come back at the next PollEvents; without a change the running
// devices are left alone.
void SDLInputSource::UpdateSettings(SettingsInterface& si, Host::SettingsLock& settings_lock) {
    const bool enhanced = m_enhanced_mode, raw = m_raw_input, ps5 = m_ps5_player_led;
    ReadSettings(si);
    if (enhanced == m_enhanced_mode && raw == m_raw_input && ps5 == m_ps5_player_led) return;
    settings_lock.unlock();
    StopSDL();
    ApplyHints();
    StartSDL();
    settings_lock.lock();
}

void SDLInputSource::Shutdown() {
    StopSDL();
}

// Devices come and go through SDL events, so draining the queue is the whole reload, and the
// result is always false.
bool SDLInputSource::ReloadDevices() {
    PollEvents();
    return false;
}

void SDLInputSource::PollEvents() {
    if (!m_started) return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        HandleEvent(event);
}

// The pointer refers into m_devices and goes stale as soon as a device is opened or closed.
SDLInputSource::DeviceRecord* SDLInputSource::FindByInstance(u32 instance_id) {
    for (DeviceRecord& d : m_devices)
        if (d.instance_id == instance_id) return &d;
    return nullptr;
}

SDLInputSource::DeviceRecord* SDLInputSource::FindByPlayer(s32 player_id) {
    for (DeviceRecord& d : m_devices)
        if (d.player_id == player_id) return &d;
    return nullptr;
}

// The first switch handles devices coming and going, the second their input. Input from an
// instance with no record is dropped.
void SDLInputSource::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        LogInfo("SDLInputSource: Gamepad %d inserted", event.cdevice.which);
        // In added events "which" is a device index, in the other events an instance ID, so the
        // two must not be mixed.
        OpenDeviceByIndex(event.cdevice.which, true);
        return;
    case SDL_JOYDEVICEADDED:
        // SDL announces a gamepad as a joystick too. The gamepad event opens it, so this one is
        // skipped.
        if (SDL_IsGameController(event.jdevice.which)) return;
        LogInfo("SDLInputSource: Joystick %d inserted", event.jdevice.which);
        OpenDeviceByIndex(event.jdevice.which, false);
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        LogInfo("SDLInputSource: Gamepad %d removed", event.cdevice.which);
        CloseDeviceByInstance(static_cast<u32>(event.cdevice.which));
        return;
    case SDL_JOYDEVICEREMOVED:
        // A gamepad's record is closed by its own removal event. If that came first, the record is
        // already gone and the close below finds nothing.
        if (const DeviceRecord* d = FindByInstance(static_cast<u32>(event.jdevice.which)); d && d->gamepad) return;
        LogInfo("SDLInputSource: Joystick %d removed", event.jdevice.which);
        CloseDeviceByInstance(static_cast<u32>(event.jdevice.which));
        return;
    default: break;
    }

    switch (event.type) {
    case SDL_CONTROLLERAXISMOTION: {
        const DeviceRecord* d = FindByInstance(static_cast<u32>(event.caxis.which));
        if (!d) return;
        const auto [negative, positive] = AxisGenerics(event.caxis.axis);
        // The player ID becomes the key's source index, so bindings follow the player number
        // rather than SDL's instance ID.
        InputManager::ProcessInputEvent(MakeAxisKey(InputSourceType::SDL, static_cast<u32>(d->player_id), event.caxis.axis),
                                        axis_value(event.caxis.value), GenericInputBinding::Unknown, negative,
                                        positive);
        return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const DeviceRecord* d = FindByInstance(static_cast<u32>(event.cbutton.which));
        if (!d) return;
        InputManager::ProcessInputEvent(
            MakeButtonKey(InputSourceType::SDL, static_cast<u32>(d->player_id), event.cbutton.button),
            event.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f, ButtonGeneric(event.cbutton.button));
        return;
    }
    case SDL_JOYAXISMOTION: {
        const DeviceRecord* d = FindByInstance(static_cast<u32>(event.jaxis.which));
        if (!d) return;
        const u32 axis = event.jaxis.axis;
        // SDL also reports a gamepad's raw axes. Those its mapping uses have already arrived as
        // gamepad axes and would otherwise count twice; a plain joystick has no claims, so all its
        // axes pass.
        if (axis < d->claimed_axes.size() && d->claimed_axes[axis]) return;
        // The offset keeps raw axis numbers apart from gamepad axis numbers in the key.
        InputManager::ProcessInputEvent(MakeAxisKey(InputSourceType::SDL, static_cast<u32>(d->player_id),
                                                    static_cast<s32>(axis + FIRST_JOYSTICK_AXIS)),
                                        axis_value(event.jaxis.value));
        return;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        const DeviceRecord* d = FindByInstance(static_cast<u32>(event.jbutton.which));
        if (!d) return;
        const u32 button = event.jbutton.button;
        // The same filter for buttons: just those outside the gamepad mapping get through as raw
        // buttons.
        if (button < d->claimed_buttons.size() && d->claimed_buttons[button]) return;
        InputManager::ProcessInputEvent(MakeButtonKey(InputSourceType::SDL, static_cast<u32>(d->player_id),
                                                      static_cast<s32>(button + FIRST_JOYSTICK_BUTTON)),
                                        event.type == SDL_JOYBUTTONDOWN ? 1.0f : 0.0f);
        return;
    }
    case SDL_JOYHATMOTION:
        if (DeviceRecord* d = FindByInstance(static_cast<u32>(event.jhat.which)))
            HandleJoystickHat(*d, event.jhat.hat, event.jhat.value);
        return;
    default: return;
    }
}

// SDL gives a hat's whole state as bits (1 up, 2 right, 4 down, 8 left), so events are made from
// the difference. Going from up (1) to right-up (3) changes bit 1 alone and sends one press of
// right; up stays held without a new event.
void SDLInputSource::HandleJoystickHat(DeviceRecord& device, u32 hat, u8 value) {
    // Hat state is set up for plain joysticks only, so a gamepad's raw hats stop here.
    if (hat >= device.last_hat_state.size()) return;
    const u8 old = device.last_hat_state[hat];
    device.last_hat_state[hat] = value;
    const u8 changed = old ^ value;
    for (u8 bit = 0; bit < 4; ++bit) {
        if (!(changed & (1u << bit))) continue;
        InputManager::ProcessInputEvent(
            MakeHatKey(InputSourceType::SDL, static_cast<u32>(device.player_id), static_cast<s32>(hat), bit, 4),
            (value & (1u << bit)) ? 1.0f : 0.0f);
    }
}

// Opens the device, gives it a unique player ID, finds out how it can rumble and only then adds
// its record. Every early return closes the handle opened here.
void SDLInputSource::OpenDeviceByIndex(s32 index, bool as_gamepad) {
    SDL_GameController* gamepad = nullptr;
    SDL_Joystick* joystick = nullptr;
    s32 player_id;
    if (as_gamepad) {
        gamepad = SDL_GameControllerOpen(index);
        joystick = gamepad ? SDL_GameControllerGetJoystick(gamepad) : nullptr;
        player_id = gamepad ? SDL_GameControllerGetPlayerIndex(gamepad) : -1;
    } else {
        joystick = SDL_JoystickOpen(index);
        player_id = joystick ? SDL_JoystickGetPlayerIndex(joystick) : -1;
    }
    if (!joystick) {
        log(LogLevel::Error, LogColour::StrongRed, "SDLInputSource: Failed to open controller {}", index);
        if (gamepad) SDL_GameControllerClose(gamepad);
        return;
    }
    const u32 instance_id = static_cast<u32>(SDL_JoystickInstanceID(joystick));
    // Opening an open device again just adds a reference in SDL, which the close below gives back;
    // the existing record keeps its own.
    if (FindByInstance(instance_id)) {
        log(LogLevel::Error, LogColour::StrongRed,
            "SDLInputSource: Controller {}, instance {}, player {} already connected, ignoring.", index, instance_id,
            player_id);
        if (gamepad)
            SDL_GameControllerClose(gamepad);
        else
            SDL_JoystickClose(joystick);
        return;
    }
    // Keys and names carry the player ID, so two devices must not share one. The lowest free
    // number is taken: with 0 and 2 in use it is 1.
    if (player_id < 0 || FindByPlayer(player_id)) {
        s32 free_id = 0;
        while (FindByPlayer(free_id))
            ++free_id;
        log(LogLevel::Warning, LogColour::StrongOrange,
            "SDLInputSource: Controller {} (joystick {}) returned player ID {}, which is invalid or in use. Using ID "
            "{} instead.",
            index, instance_id, player_id, free_id);
        player_id = free_id;
    }
    const char* sdl_name = gamepad ? SDL_GameControllerName(gamepad) : SDL_JoystickName(joystick);
    const std::string name = sdl_name ? sdl_name : "Unknown Device";
    log(LogLevel::Info, LogColour::White, "SDLInputSource: Opened {} {} (instance id {}, player id {}): {}",
        gamepad ? "gamepad" : "joystick", index, instance_id, player_id, name);

    DeviceRecord device;
    device.gamepad = gamepad;
    device.joystick = joystick;
    device.instance_id = instance_id;
    device.player_id = player_id;
    const int axes = SDL_JoystickNumAxes(joystick);
    const int buttons = SDL_JoystickNumButtons(joystick);
    if (!gamepad) {
        const int hats = SDL_JoystickNumHats(joystick);
        if (hats > 0) device.last_hat_state.assign(static_cast<size_t>(hats), 0);
        log(LogLevel::Info, LogColour::White, "SDLInputSource: Joystick {} has {} axes, {} buttons and {} hats",
            player_id, axes, buttons, hats);
    } else {
        // Marks the raw axes and buttons the gamepad mapping uses, so HandleEvent can drop their
        // joystick events. Negative counts, SDL's error result, become empty lists.
        device.claimed_axes.assign(static_cast<size_t>(std::max(axes, 0)), false);
        device.claimed_buttons.assign(static_cast<size_t>(std::max(buttons, 0)), false);
        // Bindings to a hat, or no binding at all, claim nothing; the size checks keep an
        // out-of-range number from the mapping out of the lists.
        const auto claim = [&device](const SDL_GameControllerButtonBind& bind) {
            if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS && bind.value.axis >= 0 &&
                static_cast<size_t>(bind.value.axis) < device.claimed_axes.size())
                device.claimed_axes[static_cast<size_t>(bind.value.axis)] = true;
            else if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON && bind.value.button >= 0 &&
                     static_cast<size_t>(bind.value.button) < device.claimed_buttons.size())
                device.claimed_buttons[static_cast<size_t>(bind.value.button)] = true;
        };
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            claim(SDL_GameControllerGetBindForButton(gamepad, static_cast<SDL_GameControllerButton>(b)));
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            claim(SDL_GameControllerGetBindForAxis(gamepad, static_cast<SDL_GameControllerAxis>(a)));
        log(LogLevel::Info, LogColour::White, "SDLInputSource: Gamepad {} has {} axes and {} buttons", player_id, axes,
            buttons);
        // A rumble at zero strength moves nothing but returns 0 when the pad supports it, which
        // makes it a silent test.
        device.gamepad_rumble = SDL_GameControllerRumble(gamepad, 0, 0, 0) == 0;
        if (device.gamepad_rumble)
            log(LogLevel::Info, LogColour::White, "SDLInputSource: Rumble is supported on '{}' via gamepad", name);
    }
    // Plain joysticks, and gamepads that failed the test above, try the haptic interface: first an
    // effect with separate left and right strengths, then simple rumble with one strength.
    if (!device.gamepad_rumble) {
        if (SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick)) {
            SDL_HapticEffect effect{};
            effect.type = SDL_HAPTIC_LEFTRIGHT;
            effect.leftright.length = kHapticCreateMs;
            const int id = SDL_HapticNewEffect(haptic, &effect);
            if (id >= 0) {
                device.haptic = haptic;
                device.haptic_effect = id;
            } else {
                log(LogLevel::Error, LogColour::StrongRed, "SDLInputSource: Failed to create haptic left/right effect: {}",
                    SDL_GetError());
                if (SDL_HapticRumbleSupported(haptic) > 0 && SDL_HapticRumbleInit(haptic) == 0) {
                    // Kept without an effect ID, which is how ApplyRumble and EnumerateMotors
                    // recognise a device with a single strength.
                    device.haptic = haptic;
                } else {
                    log(LogLevel::Error, LogColour::StrongRed, "SDLInputSource: No haptic rumble supported: {}",
                        SDL_GetError());
                    SDL_HapticClose(haptic);
                }
            }
            if (device.haptic)
                log(LogLevel::Info, LogColour::White, "SDLInputSource: Rumble is supported on '{}' via haptic", name);
        }
        if (!device.haptic)
            log(LogLevel::Warning, LogColour::StrongOrange, "SDLInputSource: Rumble is not supported on '{}'", name);
    }
    // Colours exist for players 0 to 3; a gamepad with a higher ID keeps the LED it has.
    if (gamepad && player_id >= 0 && player_id < 4) SetLED(device, m_led_colours[static_cast<size_t>(player_id)]);

    bool reread = false;
    {
        // Held for the list change only. The hook and the connect notice run after it is released,
        // so they may call back into code that takes the mutex.
        std::lock_guard<std::mutex> lock(m_devices_mutex);
        m_devices.push_back(std::move(device));
        if (gamepad) {
            const auto pending = std::find(m_pending_migrations.begin(), m_pending_migrations.end(), player_id);
            if (pending != m_pending_migrations.end()) {
                // The entry is removed as it is used, so it triggers one reread only.
                m_pending_migrations.erase(pending);
                reread = true;
            }
        }
    }
    // Comes after the record is stored, so the reread can find the new gamepad.
    if (reread && s_reread_bindings) s_reread_bindings();
    InputManager::OnDeviceConnected(fmt::format("SDL-{}", player_id), name);
}

// An unknown instance is ignored. The mutex is held throughout, also during the disconnect notice,
// so nothing called from here may take it again.
void SDLInputSource::CloseDeviceByInstance(u32 instance_id) {
    std::lock_guard<std::mutex> lock(m_devices_mutex);
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [instance_id](const DeviceRecord& d) { return d.instance_id == instance_id; });
    if (it == m_devices.end()) return;
    InputBindingKey key{};
    key.source_type = InputSourceType::SDL;
    // The notice carries a key with just the source type and player, cut to the 8 bits
    // ParseDeviceIndex also keeps.
    key.source_index = static_cast<u32>(it->player_id) & 0xFF;
    InputManager::OnDeviceDisconnected(key, fmt::format("SDL-{}", it->player_id));
    // The haptic handle was opened from the joystick, so it is closed first.
    if (it->haptic) SDL_HapticClose(it->haptic);
    if (it->gamepad)
        SDL_GameControllerClose(it->gamepad);
    else
        SDL_JoystickClose(it->joystick);
    m_devices.erase(it);
}

// The colour is 0xRRGGBB: 0x808000 sends 128, 128, 0. Pads without an LED are left alone.
void SDLInputSource::SetLED(DeviceRecord& device, u32 colour) {
    if (!device.gamepad || !SDL_GameControllerHasLED(device.gamepad)) return;
    SDL_GameControllerSetLED(device.gamepad, static_cast<u8>(colour >> 16), static_cast<u8>(colour >> 8),
                             static_cast<u8>(colour));
}

std::vector<std::pair<std::string, std::string>> SDLInputSource::EnumerateDevices() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const DeviceRecord& d : m_devices) {
        // SDL may have no name for a device; the same fallback is used as when it was opened.
        const char* name = d.gamepad ? SDL_GameControllerName(d.gamepad) : SDL_JoystickName(d.joystick);
        out.emplace_back(fmt::format("SDL-{}", d.player_id), name ? name : "Unknown Device");
    }
    return out;
}

std::vector<InputBindingKey> SDLInputSource::EnumerateMotors() {
    std::vector<InputBindingKey> out;
    for (const DeviceRecord& d : m_devices) {
        const u32 player = static_cast<u32>(d.player_id);
        // Separate strengths give two motors, data 0 the large and 1 the small, matching the two
        // entries of rumble.
        if (d.gamepad_rumble || d.haptic_effect >= 0) {
            out.push_back(MakeMotorKey(InputSourceType::SDL, player, 0));
            out.push_back(MakeMotorKey(InputSourceType::SDL, player, 1));
        } else if (d.haptic) {
            InputBindingKey key = MakeMotorKey(InputSourceType::SDL, player, 0);
            // A device with one strength is listed as a single Haptic key, which UpdateMotorState
            // maps to entry 0.
            key.source_subtype = InputSubtype::Haptic;
            out.push_back(key);
        }
    }
    return out;
}

// Tells the layout from the label on button 1, which differs in all three tables of ButtonLabel:
// 2, 6 or 1. A gamepad of a type not named in GamepadType uses the Xbox table and so counts as
// Xbox; a plain joystick is Unknown.
InputLayout SDLInputSource::GetControllerLayout(u32 index) {
    const DeviceRecord* d = FindByPlayer(static_cast<s32>(index));
    if (!d || !d->gamepad) return InputLayout::Unknown;
    switch (ButtonLabel(d, 1)) {
    case 2: return InputLayout::Xbox;
    case 6: return InputLayout::Playstation;
    case 1: return InputLayout::Nintendo;
    default: return InputLayout::Unknown;
    }
}

// Stores the new level and sends both, because SDL sets the two motors in one command; the other
// motor's level comes from rumble and stays as it was. Keys of other kinds, absent players and
// motor numbers above 1 are ignored.
void SDLInputSource::UpdateMotorState(InputBindingKey key, float intensity) {
    if (key.source_subtype != InputSubtype::Motor && key.source_subtype != InputSubtype::Haptic) return;
    DeviceRecord* d = FindByPlayer(static_cast<s32>(key.source_index));
    if (!d) return;
    const u32 entry = key.source_subtype == InputSubtype::Haptic ? 0 : key.data;
    if (entry > 1) return;
    // The clamp keeps the product within 16 bits; an intensity of 0.5 becomes 32767.
    d->rumble[entry] = static_cast<u16>(std::clamp(intensity, 0.0f, 1.0f) * 65535.0f);
    ApplyRumble(*d);
}

void SDLInputSource::UpdateMotorStatePair(InputBindingKey large_key, InputBindingKey small_key, float large_intensity,
                                          float small_intensity) {
    // When both motors belong to one device, both levels are stored before a single ApplyRumble,
    // so the pad never gets a new large level together with the old small one.
    if (large_key.source_subtype == InputSubtype::Motor && small_key.source_subtype == InputSubtype::Motor &&
        large_key.source_index == small_key.source_index && large_key.data <= 1 && small_key.data <= 1) {
        DeviceRecord* d = FindByPlayer(static_cast<s32>(large_key.source_index));
        if (!d) return;
        d->rumble[large_key.data] = static_cast<u16>(std::clamp(large_intensity, 0.0f, 1.0f) * 65535.0f);
        d->rumble[small_key.data] = static_cast<u16>(std::clamp(small_intensity, 0.0f, 1.0f) * 65535.0f);
        ApplyRumble(*d);
        return;
    }
    // Motors on different devices, or a Haptic key, go one at a time; UpdateMotorState drops a key
    // that is not a motor.
    UpdateMotorState(large_key, large_intensity);
    UpdateMotorState(small_key, small_intensity);
}

// Uses the way of rumbling found when the device was opened, gamepad rumble first. A device with
// none is left alone.
void SDLInputSource::ApplyRumble(DeviceRecord& d) {
    if (d.gamepad_rumble) {
        SDL_GameControllerRumble(d.gamepad, d.rumble[0], d.rumble[1], kRumbleMs);
    } else if (d.haptic_effect >= 0) {
        // Two zero levels stop the effect instead of running it endlessly at no strength.
        if (d.rumble[0] == 0 && d.rumble[1] == 0) {
            SDL_HapticStopEffect(d.haptic, d.haptic_effect);
            return;
        }
        SDL_HapticEffect effect{};
        effect.type = SDL_HAPTIC_LEFTRIGHT;
        effect.leftright.length = kHapticUpdateMs;
        effect.leftright.large_magnitude = d.rumble[0];
        effect.leftright.small_magnitude = d.rumble[1];
        // The update changes the stored effect and the run starts it, repeating until it is
        // stopped or run again with new levels.
        SDL_HapticUpdateEffect(d.haptic, d.haptic_effect, &effect);
        SDL_HapticRunEffect(d.haptic, d.haptic_effect, SDL_HAPTIC_INFINITY);
    } else if (d.haptic) {
        // With a single strength the stronger of the two levels is used, so neither motor's
        // vibration is lost.
        const float strength = static_cast<float>(std::max(d.rumble[0], d.rumble[1])) / 65535.0f;
        if (strength > 0.0f)
            SDL_HapticRumblePlay(d.haptic, strength, kRumbleMs);
        else
            SDL_HapticRumbleStop(d.haptic);
    }
}

// 0 means no gamepad and 1 a type not listed here. ButtonLabel and IsPressureDualShock3 compare
// against these numbers, so they must change together.
u32 SDLInputSource::GamepadType(const DeviceRecord* device) {
    if (!device) return 0;
    if (!device->gamepad) return 0;
    switch (SDL_GameControllerGetType(device->gamepad)) {
    case SDL_CONTROLLER_TYPE_XBOX360: return 2;
    case SDL_CONTROLLER_TYPE_XBOXONE: return 3;
    case SDL_CONTROLLER_TYPE_PS3: return 4;
    case SDL_CONTROLLER_TYPE_PS4: return 5;
    case SDL_CONTROLLER_TYPE_PS5: return 6;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return 7;
    default: return 1;
    }
}

// Numbers the label on one of the four face buttons by its SDL position, or gives 0 when there is
// no gamepad or the button is not a face button.
u32 SDLInputSource::ButtonLabel(const DeviceRecord* device, u32 button) {
    if (!device || !device->gamepad || button > 3) return 0;
    static constexpr u32 kXbox[] = {1, 2, 3, 4};
    static constexpr u32 kPlaystation[] = {5, 6, 7, 8};
    // Against the Xbox table the labels are swapped in pairs, so button 1 carries label 1 here and
    // label 2 there.
    static constexpr u32 kNintendo[] = {2, 1, 4, 3};
    switch (GamepadType(device)) {
    case 4:
    case 5:
    case 6: return kPlaystation[button];
    case 7: return kNintendo[button];
    default: return kXbox[button];
    }
}

// The type alone is not enough: the joystick must also report exactly 16 axes and 11 buttons. The
// type test comes first, so a null device or a plain joystick gives false before SDL is asked for
// counts.
bool SDLInputSource::IsPressureDualShock3(const DeviceRecord* device) const {
    return device && GamepadType(device) == 4 && SDL_JoystickNumAxes(device->joystick) == 16 &&
           SDL_JoystickNumButtons(device->joystick) == 11;
}
