/*
 * Decides which pad states the game's table holds for a blank. Offline, each player's host pad is
 * merged with the script's pad and, for the first player, with the movie skip. Online, only the
 * first local pad and the script's first pad go into the session's exchange, and its results fill
 * the game's table. Either way finish_step then carries out the script's other requests. Between
 * blanks the hook remembers the last vibration levels, when the current movie was first seen and
 * whether the script has asked to quit.
 */
#include "host/game/blank_input.h"

#include "host/game/game_hooks.h"
#include "host/devices/input/gamepad_manager.h"
#include "host/diag/guest_ram_hash.h"
#include "host/diag/log_format.h"
#include "net/session/netplay.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace qor_host {
namespace {

constexpr int kPlayers = 4;
// Shared by the whole process, so the quit line is printed once even if the script reports its
// quit on several blanks.
std::atomic<bool> g_quit_logged{false};

// The host device's state of that pad; out of range leaves it untouched.
void pad_host_state(const PadSlotTable& table, uint32_t port, uint32_t slot, PadState& state) {
    table.read(port, slot, state);
}

// The exchange carries the right stick's bytes first.
qor_net::NetInput net_input_from_pad(const PadState& p) {
    qor_net::NetInput in;
    in.buttons = p.buttons;
    in.axes = {p.axes[2], p.axes[3], p.axes[0], p.axes[1]};
    in.present = p.connected;
    in.pressure_flag = p.pressure_valid;
    std::copy(std::begin(p.pressure), std::end(p.pressure), in.pressures.begin());
    return in;
}

// Swapping the two stick pairs is its own inverse, so the same index mapping as in
// net_input_from_pad restores the pad's order.
PadState pad_from_net_input(const qor_net::NetInput& in) {
    PadState p;
    p.connected = in.present;
    p.buttons = in.buttons;
    p.axes[0] = in.axes[2];
    p.axes[1] = in.axes[3];
    p.axes[2] = in.axes[0];
    p.axes[3] = in.axes[1];
    p.pressure_valid = in.pressure_flag;
    std::copy(in.pressures.begin(), in.pressures.end(), std::begin(p.pressure));
    return p;
}

uint64_t state_hash(const uint8_t* rdram) {
    if (!rdram) return 0;
    // An installed hash takes precedence over guest_ram_hash. The pointer is loaded once, so the
    // test and the call use the same function.
    const StateHash installed = state_hash_function();
    return installed ? installed(rdram) : guest_ram_hash(rdram);
}

} // namespace

PadState movie_skip_state() {
    PadState s = pad_state_init(1);
    // A cleared bit means a held button, so every bit except those two stays set.
    s.buttons = 0xFFFF & ~uint16_t((1u << kPadStart) | (1u << kPadCircle));
    return s;
}

void publish_local_pads(PadSlotTable& host_pads, const GamepadManager* gamepads, int multitap_mode) {
    for (int player = 0; player < kPlayers; ++player) {
        const PadPortSlot ps = pad_port_slot(player, multitap_mode);
        // Players without a port and slot in this multitap mode are skipped, here and in the other
        // player loops.
        if (!ps.valid) continue;
        const PadState state = gamepads ? read_pad(gamepads, player) : pad_state_init(player == 0 ? 1 : 0);
        pad_slot_publish(host_pads, ps.port, ps.slot, state);
    }
}

void BlankInputHook::trace_vibration(uint64_t blank) {
    for (int player = 0; player < kPlayers; ++player) {
        const PadPortSlot ps = pad_port_slot(player, s_.multitap_mode);
        if (!ps.valid) continue;
        uint8_t small = 0, large = 0;
        pad_vibration_levels(*s_.game_pads, ps.port, ps.slot, small, large);
        // Both levels are packed into one value so a single comparison finds a change in either:
        // large 2 and small 1 give 513. The remembered levels start at 0, so motors that are off
        // at the start log nothing.
        const uint16_t level = uint16_t(large * 256 + small);
        if (level == last_vibration_[player]) continue;
        last_vibration_[player] = level;
        log_printf(stderr, "[qor] blank %llu: vibration player %d (port %d slot %d): small %u large %u\n",
                   static_cast<unsigned long long>(blank), player + 1, int(ps.port), int(ps.slot),
                   unsigned(small), unsigned(large));
    }
}

bool BlankInputHook::exchange_online(uint64_t blank, const PadState& script_player0) {
    PadState local = pad_state_init(1);
    const PadPortSlot first = pad_port_slot(0, s_.multitap_mode);
    if (first.valid) pad_host_state(*s_.host_pads, first.port, first.slot, local);
    // The script's input is merged before sending, so it takes part in the exchange like input
    // from a real pad.
    local = pad_state_merge(local, script_player0);
    qor_net::NetInput results[kPlayers] = {};
    std::string message;
    const qor_net::StopFunction stop = s_.stop ? qor_net::StopFunction(s_.stop) : qor_net::StopFunction();
    // The exchange counts frames in 32 bits; a run never gets near that many blanks.
    const uint32_t frame = uint32_t(blank);
    bool ok = s_.session->exchangeFrame(frame, net_input_from_pad(local), results, message, stop);
    if (ok) {
        for (int player = 0; player < kPlayers && player < s_.players; ++player) {
            const PadPortSlot ps = pad_port_slot(player, s_.multitap_mode);
            if (ps.valid) pad_slot_publish(*s_.game_pads, ps.port, ps.slot, pad_from_net_input(results[player]));
        }
        // Testing the interval first avoids a division by zero and lets 0 or less turn hashing
        // off. With 120, the hash goes out at blanks 120, 240 and so on.
        if (s_.hash_interval > 0 && blank % uint64_t(s_.hash_interval) == 0)
            ok = s_.session->submitFrameHash(frame, state_hash(s_.rdram ? s_.rdram() : nullptr), message, {});
    }
    if (ok) return true;
    // A failed exchange and a failed hash submission both end here. The message is stored before
    // the stop is requested, so it is in place when the run begins to end.
    if (s_.net_error) *s_.net_error = message;
    log_printf(stderr, "[qor-net] %s\n", message.c_str());
    if (s_.request_stop) s_.request_stop();
    return false;
}

void BlankInputHook::operator()(uint64_t blank) {
    if (s_.trace_vibration) trace_vibration(blank);
    InputScriptFrame step;
    if (s_.script) step = s_.script->step(blank);

    // Once the script's quit is asked for, the other players may be gone: no more frames are exchanged.
    if (s_.session) {
        // After the quit the exchange is skipped, but finish_step still runs for the script's
        // remaining requests.
        if (!quit_requested_ && !exchange_online(blank, step.pads[0])) return;
        finish_step(blank, step);
        return;
    }

    // Movie skip: the game's movie player ran for skip_after blanks.
    bool skip = false;
    const MoviePredicate playing = movie_predicate();
    if (s_.skip_enabled && playing && playing()) {
        // Storing blank + 1 keeps 0 free to mean that no movie is playing. With skip_after 240, a
        // movie first seen at blank 1000 stores 1001, and the skip starts at blank 1240, where
        // 1241 >= 1001 + 240.
        if (skip_start_ == 0) skip_start_ = blank + 1;
        skip = blank + 1 >= skip_start_ + s_.skip_after;
    } else {
        // One blank without a movie restarts the count, so the lengths of separate movies are not
        // added together.
        skip_start_ = 0;
    }
    for (int player = 0; player < kPlayers; ++player) {
        const PadPortSlot ps = pad_port_slot(player, s_.multitap_mode);
        if (!ps.valid) continue;
        PadState state = pad_state_empty();
        pad_host_state(*s_.host_pads, ps.port, ps.slot, state);
        state = pad_state_merge(state, step.pads[player]);
        if (player == 0 && skip) state = pad_state_merge(state, movie_skip_state());
        pad_slot_publish(*s_.game_pads, ps.port, ps.slot, state);
    }
    finish_step(blank, step);
}

// An unset callback is treated like one that returns false: a line is logged and the remaining
// requests still run.
void BlankInputHook::finish_step(uint64_t blank, const InputScriptFrame& step) {
    for (const auto& name : step.shots) {
        if (!s_.write_shot || !s_.write_shot(name))
            log_printf(stderr, "[qor] shot '%s': not written (no picture yet)\n", name.c_str());
    }
    for (const auto& dump : step.gs_dumps) {
        if (!s_.write_gs_dump || !s_.write_gs_dump(dump.name, dump.frames))
            log_printf(stderr, "[qor] GS dump '%s': not recorded (needs the GS library and --shots)\n",
                       dump.name.c_str());
    }
    for (const auto& capture : step.captures) {
        if (!s_.write_capture || !s_.write_capture(capture.name, capture.frames))
            log_printf(stderr, "[qor] capture '%s': not started (needs the GS library, FFmpeg and --shots)\n",
                       capture.name.c_str());
    }
    for (const auto& m : step.messages) {
        if (!s_.show_message || !s_.show_message(m.key, m.text, m.seconds))
            log_printf(stderr, "[qor] message '%s': not shown (needs the GS library)\n", m.key.c_str());
    }
    if (step.quit) {
        quit_requested_ = true;
        // The exchange comes before the host_log test, so the flag is set even when nothing is
        // printed. The stop request below does not depend on either.
        if (!g_quit_logged.exchange(true) && s_.host_log)
            log_printf(stderr, "[qor] input script: quit at frame %llu\n",
                       static_cast<unsigned long long>(blank));
        if (s_.request_stop) s_.request_stop();
    }
}

} // namespace qor_host
