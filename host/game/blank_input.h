// The host's one place per vertical blank where the guest's pad inputs are decided.
#pragma once

#include "host/devices/input/input_script.h"
#include "host/devices/input/pad_slot_table.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qor_net {
class Netplay;
}

namespace qor_host {

class GamepadManager;

class BlankInputHook {
public:
    struct Setup {
        bool trace_vibration = false;
        int multitap_mode = 0;
        PadSlotTable* game_pads = nullptr;
        PadSlotTable* host_pads = nullptr;
        InputScriptPlayer* script = nullptr;
        std::function<void()> request_stop;
        bool skip_enabled = false;
        uint64_t skip_after = 240;
        std::function<bool(const std::string&)> write_shot;
        std::function<bool(const std::string&, uint32_t)> write_gs_dump;
        std::function<bool(const std::string&, uint32_t)> write_capture;
        std::function<bool(const std::string&, const std::string&, float)> show_message;
        bool host_log = false;
        // Online play: every player's pad comes from the session's frame exchange.
        qor_net::Netplay* session = nullptr;
        int players = 0;
        int hash_interval = 120;
        // Guest main memory for the state hash; null hashes as 0.
        std::function<const uint8_t*()> rdram;
        // True ends a blocked exchange (a signal arrived).
        std::function<bool()> stop;
        // Receives the message of a failed exchange; run turns it into the end of the game.
        std::string* net_error = nullptr;
    };
    explicit BlankInputHook(Setup setup) : s_(std::move(setup)) {}

    // Called by the GS host with the blank's number, counted from 1.
    void operator()(uint64_t blank);

private:
    void trace_vibration(uint64_t blank);
    // False when the session failed: the run is asked to stop and this blank does nothing more.
    bool exchange_online(uint64_t blank, const PadState& script_player0);
    // Shots, dumps, captures and the script's quit.
    void finish_step(uint64_t blank, const InputScriptFrame& step);

    Setup s_;
    uint16_t last_vibration_[4] = {};
    uint64_t skip_start_ = 0;
    bool quit_requested_ = false;
};

// The local players' states from the gamepads (or released pads without them) into the host table.
void publish_local_pads(PadSlotTable& host_pads, const GamepadManager* gamepads, int multitap_mode);

// START and CIRCLE held, to skip a movie that plays past its limit.
PadState movie_skip_state();

} // namespace qor_host
