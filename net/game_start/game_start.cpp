// The host fixes the players and the input delay, sets up the game's tables and sends START to every guest.
#include <algorithm>
#include <chrono>
#include <thread>

#include "net/game_start/input_delay.h"
#include "net/session/netplay_impl.h"

namespace qor_net {

// Both `netplay_wait_for_start` and `startNow` come here; a call outside the lobby, after START or
// with no guest does nothing. Measuring receives datagrams, so `peers` can change until the delay
// is settled, and the player count and tables are filled in only after that.
void Netplay::Impl::startGame(const StopFunction& stop) {
    if (state != SessionState::lobby || start_sent || peers.empty()) return;
    auto stopped = [&] { return stop && stop(); };
    int delay = 0;
    if (config.delay != 0) {
        delay = fixed_input_delay(config.delay);
    } else {
        std::string trips;
        double largest = 0;
        for (size_t i = 0; i < peers.size(); ++i) {
            if (stopped()) {
                fail("stopped");
                return;
            }
            // Microseconds become milliseconds here. A guest that answered no ping yields 0 and so
            // never raises the largest value.
            const double ms = static_cast<double>(measureRoundTrip(i, stop)) / 1000.0;
            if (!trips.empty()) trips += ", ";
            trips += "p" + std::to_string(i + 1) + " " + std::to_string(static_cast<long long>(ms + 0.5)) + " ms";
            largest = std::max(largest, ms);
        }
        delay = input_delay_for_round_trip(largest);
        net_log("delay %d frames (round trips: %s)\n", delay, trips.c_str());
    }
    // Checked again because a stop during the last measurement only ends that measurement early,
    // and the loop then finishes normally.
    if (stopped()) {
        fail("stopped");
        return;
    }
    // A guest may have left with LEAVE while the round trips were measured.
    if (peers.empty() || state != SessionState::lobby) return;
    const int count = static_cast<int>(peers.size()) + 1;
    start.local_player = 0;
    start.players = count;
    // 3 or 4 players give 1, 2 players give 0; a count of 1 was ruled out just above.
    start.multitap = count != 2 ? 1 : 0;
    start.delay = delay;

    const uint64_t now = netplay_now_us();
    // Slot 0 is the host itself and keeps an empty address; guest i sits in slot i + 1, the same
    // number `sendStart` gives it.
    peer_addresses.assign(count, NetAddress{});
    peer_last_heard.assign(count, now);
    for (size_t i = 0; i < peers.size(); ++i) {
        peer_addresses[i + 1] = peers[i].address;
        peer_last_heard[i + 1] = peers[i].last_heard;
    }
    hash_records.clear();
    pending_hashes.clear();
    frames = std::make_unique<FrameInputTable>(count, 0, delay);
    // `sendStart` reads `start`, so its fields must be set before this loop.
    for (size_t i = 0; i < peers.size(); ++i) sendStart(i);
    start_sent = true;
    started = true;
    state = SessionState::playing;
    net_log("starting with %d players, delay %d\n", count, delay);
}

// Sends up to five pings and returns the median answer in microseconds, or 0 when none was
// answered. A stop, or the guest's index running past the list, ends it early with the samples so
// far.
uint64_t Netplay::Impl::measureRoundTrip(size_t guest, const StopFunction& stop) {
    auto stopped = [&] { return stop && stop(); };
    std::vector<uint64_t> samples;
    auto middle = [&] { return round_trip_median(samples); };
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (stopped() || guest >= peers.size()) return middle();
        const uint32_t seq = static_cast<uint32_t>(++ping_seq);
        const uint64_t t0 = netplay_now_us();
        pings_in_flight[seq] = t0;
        sendMessage(peers[guest].address, NetPing{seq, t0});
        for (uint64_t now = t0; now < t0 + 200'000; now = netplay_now_us()) {
            if (stopped()) return middle();
            const uint64_t left_ms = (t0 + 200'000 - now) / 1000;
            // Waits 1 to 50 ms at a time, so that a stop is noticed soon: 180 ms left gives 49 + 1
            // = 50, and 0.4 ms left gives 0 + 1 = 1 rather than no wait.
            receiveOne(static_cast<int>(std::min<uint64_t>(left_ms, 49) + 1));
            const auto trip = round_trips.find(seq);
            if (trip != round_trips.end()) {
                samples.push_back(trip->second);
                break;
            }
        }
        // Spaces the pings at least 100 ms apart: an answer after 30 ms leaves about 70 ms to
        // sleep, while a ping that ran its full 200 ms leaves none.
        for (uint64_t now = netplay_now_us(); now < t0 + 100'000; now = netplay_now_us()) {
            if (stopped()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint64_t>(t0 + 100'000 - now, 2000)));
        }
    }
    return middle();
}

} // namespace qor_net
