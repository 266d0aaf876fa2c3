// netplay-peer: one player of an online game made from the real session code, playing scripted inputs on a
// small stand-in for the guest state. It prints "listening port=P" (host), "started ..." and one result line:
//   result frames=N digest=D state=S      the game ran to its end
//   ended frame=N reason=TEXT             the session ended it (exit code 4), followed on standard error by
//                                         "[qor-net] SENTENCE", the sentence the host program shows the user
// A lobby that fails prints "[qor-net] TEXT" and exits with 3, as the host program does.
// --accept-after FILE: the host answers no one until FILE exists (what comes waits in its socket), and
// --start-after FILE: it starts once its players are in and FILE exists, so that a test can let the other
// side show each page first.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "net/session/netplay.h"
#include "net/transport/sim_transport_env.h"
#include "net/transport/udp_transport.h"
#include "tests/net/support/peer_game.h"

namespace {

using namespace qor_net;

std::atomic<bool> g_interrupted{false};

void on_interrupt(int) {
    g_interrupted = true;
}

int usage() {
    std::fprintf(
        stderr, "usage: netplay-peer (--host --players N [--port P] | --join ADDR) [--frames N] [--delay D]\n"
                "       [--build ID] [--data-hash H] [--module M] [--name NAME] [--wait-ms MS]\n"
                "       [--corrupt-at F] [--accept-after FILE] [--start-after FILE]\n");
    return 2;
}

bool wait_for_file(const std::string& file) {
    while (!std::filesystem::exists(file)) {
        if (g_interrupted) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The host's lobby until its players are in and the file exists; then the start.
bool start_after(Netplay& session, int players, const std::string& file, StartInfo& start,
                 std::string& error) {
    if (!session.begin(error)) return false;
    for (;;) {
        if (g_interrupted) {
            error = "stopped";
            return false;
        }
        const int state = session.pollLobby(start, error);
        if (state == kLobbyStarted) return true;
        if (state == kLobbyFailed) return false;
        if (session.playerCount() >= players && std::filesystem::exists(file))
            session.startNow();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int main(int argc, char** argv) {
    NetplayConfig config;
    config.build = "peer-build";
    uint32_t frames = 1200;
    uint32_t corrupt_at = 0;
    std::string accept_file, start_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            ++i;
            return value;
        };
        if (arg == "--host") {
            config.host = true;
            config.port = 0;
        } else if (!value) {
            return usage();
        } else if (arg == "--players") {
            config.players = std::atoi(take());
        } else if (arg == "--port") {
            config.port = static_cast<uint16_t>(std::atoi(take()));
        } else if (arg == "--join") {
            config.address = take();
        } else if (arg == "--frames") {
            frames = static_cast<uint32_t>(std::strtoul(take(), nullptr, 10));
        } else if (arg == "--delay") {
            config.delay = std::atoi(take());
        } else if (arg == "--build") {
            config.build = take();
        } else if (arg == "--data-hash") {
            config.data_hash = std::strtoull(take(), nullptr, 0);
        } else if (arg == "--module") {
            config.module = take();
        } else if (arg == "--name") {
            config.player_name = take();
        } else if (arg == "--wait-ms") {
            config.wait_ms = std::atoi(take());
        } else if (arg == "--corrupt-at") {
            corrupt_at = static_cast<uint32_t>(std::strtoul(take(), nullptr, 10));
        } else if (arg == "--accept-after") {
            accept_file = take();
        } else if (arg == "--start-after") {
            start_file = take();
        } else {
            return usage();
        }
    }
    if (!config.host && config.address.empty()) return usage();
    if ((!start_file.empty() || !accept_file.empty()) && !config.host) return usage();
    const int players = config.players;
    std::signal(SIGINT, on_interrupt);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    std::string error;
    auto transport = make_udp_transport(config.host ? config.port : 0, error);
    if (!transport) {
        std::fprintf(stderr, "[qor-net] %s\n", error.c_str());
        return 3;
    }
    if (config.host) std::printf("listening port=%u\n", transport->localPort());
    transport =
        wrap_sim_transport_from_env(std::move(transport), [](const char* name) { return std::getenv(name); });
    Netplay session(std::move(config), std::move(transport));
    const StopFunction stop = [] { return g_interrupted.load(); };
    StartInfo start;
    if (!accept_file.empty() && !wait_for_file(accept_file)) {
        std::fprintf(stderr, "[qor-net] stopped\n");
        return 3;
    }
    if ((!start_file.empty() && !start_after(session, players, start_file, start, error)) ||
        !netplay_wait_for_start(session, start, error, stop)) {
        std::fprintf(stderr, "[qor-net] %s\n", error.c_str());
        return 3;
    }
    std::printf("started player=%d players=%d delay=%d\n", start.local_player, start.players, start.delay);

    return qor_net_test::play_peer_game(session, start, frames, corrupt_at, stop);
}
