// Sessions of the tests on loopback UDP: a host and joiners on threads of their own, and a raw peer that
// speaks datagrams directly to forge what a session may receive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/datagrams/net_message.h"
#include "net/session/netplay.h"
#include "net/transport/transport.h"

namespace qor_net_test {

inline constexpr uint32_t kLoopback = 0x7F000001;

// The input player p gives in frame f: the same on every machine, different per player and frame.
qor_net::NetInput scripted_input(int player, uint32_t frame);
// Folds every player's input of a frame into a running digest.
uint64_t fold_inputs(uint64_t digest, const qor_net::NetInput* inputs, int players);

struct Link {
    int latency_ms = 0;
    int jitter_ms = 0;
    double loss = 0;
    uint64_t seed = 1;
};

// A UDP transport on a port of the system's choice, worsened by the link when it asks for anything.
std::unique_ptr<qor_net::Transport> loopback_transport(const Link& link = {});

qor_net::NetplayConfig host_config(int players, int delay);
qor_net::NetplayConfig joiner_config(uint16_t host_port, int delay);

struct PeerRun {
    bool started = false;
    qor_net::StartInfo start;
    uint32_t frames_played = 0;
    uint64_t digest = 0;
    std::string error;
};

// Runs every session on its own thread: the lobby until the start, then `frames` frames of scripted inputs
// (hashes of the digest submitted every 120th frame; from frame corrupt_at on, the players in corrupt_mask
// submit a wrong one).
std::vector<PeerRun> play_sessions(std::vector<qor_net::Netplay*> sessions, uint32_t frames,
                                   uint32_t corrupt_at = 0, unsigned corrupt_mask = 0);

// Speaks datagrams to a session as a peer would, without a session of its own.
class RawPeer {
public:
    RawPeer();
    uint16_t port() const;
    bool send(uint16_t to_port, const qor_net::NetMessage& message);
    bool sendBytes(uint16_t to_port, const std::vector<uint8_t>& bytes);
    bool sendTo(const qor_net::NetAddress& to, const qor_net::NetMessage& message);
    // The next decodable datagram of the given type within the wait; others are skipped. step runs between
    // polls (to drive a session on the same thread); from gets the sender.
    bool receive(qor_net::NetMessageType type, qor_net::NetMessage& out, int wait_ms = 3000,
                 const std::function<void()>& step = {}, qor_net::NetAddress* from = nullptr);

private:
    std::unique_ptr<qor_net::Transport> transport_;
};

} // namespace qor_net_test
