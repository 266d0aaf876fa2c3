// The main loop of a run and its shut-down.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor_host {

class DeviceLinks;
class GameRuntime;
class GamepadManager;
class HostWindow;
class PadSlotTable;

struct RunState {
    bool verbose = false;
    bool headless = false;
    bool host_vsync = false;
    bool audio_latency = false;
    bool gs_link = false;
    int upscale = 1;
    double seconds = 0;
    bool rumble = true;
    int multitap_mode = 0;
    GamepadManager* gamepads = nullptr;
    PadSlotTable* host_pads = nullptr;
    PadSlotTable* game_pads = nullptr;
    // An online game: the players' names by number, and the failure the frame exchange met, if any.
    bool online = false;
    std::vector<std::string> online_names;
    std::string net_error;
    std::chrono::steady_clock::time_point start;

    int code = 0;
    std::string reason = "--seconds elapsed";
    uint64_t blanks = 0;
    bool worst_window_seen = false;
    uint64_t worst_window_blanks = 0;
};

// Runs until the window closes, a signal, the GS fails, the game thread ends or --seconds passes.
void run_main_loop(RunState& state, GameRuntime& runtime, DeviceLinks& links, HostWindow* window);

// Stops the runtime, writes the summaries and the exit line, releases the runtime; returns the code.
int shut_down(RunState& state, GameRuntime& runtime, DeviceLinks& links, std::unique_ptr<GameRuntime> owned);

// The seconds since the run's start.
double seconds_since(const RunState& state);

} // namespace qor_host
