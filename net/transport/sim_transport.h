#pragma once
// A transport over another one that makes the link worse: outgoing datagrams are dropped or held back.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>

#include "net/transport/transport.h"

namespace qor_net {

class SimTransport final : public Transport {
public:
    // now_ns: the monotonic clock in nanoseconds (the steady clock when empty; tests give their own).
    SimTransport(std::unique_ptr<Transport> inner, int latency_ms, int jitter_ms, double loss, uint64_t seed,
                 std::function<uint64_t()> now_ns = {});
    // Held-back datagrams are dropped unsent.
    ~SimTransport() override = default;

    bool send(const NetAddress& to, const uint8_t* data, int length) override;
    bool receive(NetAddress& from, std::vector<uint8_t>& out, int wait_ms) override;
    uint16_t localPort() override { return inner_->localPort(); }

    size_t heldBack() const { return queue_.size(); }

private:
    struct Held {
        uint64_t due_ns;
        NetAddress to;
        std::vector<uint8_t> bytes;
    };
    bool flush();

    std::unique_ptr<Transport> inner_;
    int latency_ms_;
    int jitter_ms_;
    double loss_;
    std::mt19937_64 rng_;
    std::deque<Held> queue_;
    std::function<uint64_t()> now_ns_;
};

// None when inner is none; latency and jitter below 0 become 0, loss is clamped to 0..1.
std::unique_ptr<Transport> make_sim_transport(std::unique_ptr<Transport> inner, int latency_ms, int jitter_ms,
                                              double loss, uint64_t seed);

} // namespace qor_net
