/*
 * Reads the steady clock in nanoseconds and waits on a condition variable until a deadline or a
 * wake condition, through one shared instance.
 */
#include "runtime/kernel/ee_host_clock.h"

#include <algorithm>
#include <chrono>

namespace {

class SteadyHostClock final : public EeHostClock {
public:
    uint64_t nowNs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }

    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineNs,
                   const std::function<bool()>& wake) override {
        constexpr uint64_t kMaxWaitMs = 86'400'000;
        for (;;) {
            if (wake()) return true;
            const uint64_t now = nowNs();
            if (now >= deadlineNs) return false;
            // Rounded up, so 1.2 ms left waits 2 ms; rounding down would turn the last fraction
            // into zero-length waits. The loop rechecks after each wait, which covers spurious
            // wakeups and the cap.
            const uint64_t ms = std::min<uint64_t>((deadlineNs - now + 999'999) / 1'000'000, kMaxWaitMs);
            cv.wait_for(lock, std::chrono::milliseconds(ms));
        }
    }
};

} // namespace

EeHostClock& steady_host_clock() {
    static SteadyHostClock clock;
    return clock;
}
