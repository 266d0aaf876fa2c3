#pragma once
// An input script: pad commands, shots, GS dumps and quit at numbered frames, on top of the gamepads.

#include "host/devices/input/pad_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor_host {

struct InputScriptCommand {
    enum Type : uint8_t { kTap = 0, kPress = 1, kRelease = 2, kStick = 3, kShot = 4, kQuit = 5, kGsDump = 6, kCapture = 7, kMessage = 8 };
    uint8_t type = kTap;
    uint64_t frame = 0;
    int32_t player = 0;
    uint8_t button = 0;
    uint32_t frames = 0;
    uint8_t side = 0; // 0 left, 1 right
    float x = 0, y = 0;
    std::string name;
    std::string text; // an on-screen message's text; its key is the name
    int32_t line = 0;
};

struct InputScriptError {
    int32_t line = 0;
    std::string message;
};

struct InputScript {
    bool ok = false;
    std::vector<InputScriptCommand> commands;
    uint8_t players_mask = 0;
    std::vector<InputScriptError> errors;
};

InputScript load_input_script(const std::string& path);
InputScript parse_input_script(const std::string& text);
std::string format_input_script_error(const InputScriptError& e);
uint64_t input_script_last_frame(const InputScript& s);
// The GS dumps of frame 0: they begin before the game's first picture, so the host asks for them at start.
std::vector<const InputScriptCommand*> input_script_dumps_at_start(const InputScript& s);

struct InputScriptFrame {
    PadState pads[4];
    std::vector<std::string> shots;
    struct GsDump {
        std::string name;
        uint32_t frames = 0;
    };
    std::vector<GsDump> gs_dumps;
    // Video captures to start, named and counted in frames like the dumps.
    std::vector<GsDump> captures;
    struct Message {
        std::string key, text;
        float seconds = 0;
    };
    // On-screen messages to show over the picture.
    std::vector<Message> messages;
    bool quit = false;
};

class InputScriptPlayer {
public:
    explicit InputScriptPlayer(const InputScript* script) : script_(script) {}
    InputScriptFrame step(uint64_t frame);

private:
    const InputScript* script_;
    uint64_t next_ = 0;
    uint64_t current_ = 0;
    bool quit_ = false;
    struct Player {
        uint16_t held = 0;
        uint64_t hold_until[16] = {};
        float sticks[4] = {}; // left x, left y, right x, right y
    };
    Player players_[4];
};

} // namespace qor_host
