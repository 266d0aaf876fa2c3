/*
 * Worsens the sending side of another transport. send draws loss and delay and queues a datagram
 * with its due time; flush passes on those that are due. No thread does this in the background, so
 * held datagrams move only during a send or receive call, and receive wakes early for them. The
 * queue and the random state have no lock, so calls must not overlap.
 */
#include "net/transport/sim_transport.h"

#include <algorithm>
#include <chrono>

namespace qor_net {
namespace {

uint64_t steady_now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

SimTransport::SimTransport(std::unique_ptr<Transport> inner, int latency_ms, int jitter_ms, double loss,
                           uint64_t seed, std::function<uint64_t()> now_ns)
    : inner_(std::move(inner)),
      latency_ms_(std::max(latency_ms, 0)),
      jitter_ms_(std::max(jitter_ms, 0)),
      loss_(loss < 0.0 ? 0.0 : (loss > 1.0 ? 1.0 : loss)),
      rng_(seed),
      now_ns_(now_ns ? std::move(now_ns) : std::function<uint64_t()>(steady_now_ns)) {}

bool SimTransport::send(const NetAddress& to, const uint8_t* data, int length) {
    // The top 53 random bits scaled to [0, 1), as many as a double holds exactly.
    const double u = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
    // As u stays below 1, a loss of 1 drops everything and a loss of 0 nothing. A NaN loss passes
    // the constructor's clamp, and this form of the test then drops nothing.
    if (!(loss_ > u) && length >= 0) {
        uint64_t delay_ms = static_cast<uint64_t>(latency_ms_);
        // Latency 50 with jitter 20 gives 50 to 70 ms, so a later datagram can overtake an earlier
        // one.
        if (jitter_ms_ > 0) delay_ms += std::uniform_int_distribution<uint64_t>(0, uint64_t(jitter_ms_))(rng_);
        queue_.push_back(Held{now_ns_() + delay_ms * 1'000'000, to, std::vector<uint8_t>(data, data + length)});
    }
    // With no delay the new datagram goes out in this very call. The result speaks for what was
    // flushed now, so a held or dropped datagram does not make it false.
    return flush();
}

bool SimTransport::flush() {
    const uint64_t now = now_ns_();
    bool ok = true;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (now >= it->due_ns) {
            // The send stands before "&& ok" so that one failure does not keep the rest from being
            // sent. A failed datagram is erased too, not retried.
            ok = inner_->send(it->to, it->bytes.data(), static_cast<int>(it->bytes.size())) && ok;
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    return ok;
}

bool SimTransport::receive(NetAddress& from, std::vector<uint8_t>& out, int wait_ms) {
    const uint64_t deadline = now_ns_() + static_cast<uint64_t>(std::max(wait_ms, 0)) * 1'000'000;
    for (;;) {
        flush();
        uint64_t target = deadline;
        // Sleeps no longer than until the next held datagram is due.
        for (const Held& h : queue_) target = std::min(target, h.due_ns);
        const uint64_t now = now_ns_();
        // Rounds up, so 1.2 ms waits 2 ms; rounding down would spin with zero waits during the
        // last millisecond.
        const int inner_wait = target <= now ? 0 : static_cast<int>((target - now + 999'999) / 1'000'000);
        if (inner_->receive(from, out, inner_wait)) return true;
        // Tested after the receive, so a wait of 0 still looks once.
        if (now_ns_() >= deadline) return false;
    }
}

std::unique_ptr<Transport> make_sim_transport(std::unique_ptr<Transport> inner, int latency_ms, int jitter_ms,
                                              double loss, uint64_t seed) {
    if (!inner) return nullptr;
    return std::make_unique<SimTransport>(std::move(inner), latency_ms, jitter_ms, loss, seed);
}

} // namespace qor_net
