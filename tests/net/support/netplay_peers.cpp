/*
 * Plays sessions against each other over loopback UDP, one thread each, with inputs computed from
 * the player and the frame. Peers that received the same inputs in the same order end with the
 * same digest, which is how a test can tell that they agree. The raw peer works without a session
 * and sends or reads single datagrams.
 */
#include "tests/net/support/netplay_peers.h"

#include <chrono>
#include <thread>

#include "net/transport/sim_transport.h"
#include "net/transport/udp_transport.h"

namespace qor_net_test {

using namespace qor_net;

NetInput scripted_input(int player, uint32_t frame) {
    NetInput in;
    // Unsigned arithmetic, so overflow wraps the same way everywhere. The player is counted from 1
    // here, so player 0 changes the value too.
    uint32_t x = frame * 2654435761u ^ static_cast<uint32_t>(player + 1) * 40503u;
    x ^= x >> 13;
    in.buttons = static_cast<uint16_t>(x);
    // The third axis is the player number itself, so inputs handed to the wrong player change the
    // digest.
    in.axes = {static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(player), 0x80};
    in.pressures[0] = static_cast<uint8_t>(frame);
    return in;
}

uint64_t fold_inputs(uint64_t digest, const NetInput* inputs, int players) {
    for (int p = 0; p < players; ++p) {
        const NetInput& in = inputs[p];
        // Taken field by field and byte by byte, so neither padding nor the machine's byte order
        // reaches the digest. The order of players matters as well, since each step multiplies
        // what came before.
        const uint8_t bytes[] = {static_cast<uint8_t>(in.buttons), static_cast<uint8_t>(in.buttons >> 8),
                                 in.axes[0], in.axes[1], in.axes[2], in.axes[3], in.present, in.pressure_flag};
        for (const uint8_t b : bytes) digest = (digest ^ b) * 0x100000001b3ull;
        for (const uint8_t b : in.pressures) digest = (digest ^ b) * 0x100000001b3ull;
    }
    return digest;
}

std::unique_ptr<Transport> loopback_transport(const Link& link) {
    std::string error;
    auto udp = make_udp_transport(0, error);
    // A socket that failed to open comes back as null, and a link that asks for nothing gives the
    // bare UDP transport.
    if (!udp || (link.latency_ms == 0 && link.jitter_ms == 0 && link.loss == 0)) return udp;
    return make_sim_transport(std::move(udp), link.latency_ms, link.jitter_ms, link.loss, link.seed);
}

NetplayConfig host_config(int players, int delay) {
    NetplayConfig c;
    c.host = true;
    c.players = players;
    c.delay = delay;
    c.player_name = "Host";
    c.build = "test-build";
    // The build and this hash are the same in joiner_config; change them together.
    c.data_hash = 0x1234;
    c.wait_ms = 5000;
    return c;
}

NetplayConfig joiner_config(uint16_t host_port, int delay) {
    NetplayConfig c;
    c.address = "127.0.0.1:" + std::to_string(host_port);
    c.delay = delay;
    c.player_name = "Guest";
    c.build = "test-build";
    c.data_hash = 0x1234;
    c.wait_ms = 5000;
    return c;
}

std::vector<PeerRun> play_sessions(std::vector<Netplay*> sessions, uint32_t frames, uint32_t corrupt_at,
                                   unsigned corrupt_mask) {
    // Sized before any thread starts and never resized, so the references the threads take stay
    // valid. Each thread writes only its own element, and the caller reads them after the joins.
    std::vector<PeerRun> runs(sessions.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sessions.size(); ++i) {
        threads.emplace_back([&, i] {
            Netplay& s = *sessions[i];
            PeerRun& run = runs[i];
            run.digest = 0xcbf29ce484222325ull;
            if (!netplay_wait_for_start(s, run.start, run.error, {})) return;
            run.started = true;
            for (uint32_t f = 1; f <= frames; ++f) {
                // Room for four players, though only the first run.start.players entries are
                // folded.
                NetInput out[4] = {};
                if (!s.exchangeFrame(f, scripted_input(run.start.local_player, f), out, run.error, {})) return;
                run.digest = fold_inputs(run.digest, out, run.start.players);
                run.frames_played = f;
                if (f % 120 == 0) {
                    uint64_t hash = run.digest;
                    // Only the submitted hash is altered; run.digest stays right. The shift is
                    // done before the &, so mask 2 picks player 1. With corrupt_at 200 the first
                    // wrong hash is that of frame 240, the next multiple of 120.
                    if (corrupt_at != 0 && f >= corrupt_at && (corrupt_mask >> run.start.local_player & 1)) hash ^= 1;
                    if (!s.submitFrameHash(f, hash, run.error, {})) return;
                }
            }
            s.leave(0);
        });
    }
    for (auto& t : threads) t.join();
    return runs;
}

RawPeer::RawPeer() : transport_(loopback_transport()) {}

// Port 0 means the socket could not be opened; sends then return false.
uint16_t RawPeer::port() const { return transport_ ? transport_->localPort() : 0; }

bool RawPeer::send(uint16_t to_port, const NetMessage& message) { return sendBytes(to_port, encode_message(message)); }

bool RawPeer::sendTo(const NetAddress& to, const NetMessage& message) {
    const std::vector<uint8_t> bytes = encode_message(message);
    return transport_ && transport_->send(to, bytes.data(), static_cast<int>(bytes.size()));
}

bool RawPeer::sendBytes(uint16_t to_port, const std::vector<uint8_t>& bytes) {
    return transport_ && transport_->send({kLoopback, to_port}, bytes.data(), static_cast<int>(bytes.size()));
}

bool RawPeer::receive(NetMessageType type, NetMessage& out, int wait_ms, const std::function<void()>& step,
                      NetAddress* from) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (transport_ && std::chrono::steady_clock::now() < until) {
        if (step) step();
        NetAddress sender;
        std::vector<uint8_t> bytes;
        // Waits at most 5 ms, so step gets its turn often even when nothing arrives.
        if (!transport_->receive(sender, bytes, 5)) continue;
        NetMessage m;
        // Datagrams of another type are consumed here and cannot be received later, so a test has
        // to ask for types in the order they come. On a timeout, out and from are left untouched.
        if (decode_message(bytes.data(), bytes.size(), m) && m.type() == type) {
            out = std::move(m);
            if (from) *from = sender;
            return true;
        }
    }
    return false;
}

} // namespace qor_net_test
