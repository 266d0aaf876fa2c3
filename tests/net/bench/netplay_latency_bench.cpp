// netplay-latency-bench [seconds per delay, default 12]: four players on loopback UDP, each on its own thread
// paced at 60 vblanks a second, at input delays 0 (measured) to 3; prints the time each exchangeFrame call
// adds to its vblank (median and 99th percentile over every player's frames).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "net/session/netplay.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;
using Clock = std::chrono::steady_clock;

// Each thread fills its own element, and main reads them only after joining the threads, so no
// lock is needed. An empty error means the player finished.
struct PlayerFigures {
    std::vector<double> waits_ms;
    int delay = 0;
    std::string error;
};

// Runs one player from the lobby to its last frame. Any failure returns early with the reason in
// figures.error, keeping the waits measured so far.
void play(Netplay& session, double seconds, PlayerFigures& figures) {
    StartInfo start;
    if (!netplay_wait_for_start(session, start, figures.error, {})) return;
    figures.delay = start.delay;
    // 12 seconds give 720 frames. The product is cut to a whole number, so less than a sixtieth of
    // a second gives none, and main then returns 1.
    const auto frames = static_cast<uint32_t>(seconds * 60);
    const auto vblank = std::chrono::nanoseconds(16'666'667);
    auto next = Clock::now();
    figures.waits_ms.reserve(frames);
    for (uint32_t f = 1; f <= frames; ++f) {
        std::this_thread::sleep_until(next);
        // The deadline advances by a fixed step from the previous deadline, not from the current
        // time, so a slow frame does not push back the whole schedule.
        next += vblank;
        NetInput out[4] = {};
        // Read after the sleep, so the pacing itself is not counted as latency.
        const auto before = Clock::now();
        if (!session.exchangeFrame(f, scripted_input(start.local_player, f), out, figures.error, {})) return;
        figures.waits_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        // The frame number serves as the hash: every player submits the same value, so no desync
        // ends the run. This happens after the wait is recorded and stays out of the figures.
        if (f % 120 == 0 && !session.submitFrameHash(f, f, figures.error, {})) return;
    }
    session.leave(0);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 12.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: netplay-latency-bench [seconds per delay]\n");
        return 2;
    }
    std::printf("4 players on loopback, %.0f s per delay, added latency of exchangeFrame per vblank\n", seconds);
    for (int delay = 0; delay <= 3; ++delay) {
        auto host_transport = loopback_transport();
        // The port must be read before the transport is moved into the host session, because the
        // joiners need it to connect.
        const uint16_t port = host_transport->localPort();
        std::vector<std::unique_ptr<Netplay>> sessions;
        sessions.push_back(std::make_unique<Netplay>(host_config(4, delay), std::move(host_transport)));
        for (int j = 1; j < 4; ++j)
            sessions.push_back(std::make_unique<Netplay>(joiner_config(port, delay), loopback_transport()));
        // Sized before the threads start and not resized afterwards, as each thread holds a
        // reference to its element.
        std::vector<PlayerFigures> figures(sessions.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < sessions.size(); ++i)
            threads.emplace_back([&, i] { play(*sessions[i], seconds, figures[i]); });
        for (auto& t : threads) t.join();
        std::vector<double> all;
        for (const PlayerFigures& f : figures) {
            if (!f.error.empty()) std::printf("  a player failed: %s\n", f.error.c_str());
            all.insert(all.end(), f.waits_ms.begin(), f.waits_ms.end());
        }
        if (all.empty()) return 1;
        std::sort(all.begin(), all.end());
        // With 4 players and 720 frames there are 2880 sorted waits: the median is element 1440
        // and the 99th percentile element 2851.
        const double median = all[all.size() / 2];
        const double p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        std::printf("delay %d%s: %zu frames, median %.3f ms, p99 %.3f ms, max %.3f ms\n", delay,
                    delay == 0 ? (" (measured: " + std::to_string(figures[0].delay) + ")").c_str() : "", all.size(),
                    median, p99, all.back());
    }
    return 0;
}
