// netplay-peer: one player of an online game made from the real session code, playing scripted inputs on a
// small stand-in for the guest state. It prints "listening port=P" (host), "started ..." and one result line:
//   result frames=N digest=D state=S      the game ran to its end
//   ended frame=N reason=TEXT             the session ended it (exit code 4), followed on standard error by
//                                         "[qor-net] SENTENCE", the sentence the host program shows the user
// A lobby that fails prints "[qor-net] TEXT" and exits with 3, as the host program does.
#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/messages/online_messages.h"
#include "net/session/netplay.h"
#include "net/transport/sim_transport_env.h"
#include "net/transport/udp_transport.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;

std::atomic<bool> g_interrupted{false};

void on_interrupt(int) { g_interrupted = true; }

// What the game would keep in guest memory: 64 words that every frame's inputs stir.
struct GuestState {
    std::array<uint64_t, 64> words{};
    void step(uint32_t frame, const NetInput* inputs, int players) {
        for (int p = 0; p < players; ++p) {
            uint64_t& w = words[(frame + static_cast<uint32_t>(p) * 17) % words.size()];
            w = (w ^ inputs[p].buttons ^ (uint64_t{inputs[p].axes[0]} << 16)) * 0x100000001b3ull + frame;
        }
    }
    uint64_t hash() const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const uint64_t w : words) h = (h ^ w) * 0x100000001b3ull;
        return h;
    }
};

// The players' names by slot, as the host program hands them to the end message.
std::vector<std::string> names_by_slot(const Netplay& session, int players) {
    std::vector<std::string> names(static_cast<size_t>(std::max(players, 1)));
    for (const LobbyPlayer& row : session.players())
        if (row.slot >= 0 && static_cast<size_t>(row.slot) < names.size()) names[static_cast<size_t>(row.slot)] = row.name;
    return names;
}

int usage() {
    std::fprintf(stderr, "usage: netplay-peer (--host --players N [--port P] | --join ADDR) [--frames N] [--delay D]\n"
                         "       [--build ID] [--data-hash H] [--module M] [--name NAME] [--wait-ms MS]\n"
                         "       [--corrupt-at F]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    NetplayConfig config;
    config.build = "peer-build";
    uint32_t frames = 1200;
    uint32_t corrupt_at = 0;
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
        } else {
            return usage();
        }
    }
    if (!config.host && config.address.empty()) return usage();
    std::signal(SIGINT, on_interrupt);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    std::string error;
    auto transport = make_udp_transport(config.host ? config.port : 0, error);
    if (!transport) {
        std::fprintf(stderr, "[qor-net] %s\n", error.c_str());
        return 3;
    }
    if (config.host) std::printf("listening port=%u\n", transport->localPort());
    transport = wrap_sim_transport_from_env(std::move(transport), [](const char* name) { return std::getenv(name); });
    Netplay session(std::move(config), std::move(transport));
    const StopFunction stop = [] { return g_interrupted.load(); };
    StartInfo start;
    if (!netplay_wait_for_start(session, start, error, stop)) {
        std::fprintf(stderr, "[qor-net] %s\n", error.c_str());
        return 3;
    }
    std::printf("started player=%d players=%d delay=%d\n", start.local_player, start.players, start.delay);

    GuestState state;
    uint64_t digest = 0xcbf29ce484222325ull;
    for (uint32_t f = 1; f <= frames; ++f) {
        NetInput out[4] = {};
        bool ok = session.exchangeFrame(f, qor_net_test::scripted_input(start.local_player, f), out, error, stop);
        if (ok) {
            digest = qor_net_test::fold_inputs(digest, out, start.players);
            state.step(f, out, start.players);
            if (corrupt_at != 0 && f == corrupt_at) state.words[0] ^= 1;
            if (f % 120 == 0) ok = session.submitFrameHash(f, state.hash(), error, stop);
        }
        if (!ok) {
            std::fprintf(stderr, "[qor-net] %s\n", error.c_str());
            session.leave(0);
            std::printf("ended frame=%u reason=%s\n", f, error.c_str());
            const std::string sentence = online_end_message(error, names_by_slot(session, start.players));
            if (!sentence.empty()) std::fprintf(stderr, "[qor-net] %s\n", sentence.c_str());
            return 4;
        }
    }
    session.leave(0);
    std::printf("result frames=%u digest=%016llx state=%016llx\n", frames, static_cast<unsigned long long>(digest),
                static_cast<unsigned long long>(state.hash()));
    return 0;
}
