/*
 * Keeps the host side alive while the game runs on its own thread, then stops everything and
 * settles the exit code. Each pass of run_main_loop handles input, checks the reasons to leave,
 * feeds the sound and now and then writes a performance line. Whatever ends the loop records a
 * reason and a code in RunState. shut_down may still change that code, for a late runtime error,
 * an online ending or an output that was not written. It then destroys the runtime it was handed
 * and returns the result.
 */
#include "host/app/run_loop.h"

#include "host/app/start_screen_net_layer.h"
#include "net/messages/online_messages.h"

#include "host/game/blank_input.h"
#include "host/app/device_links.h"
#include "host/app/exit_codes.h"
#include "host/base/host_env.h"
#include "host/app/host_helpers.h"
#include "host/window/host_window.h"
#include "host/devices/input/gamepad_manager.h"
#include "host/diag/log_file.h"
#include "host/diag/log_format.h"
#include "host/diag/profiler.h"
#include "host/app/runtime_link.h"
#include "host/app/stop_signal.h"
#include "host/diag/system_info.h"

#include <SDL.h>
#include <cstdio>
#include <thread>

namespace qor_host {
namespace {

// 32 MiB (32 * 1024 * 1024), the number of bytes read from rdram() for the dump.
constexpr uint32_t kRdramBytes = 33'554'432;
// Used both as the longest wait for an event and as the sleep of a headless pass, so stop signals,
// the time limit and the sound are looked after about every 8 ms at the latest when the rest of a
// pass is quick.
constexpr int kEventWaitMs = 8;
// shut_down divides the worst window by a literal 10.0 and prints it as a 10s window, so the two
// have to change together.
constexpr double kPerfIntervalS = 10.0;

// What one pass leaves for the next. gs_open means something only once gs_seen is true, and the
// last_ values mark the start of the current performance window.
struct LoopState {
    bool gs_seen = false;
    std::chrono::steady_clock::time_point gs_open;
    double last_perf_t = 0;
    uint64_t last_blanks = 0;
    uint64_t last_slow = 0;
    uint64_t last_cpu_us = 0;
    bool have_previous = false;
    WindowFlags previous_flags;
    DisplayMode previous_mode;
};

enum class Leave { no, window };

// Handles every pending event; tells whether leaving was asked.
Leave handle_events(HostWindow* window, DeviceLinks& links, GamepadManager* gamepads) {
    SDL_Event event;
    // Only the first event is waited for; the loop below then drains the queue without blocking. A
    // timeout means there was nothing to do.
    if (!SDL_WaitEventTimeout(&event, kEventWaitMs)) return Leave::no;
    // Once set it stays set, and the remaining events are still handled before the caller leaves.
    Leave leave = Leave::no;
    do {
        bool handled = true;
        switch (event.type) {
        case SDL_QUIT:
            leave = Leave::window;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                leave = Leave::window;
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The size is asked of the window in pixels, because SDL's event carries window
                // coordinates, which differ on a scaled display.
                int w = 0, h = 0;
                if (window) window->size_in_pixels(w, h);
                links.resize(w, h);
            } else {
                handled = false;
            }
            break;
        case SDL_KEYDOWN: {
            // Escape, F11 and Alt with either Enter key stop here. Enter without Alt stays
            // unhandled and so reaches the game as input.
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE) {
                leave = Leave::window;
            } else if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) &&
                                           (event.key.keysym.mod & KMOD_ALT) != 0)) {
                if (window) window->toggle_fullscreen();
            } else {
                handled = false;
            }
            break;
        }
        default:
            handled = false;
            break;
        }
        // Every other event, other keys included, belongs to the gamepad input.
        if (!handled && gamepads) handle_input_event(*gamepads, event);
    } while (SDL_PollEvent(&event));
    return leave;
}

// Reads the levels from the game's table, not the host's, and passes them on for each valid player
// on every pass. A level that drops to zero therefore reaches the gamepad as well.
void apply_rumble(GamepadManager& gamepads, const PadSlotTable& game_pads, int multitap_mode) {
    for (int player = 0; player < 4; ++player) {
        const PadPortSlot ps = pad_port_slot(player, multitap_mode);
        if (!ps.valid) continue;
        uint8_t small = 0, large = 0;
        pad_vibration_levels(game_pads, ps.port, ps.slot, small, large);
        rumble_gamepad(gamepads, player, small, large);
    }
}

void report_window_changes(LoopState& ls, const HostWindow& window, double t) {
    const WindowFlags flags = window.flags();
    const DisplayMode mode = window.display_mode();
    // The first call only records the state, so the initial one is not logged as a change.
    if (ls.have_previous) {
        if (flags.focus != ls.previous_flags.focus)
            log_printf(stderr, "[qor] %s (t=%.1fs)\n", flags.focus ? "focus gained" : "focus lost", t);
        if (flags.minimized != ls.previous_flags.minimized)
            log_printf(stderr, "[qor] %s (t=%.1fs)\n", flags.minimized ? "minimized" : "restored", t);
        if (flags.fullscreen != ls.previous_flags.fullscreen)
            log_printf(stderr, "[qor] %s (t=%.1fs)\n", flags.fullscreen ? "fullscreen" : "windowed", t);
        if (!(mode == ls.previous_mode))
            log_printf(stderr, "[qor] display mode changed to %dx%d @ %.2f Hz (t=%.1fs)\n", mode.width,
                       mode.height, mode.refresh_hz, t);
    }
    ls.previous_flags = flags;
    ls.previous_mode = mode;
    ls.have_previous = true;
}

// Mixes two scopes: fps, min_fps and frame_ms cover the whole run, while the win_ figures and cpu
// cover the time since the previous line. With 590 blanks in 10 s the window shows 59.0 fps and
// 16.95 ms per frame.
void perf_line(RunState& rs, LoopState& ls, DeviceLinks& links, const HostWindow* window, double t) {
    const GsFigures gs = links.gs_figures();
    const double interval = t - ls.last_perf_t;
    const double fps = t > 0 ? double(gs.blanks) / t : 0;
    // All bits set means that no minimum has been measured yet, and it is shown as 0.
    unsigned long long min_fps = gs.min_blanks_per_second == ~0ull ? 0 : gs.min_blanks_per_second;
    // The minimum is never shown above the overall average: a measured 60 with an average of 58.9
    // is printed as 58.
    if (static_cast<unsigned long long>(fps) < min_fps) min_fps = static_cast<unsigned long long>(fps);
    const double frame_avg = gs.blanks ? t * 1000.0 / double(gs.blanks) : 0;
    const uint64_t win_frames = gs.blanks - ls.last_blanks;
    const double win_fps = interval > 0 ? double(win_frames) / interval : 0;
    const double win_avg = win_frames ? interval * 1000.0 / double(win_frames) : 0;
    const double win_max = double(links.take_window_max_interval_us()) / 1000.0;
    const uint64_t wait_ms = links.take_pacing_max_us() / 1000;
    const ProcessUsage usage = read_process_usage();
    // CPU time over elapsed time, summed over the threads: 5 s of CPU in a 10 s window is 50%, and
    // 15 s is 150%.
    const double cpu = interval > 0 ? double(usage.cpu_us - ls.last_cpu_us) / (interval * 1e6) * 100.0 : 0;
    // Also what a run without a window reports.
    const char* win = "unfocused";
    if (window) {
        const WindowFlags f = window->flags();
        win = f.minimized ? "minimized" : f.focus ? "focus" : "unfocused";
    }
    log_printf(
        stderr,
        "[qor] perf t=%.0fs fps=%.1f game_fps=%.1f min_fps=%llu frame_ms avg=%.2f max=%.2f slow=%llu "
        "audio_ms=%.0f rate=%.4f underruns=%llu overruns=%llu wait_ms=%llu cpu=%.0f%% rss=%lluMB win=%s "
        "win_frames=%llu win_fps=%.1f win_frame_ms avg=%.2f max=%.2f win_slow=%llu\n",
        t, fps, fps, min_fps, frame_avg, double(gs.max_interval_us) / 1000.0,
        static_cast<unsigned long long>(gs.slow_intervals), 0.0, 1.0, 0ull, 0ull,
        static_cast<unsigned long long>(wait_ms), cpu,
        static_cast<unsigned long long>(usage.working_set_bytes >> 20), win,
        static_cast<unsigned long long>(win_frames), win_fps, win_avg, win_max,
        static_cast<unsigned long long>(gs.slow_intervals - ls.last_slow));
    // A window counts towards the worst one only when blanks had been seen at its start.
    if (ls.last_blanks > 0 && (!rs.worst_window_seen || win_frames < rs.worst_window_blanks)) {
        // The count of blanks is kept, not a rate; shut_down turns it into fps for the exit line.
        rs.worst_window_seen = true;
        rs.worst_window_blanks = win_frames;
    }
    // These four move together, or the next window would compare figures from different moments.
    ls.last_perf_t = t;
    ls.last_blanks = gs.blanks;
    ls.last_slow = gs.slow_intervals;
    ls.last_cpu_us = usage.cpu_us;
}

// Asked for by naming a file in QOR_DUMP_RAM. Called after the game thread has been told to stop,
// so that the memory is not being changed by the game meanwhile.
void dump_guest_ram(const GameRuntime& runtime) {
    const std::string path = env_text("QOR_DUMP_RAM");
    if (path.empty()) return;
    const uint8_t* ram = runtime.rdram();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log_printf(stderr, "[qor-ram] cannot write the RAM dump %s\n", path.c_str());
        return;
    }
    // Without guest memory the file is still created, but empty, and the log calls it a short
    // write.
    const std::size_t written = ram ? std::fwrite(ram, 1, kRdramBytes, f) : 0;
    std::fclose(f);
    log_printf(stderr, "[qor-ram] RAM dump %s: %zu of %u bytes%s\n", path.c_str(), written, kRdramBytes,
               written < kRdramBytes ? " (short write)" : "");
}

} // namespace

double seconds_since(const RunState& rs) {
    // The steady clock is not affected when the system time is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - rs.start).count();
}

// The order of the checks decides which reason is recorded when several apply in one pass: window,
// signal, GS failure, end of the game thread, then the time limit.
void run_main_loop(RunState& rs, GameRuntime& runtime, DeviceLinks& links, HostWindow* window) {
    LoopState ls;
    if (!rs.gs_link) {
        // Without a GS there is no first open to wait for: the limit counts from here.
        ls.gs_seen = true;
        ls.gs_open = std::chrono::steady_clock::now();
        ls.last_cpu_us = read_process_usage().cpu_us;
    }
    for (;;) {
        // There are no events to wait for here, and the sleep keeps the loop from using a whole
        // core.
        if (rs.headless || !window) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kEventWaitMs));
        } else {
            const Leave leave = handle_events(window, links, rs.gamepads);
            // Comes after the events, so that what they changed is published in the same pass.
            if (rs.host_pads) publish_local_pads(*rs.host_pads, rs.gamepads, rs.multitap_mode);
            if (rs.rumble && rs.gamepads && rs.game_pads)
                apply_rumble(*rs.gamepads, *rs.game_pads, rs.multitap_mode);
            report_window_changes(ls, *window, seconds_since(rs));
            if (leave == Leave::window) {
                rs.reason = "window closed or Escape";
                if (rs.verbose) log_printf(stderr, "[qor] window closed or Escape: leaving\n");
                rs.code = 0;
                break;
            }
        }
        if (const int sig = stop_signal().load(); sig != 0) {
            log_printf(stderr, "[qor] signal %d: leaving\n", sig);
            rs.reason = "signal";
            rs.code = kExitInterrupted;
            break;
        }
        if (rs.gs_link) {
            const GsFigures gs = links.gs_figures();
            // Taken once, on the first pass that finds the GS open. The time limit and the first
            // performance window start here, so the time spent opening it counts towards neither.
            if (!ls.gs_seen && gs.state == GsFigures::kOpen) {
                ls.gs_seen = true;
                ls.gs_open = std::chrono::steady_clock::now();
                // The performance windows start here.
                ls.last_perf_t = seconds_since(rs);
                log_printf(stderr, "[qor] vsync %s, upscale %d\n", rs.host_vsync ? "on" : "off", rs.upscale);
                for (const auto& line : split_lines(gs.description))
                    log_printf(stderr, "[qor] gs %s\n", line.c_str());
                ls.last_cpu_us = read_process_usage().cpu_us;
            } else if (gs.state == GsFigures::kOpenFailed) {
                log_printf(stderr, "[qor] cannot open the GS: %s\n", gs.error.c_str());
                rs.reason = "cannot open the GS";
                rs.code = 3;
                break;
            }
        }
        // Tested after the GS, so a GS that could not open is given as the reason even if the game
        // thread has ended as well.
        if (!runtime.is_game_thread_running()) {
            if (runtime.game_thread_failed()) {
                rs.reason = "the runtime ended with an error";
                rs.code = 4;
            } else {
                rs.reason = "the game ended";
                rs.code = 0;
            }
            break;
        }
        // Zero means no limit. With --seconds 30 and a GS that opens 2.5 s after the start, the
        // run ends at about t=32.5.
        if (rs.seconds > 0 && ls.gs_seen &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - ls.gs_open).count() >=
                rs.seconds) {
            rs.code = 0;
            rs.reason = "--seconds elapsed";
            break;
        }
        // The sound is served from this thread, so nothing in a pass should block for long.
        links.pump_sound();
        const double t = seconds_since(rs);
        if (t - ls.last_perf_t >= kPerfIntervalS) perf_line(rs, ls, links, window, t);
    }
    rs.blanks = links.gs_figures().blanks;
}

// runtime and owned are the same object: the reference is for use, the pointer for ending its
// life. Nothing may touch runtime after owned.reset().
int shut_down(RunState& rs, GameRuntime& runtime, DeviceLinks& links, std::unique_ptr<GameRuntime> owned) {
    // The game thread is stopped first, because the steps below take down devices it uses and read
    // its memory.
    runtime.stop();
    links.stop_vu(&runtime, true);
    links.stop_sound();
    profile_write_report();
    links.log_pacing_stats(0.0);
    if (rs.code == 4) {
        log_printf(stderr, "[qor] the runtime ended with an error\n");
    } else if (rs.code == 0 && runtime.game_thread_failed()) {
        log_printf(stderr, "[qor] the runtime ended with an error\n");
        rs.code = 4;
    }
    dump_guest_ram(runtime);
    links.log_gs_time_stats();
    if (rs.verbose) {
        // The share is printed as a percentage: 25 slow out of 100000 dispatches gives 0.0250%.
        // With no dispatches it is 0 and nothing is divided.
        const GameRuntime::DispatchCounts d = runtime.dispatch_counts();
        log_printf(stderr,
                   "[qor] dispatches %llu: fast path %llu, slow path %llu (%.4f%% of the dispatches)\n",
                   static_cast<unsigned long long>(d.total), static_cast<unsigned long long>(d.fast),
                   static_cast<unsigned long long>(d.slow),
                   d.total ? double(d.slow) * 100.0 / double(d.total) : 0.0);
    }
    // Detached while the runtime still exists, since the object is destroyed further down.
    runtime.set_host_hooks(nullptr);
    // Read again because more blanks may have passed between the end of the loop and the stop.
    rs.blanks = links.gs_figures().blanks;
    if (rs.online) {
        const std::string message = qor_net::online_end_message(rs.net_error, rs.online_names);
        // An empty message leaves the result alone. Any other one replaces the code and reason set
        // so far, even those of a signal.
        if (!message.empty()) {
            rs.code = 4;
            rs.reason = "the online game ended";
            show_online_error(message, !rs.headless);
        }
    }
    // One rule for every output asked for: a run that did not write it does not end as a success.
    if (const std::string lost = links.outputs_not_written(); !lost.empty()) {
        log_printf(stderr, "[qor] not written: %s (the lines above say why)\n", lost.c_str());
        // An earlier failure keeps its own code; only a success is turned into this one.
        if (rs.code == 0) {
            rs.code = kExitOutputNotWritten;
            rs.reason = "an output asked for was not written";
        }
    }
    mark_exit_line();
    // Stays empty when no window counted, for example in a run shorter than one window. Otherwise
    // 572 blanks are shown as 57.2 fps.
    char worst[64] = "";
    if (rs.worst_window_seen)
        std::snprintf(worst, sizeof worst, ", worst 10s window %.1f fps",
                      double(rs.worst_window_blanks) / 10.0);
    log_printf(stderr, "[qor] exit: %s, code %d (%.1fs, %llu frames%s)\n", rs.reason.c_str(), rs.code,
               seconds_since(rs), static_cast<unsigned long long>(rs.blanks), worst);
    // The exit line is written before this, so a problem while destroying the runtime cannot keep
    // it out of the log.
    owned.reset();
    links.release_gs_host();
    // Pairs with begin_timer_period in run. The gamepads, the window and the session are left to
    // the destructor of RunObjects after the return.
    end_timer_period();
    return rs.code;
}

} // namespace qor_host
