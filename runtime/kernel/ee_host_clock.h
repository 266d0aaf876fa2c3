// The host clock the scheduler paces guest time against; tests put a manual clock in its place.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class EeHostClock {
public:
    virtual ~EeHostClock() = default;
    virtual uint64_t nowNs() = 0;
    // Waits on cv (lock held) until the clock reaches deadlineNs or wake() is true; returns true when
    // wake() ended the wait.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t deadlineNs, const std::function<bool()>& wake) = 0;
};

// The steady clock, waiting in whole milliseconds as the scheduler's pacing asks.
EeHostClock& steady_host_clock();
