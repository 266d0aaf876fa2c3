// The host's one place per vertical blank where the guest's pad inputs are decided.
#pragma once

#include "host/devices/input/input_script.h"
#include "host/devices/input/pad_slot_table.h"

#include <cstdint>
#include <functional>
#include <string>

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
        bool host_log = false;
    };
    explicit BlankInputHook(Setup setup) : s_(std::move(setup)) {}

    // Called by the GS host with the blank's number, counted from 1.
    void operator()(uint64_t blank);

private:
    void trace_vibration(uint64_t blank);

    Setup s_;
    uint16_t last_vibration_[4] = {};
    uint64_t skip_start_ = 0;
};

// The local players' states from the gamepads (or released pads without them) into the host table.
void publish_local_pads(PadSlotTable& host_pads, const GamepadManager* gamepads, int multitap_mode);

// START and CIRCLE held, to skip a movie that plays past its limit.
PadState movie_skip_state();

} // namespace qor_host
