#pragma once
// A mutex for sections of well under a microsecond that two busy threads share: a waiter tries again for a
// moment before it sleeps, because a sleep and its wake-up cost the waiter far more than the section.

#include <atomic>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace Threading {

// One pause of a spinning thread: from a few nanoseconds to a few dozen, by processor.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_pause();
#endif
}

class BriefMutex {
public:
    void lock() {
        if (acquire()) return;
        for (int i = 0; i < kTries; ++i) {
            SpinPause();
            // Looked at before it is tried: a waiter that only reads leaves the holder its cache line, which
            // the holder needs back to let go.
            if (state.load(std::memory_order_relaxed) == kFree && acquire()) return;
        }
        // Marked as waited for, so that the unlock wakes a sleeper; no one sleeps on a lock nobody waits for.
        while (state.exchange(kWaited, std::memory_order_acquire) != kFree) state.wait(kWaited, std::memory_order_relaxed);
    }
    bool try_lock() { return acquire(); }
    void unlock() {
        if (state.exchange(kFree, std::memory_order_release) == kWaited) state.notify_one();
    }

private:
    bool acquire() {
        int expected = kFree;
        return state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    // One pause each: from a few hundred nanoseconds to a few microseconds, by processor.
    static constexpr int kTries = 100;
    static constexpr int kFree = 0, kHeld = 1, kWaited = 2;
    std::atomic<int> state{kFree};
};

} // namespace Threading
