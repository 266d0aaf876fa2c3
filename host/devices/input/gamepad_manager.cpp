/*
 * Turns SDL game controllers and the keyboard into PadState values and sends rumble back. Events
 * maintain the list of open controllers and a mask of held keys; reading a pad polls its
 * controller into a PadSnapshot and converts that, and pad 0 also merges the keyboard, which takes
 * the same route. A pad's number is its position in pads_, so it can change when a controller goes
 * away. Device events have no effect until open has succeeded, and close gives back the
 * controllers and the SDL subsystems.
 */
#include "host/devices/input/gamepad_manager.h"

#include "host/devices/input/process_list.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qor_host {

namespace {

// Radial dead zone of 25%, rescaled to the full range.
void dead_zone(float& x, float& y) {
    const float m = std::sqrt(x * x + y * y);
    // Also catches a centred stick, where m is 0 and the division below would give no usable
    // number.
    if (m <= 0.25f) {
        x = y = 0;
        return;
    }
    // Length 0.25 maps to 0 and length 1 to 1 with the direction kept: (0.5, 0) gives k = 0.667
    // and so x = 0.333.
    const float k = (m - 0.25f) / 0.75f / m;
    // A corner such as (1, 1) is 1.41 long and would come out at about 1.10 per axis, hence the
    // clamp.
    x = std::clamp(x * k, -1.0f, 1.0f);
    y = std::clamp(y * k, -1.0f, 1.0f);
}

struct KeyBinding {
    SDL_Keycode key;
    uint32_t bit;
};
// keyboard_snapshot reads these bits by number, so a bit changed here must change there too.
const KeyBinding kKeys[] = {
    {SDLK_UP, 0}, {SDLK_DOWN, 1}, {SDLK_LEFT, 2},    {SDLK_RIGHT, 3},      {SDLK_i, 4},
    {SDLK_j, 5},  {SDLK_k, 6},    {SDLK_l, 7},       {SDLK_q, 8},          {SDLK_e, 9},
    {SDLK_1, 10}, {SDLK_3, 11},   {SDLK_RETURN, 12}, {SDLK_BACKSPACE, 13}, {SDLK_w, 14},
    {SDLK_a, 15}, {SDLK_s, 16},   {SDLK_d, 17},      {SDLK_c, 18},         {SDLK_v, 19},
};

// Here the bit is an index into PadSnapshot::pressed, not a bit of the keyboard mask.
struct ButtonBinding {
    SDL_GameControllerButton sdl;
    unsigned bit;
};
// L2 and R2 are absent because SDL reports the triggers as axes; read_pad fills them in
// separately.
const ButtonBinding kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadCross},         {SDL_CONTROLLER_BUTTON_B, kPadCircle},
    {SDL_CONTROLLER_BUTTON_X, kPadSquare},        {SDL_CONTROLLER_BUTTON_Y, kPadTriangle},
    {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},     {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadL3},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadR3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR1},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
};

// SDL axes run from -32768 to 32767, so the lowest value divides to slightly below -1 and needs
// the clamp. Sticks pass -1 as lo, triggers 0.
float axis(SDL_GameController* gc, SDL_GameControllerAxis a, float lo) {
    return std::clamp(SDL_GameControllerGetAxis(gc, a) / 32767.0f, lo, 1.0f);
}

// The text goes only into the device log line; no input handling depends on it.
const char* joystick_type_name(SDL_JoystickType t) {
    switch (t) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
        return "gamepad";
    case SDL_JOYSTICK_TYPE_WHEEL:
        return "wheel";
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
        return "arcade_stick";
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        return "flight_stick";
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
        return "dance_pad";
    case SDL_JOYSTICK_TYPE_GUITAR:
        return "guitar";
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
        return "drum_kit";
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
        return "arcade_pad";
    case SDL_JOYSTICK_TYPE_THROTTLE:
        return "throttle";
    default:
        return "unknown";
    }
}

const char* controller_type_name(SDL_GameControllerType t) {
    switch (t) {
    case SDL_CONTROLLER_TYPE_XBOX360:
        return "xbox360";
    case SDL_CONTROLLER_TYPE_XBOXONE:
        return "xboxone";
    case SDL_CONTROLLER_TYPE_PS3:
        return "ps3";
    case SDL_CONTROLLER_TYPE_PS4:
        return "ps4";
    case SDL_CONTROLLER_TYPE_PS5:
        return "ps5";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        return "switch_pro";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        return "switch_joycon_left";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        return "switch_joycon_right";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return "switch_joycon_pair";
    case SDL_CONTROLLER_TYPE_VIRTUAL:
    case SDL_CONTROLLER_TYPE_AMAZON_LUNA:
    case SDL_CONTROLLER_TYPE_GOOGLE_STADIA:
    case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD:
        return "standard";
    default:
        return "unknown";
    }
}

} // namespace

PadState pad_from_snapshot(const PadSnapshot& s) {
    PadState p = pad_state_init(1);
    for (unsigned bit = 0; bit < 16; ++bit) {
        bool pressed = s.pressed[bit];
        // Trigger buttons follow the analogue value and count as down from half travel; whatever
        // the snapshot's pressed array holds for them is ignored.
        if (bit == kPadL2) pressed = s.l2 >= 0.5f;
        if (bit == kPadR2) pressed = s.r2 >= 0.5f;
        pad_set_button(p, bit, pressed);
    }
    // Rounds to the nearest step, so 0.5 gives 128. It runs after the button loop so that the
    // analogue value is what stays in the slot.
    p.pressure[pad_pressure_index(kPadL2)] =
        static_cast<uint8_t>(std::floor(std::clamp(s.l2, 0.0f, 1.0f) * 255 + 0.5f));
    p.pressure[pad_pressure_index(kPadR2)] =
        static_cast<uint8_t>(std::floor(std::clamp(s.r2, 0.0f, 1.0f) * 255 + 0.5f));
    float lx = s.left_x, ly = s.left_y, rx = s.right_x, ry = s.right_y;
    dead_zone(lx, ly);
    dead_zone(rx, ry);
    // The right stick comes first, then the left, each X before Y.
    p.axes[0] = pad_axis_from_float(rx);
    p.axes[1] = pad_axis_from_float(ry);
    p.axes[2] = pad_axis_from_float(lx);
    p.axes[3] = pad_axis_from_float(ly);
    return p;
}

PadSnapshot keyboard_snapshot(uint32_t mask) {
    auto held = [mask](uint32_t bit) { return ((mask >> bit) & 1) != 0; };
    PadSnapshot s;
    // Opposite arrows held together cancel out, so the pad does not report both directions at
    // once.
    s.pressed[kPadUp] = held(0) && !held(1);
    s.pressed[kPadDown] = held(1) && !held(0);
    s.pressed[kPadLeft] = held(2) && !held(3);
    s.pressed[kPadRight] = held(3) && !held(2);
    s.pressed[kPadTriangle] = held(4);
    s.pressed[kPadSquare] = held(5);
    s.pressed[kPadCross] = held(6);
    s.pressed[kPadCircle] = held(7);
    s.pressed[kPadL1] = held(8);
    s.pressed[kPadR1] = held(9);
    // A key has no travel, so it counts as a full pull, which pad_from_snapshot turns into a
    // pressed button with pressure 255.
    s.l2 = held(10) ? 1.0f : 0.0f;
    s.r2 = held(11) ? 1.0f : 0.0f;
    s.pressed[kPadStart] = held(12);
    s.pressed[kPadSelect] = held(13);
    s.pressed[kPadL3] = held(18);
    s.pressed[kPadR3] = held(19);
    // D minus A and S minus W give -1, 0 or 1; down is positive, as on SDL sticks.
    float x = static_cast<float>(held(17)) - static_cast<float>(held(15));
    float y = static_cast<float>(held(16)) - static_cast<float>(held(14));
    // Unscaled, a diagonal would be 1.41 long and end up clamped to a full corner. Scaled, its
    // length is 1 and each axis stays at about 0.71 through the dead zone.
    if (x != 0 && y != 0) {
        x *= 0.70710677f;
        y *= 0.70710677f;
    }
    s.left_x = x;
    s.left_y = y;
    return s;
}

// After close_gamepads this second close finds initialised_ false and returns at once.
GamepadManager::~GamepadManager() {
    close();
}

double GamepadManager::seconds() const {
    return static_cast<double>(SDL_GetTicks64() - start_ticks_) / 1000.0;
}

// Calling it again while open succeeds and changes nothing. A failed SDL start leaves initialised_
// false, so a later call can try again.
bool GamepadManager::open() {
    if (initialised_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) return false;
    initialised_ = true;
    start_ticks_ = SDL_GetTicks64();
    // Printed once per manager, even if it is closed and opened again.
    if (!launcher_printed_) {
        launcher_printed_ = true;
        std::fprintf(stderr, "[qor] input: game-launcher client running: %s\n",
                     process_running(kLauncherClientExecutable) ? "yes" : "no");
    }
    // Controllers are opened before listing so that the log can show their pad numbers.
    open_listed();
    list_devices();
    return true;
}

void GamepadManager::open_listed() {
    for (int i = 0; i < SDL_NumJoysticks() && static_cast<int>(pads_.size()) < kMaxPads; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Device indexes shift as devices come and go, while an instance id stays with its device,
        // so ids are compared. Opening a controller twice would return the same handle and let it
        // fill two pads.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool already = false;
        for (SDL_GameController* gc : pads_)
            already |= SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc)) == id;
        if (already) continue;
        if (SDL_GameController* gc = SDL_GameControllerOpen(i)) pads_.push_back(gc);
    }
}

// Besides logging, this rebuilds names_. A device that has gone can no longer be looked up by
// index, so the removal events take its name from here.
void GamepadManager::list_devices() {
    names_.clear();
    const int n = SDL_NumJoysticks();
    if (n <= 0) std::fprintf(stderr, "[qor] input: no controllers\n");
    for (int i = 0; i < n; ++i) {
        const char* nm = SDL_JoystickNameForIndex(i);
        const std::string name = nm ? nm : "?";
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        names_[id] = name;
        char guid[64] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
        const bool gamepad = SDL_IsGameController(i);
        std::string line = "[qor] input: \"" + name + "\"";
        char buf[256];
        std::snprintf(buf, sizeof buf, " vid:pid=%04x:%04x guid=%s type=%s gamepad=%s",
                      SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i), guid,
                      joystick_type_name(SDL_JoystickGetDeviceType(i)), gamepad ? "yes" : "no");
        line += buf;
        if (gamepad)
            line += std::string(" gp-type=") + controller_type_name(SDL_GameControllerTypeForIndex(i));
        if (const char* path = SDL_JoystickPathForIndex(i)) line += std::string(" path=") + path;
        // Stays -1 for a device that is not open: no gamepad, no free pad left, or a failed open.
        int pad = -1;
        for (size_t k = 0; k < pads_.size(); ++k)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_[k])) == id)
                pad = static_cast<int>(k);
        if (pad >= 0) {
            std::snprintf(buf, sizeof buf, " pad=%d\n", pad);
            line += buf;
        } else {
            line += " pad=none\n";
        }
        std::fputs(line.c_str(), stderr);
        if (!gamepad)
            std::fprintf(stderr, "[qor] input: %s has no gamepad mapping; not used\n", name.c_str());
    }
}

void GamepadManager::handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // Key releases may go to another window once focus is lost, so held keys are dropped here
        // rather than left stuck.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keyboard_ = 0;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat) break;
        for (const KeyBinding& k : kKeys)
            if (k.key == e.key.keysym.sym) {
                if (e.type == SDL_KEYDOWN)
                    keyboard_ |= 1u << k.bit;
                else
                    keyboard_ &= ~(1u << k.bit);
            }
        break;
    case SDL_JOYDEVICEADDED:
        // Gamepads also raise a controller event, which opens and logs them; this case covers
        // other joysticks. In the added events "which" is a device index, in the removed events an
        // instance id.
        if (!initialised_ || SDL_IsGameController(e.jdevice.which)) break;
        {
            const char* nm = SDL_JoystickNameForIndex(e.jdevice.which);
            std::fprintf(stderr, "[qor] input: +\"%s\" (t=%.1fs)\n", nm ? nm : "?", seconds());
        }
        list_devices();
        break;
    case SDL_JOYDEVICEREMOVED:
        if (!initialised_) break;
        // A gamepad's removal raises both a controller and a joystick event. An id found in
        // removed_ was already logged by the controller case, and erasing it uses up the mark.
        if (removed_.erase(e.jdevice.which)) break;
        {
            auto it = names_.find(e.jdevice.which);
            std::fprintf(stderr, "[qor] input: -\"%s\" (t=%.1fs)\n",
                         it != names_.end() ? it->second.c_str() : "?", seconds());
        }
        list_devices();
        break;
    case SDL_CONTROLLERDEVICEADDED: {
        if (!initialised_) break;
        const int index = e.cdevice.which;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        // SDL also announces controllers that were connected at start, which open_listed has
        // already opened.
        bool already = false;
        for (SDL_GameController* gc : pads_)
            already |= SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc)) == id;
        if (!already && static_cast<int>(pads_.size()) < kMaxPads)
            if (SDL_GameController* gc = SDL_GameControllerOpen(index)) pads_.push_back(gc);
        const char* nm = SDL_JoystickNameForIndex(index);
        std::fprintf(stderr, "[qor] input: +\"%s\" (t=%.1fs)\n", nm ? nm : "?", seconds());
        list_devices();
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        if (!initialised_) break;
        const SDL_JoystickID id = e.cdevice.which;
        // The name must be used before list_devices below rebuilds names_, which also makes this
        // iterator invalid.
        auto it = names_.find(id);
        std::fprintf(stderr, "[qor] input: -\"%s\" (t=%.1fs)\n",
                     it != names_.end() ? it->second.c_str() : "?", seconds());
        for (size_t k = 0; k < pads_.size(); ++k)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_[k])) == id) {
                SDL_GameControllerClose(pads_[k]);
                // Later pads move down one place: of two pads, losing pad 0 turns pad 1 into pad
                // 0.
                pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        // The records are kept by pad number, which may now mean another controller, so all of
        // them start afresh.
        for (Rumble& r : rumble_)
            r = Rumble{};
        list_devices();
        removed_.insert(id);
        break;
    }
    default:
        break;
    }
}

// An index out of range or without a controller gives the empty state, except that pad 0 still
// gets the keyboard.
PadState GamepadManager::read_pad(int i) const {
    if (i < 0 || i >= kMaxPads) return pad_state_empty();
    PadState device = pad_state_empty();
    if (i < static_cast<int>(pads_.size())) {
        SDL_GameController* gc = pads_[static_cast<size_t>(i)];
        PadSnapshot s;
        for (const ButtonBinding& b : kButtons)
            s.pressed[b.bit] = SDL_GameControllerGetButton(gc, b.sdl) != 0;
        s.left_x = axis(gc, SDL_CONTROLLER_AXIS_LEFTX, -1.0f);
        s.left_y = axis(gc, SDL_CONTROLLER_AXIS_LEFTY, -1.0f);
        s.right_x = axis(gc, SDL_CONTROLLER_AXIS_RIGHTX, -1.0f);
        s.right_y = axis(gc, SDL_CONTROLLER_AXIS_RIGHTY, -1.0f);
        s.l2 = axis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f);
        s.r2 = axis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
        device = pad_from_snapshot(s);
    }
    if (i > 0) return device;
    return pad_state_merge(pad_from_snapshot(keyboard_snapshot(keyboard_)), device);
}

void GamepadManager::rumble(int i, uint8_t small, uint8_t large) {
    if (i < 0 || i >= kMaxPads || i >= static_cast<int>(pads_.size())) return;
    Rumble& r = rumble_[i];
    const uint8_t on = small != 0 ? 1 : 0;
    const uint64_t now = SDL_GetTicks64();
    // An unchanged request is skipped if both motors are off or the last command is at most 399 ms
    // old. A command runs for 1000 ms, so a steady request is renewed from 400 ms on, before it
    // runs out, and the motors stop by themselves when requests cease.
    if (on == r.small_on && large == r.large && ((on == 0 && large == 0) || now - r.ticks <= 399)) return;
    r.small_on = on;
    r.large = large;
    r.ticks = now;
    const bool any = on || large;
    // Multiplying by 257 spreads a byte over the full 16 bits: 128 becomes 32896 and 255 becomes
    // 65535. The small motor is just on or off.
    SDL_GameControllerRumble(pads_[static_cast<size_t>(i)], static_cast<uint16_t>(large * 257),
                             on ? 0xFFFF : 0, any ? 1000 : 0);
}

void GamepadManager::close() {
    if (!initialised_) return;
    // Motors are stopped and handles closed while SDL's controller subsystem is still running.
    for (SDL_GameController* gc : pads_) {
        SDL_GameControllerRumble(gc, 0, 0, 0);
        SDL_GameControllerClose(gc);
    }
    pads_.clear();
    keyboard_ = 0;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    initialised_ = false;
}

// The caller owns the manager, which is not open yet, and hands it back through close_gamepads.
GamepadManager* gamepad_manager_create() {
    return new GamepadManager();
}
bool open_gamepads(GamepadManager& m) {
    return m.open();
}
// Accepts null; otherwise the manager is deleted and the pointer must not be used again.
void close_gamepads(GamepadManager* m) {
    if (!m) return;
    m->close();
    delete m;
}
void handle_input_event(GamepadManager& m, const SDL_Event& e) {
    m.handle_event(e);
}
// With no manager every pad reads as empty, pad 0 and its keyboard included.
PadState read_pad(const GamepadManager* m, int index) {
    return m ? m->read_pad(index) : pad_state_empty();
}
void rumble_gamepad(GamepadManager& m, int index, uint8_t small, uint8_t large) {
    m.rumble(index, small, large);
}

} // namespace qor_host
