#pragma once
// A mutex for sections of well under a microsecond that two busy threads share: a waiter tries again for a
// moment before it sleeps, because a sleep and its wake-up cost the waiter far more than the section.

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
        for (int i = 0; i < kTries; ++i) {
            if (mutex.try_lock()) return;
            SpinPause();
        }
        mutex.lock();
    }
    bool try_lock() { return mutex.try_lock(); }
    void unlock() { mutex.unlock(); }

private:
    // One pause each: from a few hundred nanoseconds to a few microseconds, by processor.
    static constexpr int kTries = 100;
    std::mutex mutex;
};

} // namespace Threading
