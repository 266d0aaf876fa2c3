#pragma once
// SDL game controllers and the keyboard turned into pad states, with rumble.

#include "host/devices/input/pad_state.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace qor_host {

// What one device gives for a frame, before it becomes a PadState.
struct PadSnapshot {
    bool pressed[16] = {};
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0; // -1..1
    float l2 = 0, r2 = 0;                                   // 0..1
};

PadState pad_from_snapshot(const PadSnapshot& s);
// Keyboard mask bits (arrows, IJKL, Q E, 1 3, Return Backspace, WASD, C V) as a snapshot.
PadSnapshot keyboard_snapshot(uint32_t mask);

class GamepadManager {
public:
    static constexpr int kMaxPads = 4;
    GamepadManager() = default;
    ~GamepadManager();
    GamepadManager(const GamepadManager&) = delete;
    GamepadManager& operator=(const GamepadManager&) = delete;

    bool open();
    void close();
    void handle_event(const SDL_Event& e);
    PadState read_pad(int index) const;
    void rumble(int index, uint8_t small, uint8_t large);
    bool initialised() const { return initialised_; }
    int open_count() const { return static_cast<int>(pads_.size()); }
    uint32_t keyboard_mask() const { return keyboard_; }

private:
    void open_listed();
    void list_devices();
    double seconds() const;

    bool initialised_ = false;
    uint64_t start_ticks_ = 0;
    bool launcher_printed_ = false;
    uint32_t keyboard_ = 0;
    std::vector<_SDL_GameController*> pads_;
    struct Rumble {
        uint8_t small_on = 0;
        uint8_t large = 0;
        uint64_t ticks = 0;
    };
    Rumble rumble_[kMaxPads];
    std::map<int32_t, std::string> names_;
    std::set<int32_t> removed_;
};

// Free-function forms used by the host program.
GamepadManager* gamepad_manager_create();
bool open_gamepads(GamepadManager& m);
void close_gamepads(GamepadManager* m);
void handle_input_event(GamepadManager& m, const SDL_Event& e);
PadState read_pad(const GamepadManager* m, int index);
void rumble_gamepad(GamepadManager& m, int index, uint8_t small, uint8_t large);

} // namespace qor_host
