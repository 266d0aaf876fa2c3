#pragma once

#include "common/Types.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace Threading {

struct SemaphoreImpl;

// A counting semaphore that starts at 0.
class Semaphore {
public:
    Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore();

    void Post();
    void Wait();
    // Takes a count without sleeping; false when there is none.
    bool TryWait();

private:
    std::unique_ptr<SemaphoreImpl> m_impl;
};

// How long one side of a hand-over spins before it sleeps: twice the recent waits that ended within the
// longest spin, and half as long again after each wait that outlasted it, so a wait that usually ends in
// a sleep soon spins little and leaves the core to others.
class SpinBudget {
public:
    static constexpr u32 kLeastNanoseconds = 1000;
    // longest: the most it spins (0: never); by default the work semaphore's budget.
    SpinBudget();
    explicit SpinBudget(u32 longest);
    u32 Nanoseconds() const { return m_ns; }
    // A wait of this many nanoseconds (spun and slept) ended.
    void Record(u64 waited_ns);

private:
    u32 m_longest;
    u32 m_ns;
};

// Whether a worker's wait may stay awake past its own spin budget while its producer asks for it: up to
// a limit from the start of the wait, and not after a step that took far longer than a step spins (the
// thread lost its core, so the machine has more threads that want to run than cores).
class SpinExtension {
public:
    // Ticks: the longest extended wait and the step length that counts as a lost core.
    SpinExtension(u64 start, u64 longest, u64 descheduled)
        : m_start(start), m_last(start), m_longest(longest), m_descheduled(descheduled), m_allowed(longest != 0) {}
    // A spin step ended at `now`.
    void Step(u64 now) {
        if (now - m_last > m_descheduled || now - m_start > m_longest) m_allowed = false;
        m_last = now;
    }
    bool Allowed() const { return m_allowed; }

private:
    u64 m_start, m_last, m_longest, m_descheduled;
    bool m_allowed;
};

// Hands work from producers to one worker through a lock-free state word: the worker spins briefly
// before it sleeps, and a producer can wait until the worker is idle.
class WorkSemaphore {
public:
    static constexpr s32 STATE_SLEEPING = -1;
    static constexpr s32 STATE_SPINNING = -2;
    static constexpr s32 STATE_DEAD = static_cast<s32>(0x80000000u);
    static constexpr s32 STATE_FLAG_WAITING_IDLE = 0x40000000;
    static constexpr s32 STATE_PENDING_MASK = 0x3FFFFFFF;

    void NotifyOfWork() {
        if (m_state.fetch_add(2) == STATE_SLEEPING) m_work_sema.Post();
    }

    bool CheckForWork();
    void WaitForWork();
    void WaitForWorkWithSpin();
    // The same, but past this worker's own budget the wait stays awake, giving its core up to any other
    // thread at each step, for as long as keep_spinning() holds (its producer says more work is near)
    // and within a SpinExtension: a hand-over that comes then costs no wake-up.
    void WaitForWorkWithSpin(const std::function<bool()>& keep_spinning);
    bool WaitUntilIdle();
    bool WaitUntilIdleWithSpin();
    void MarkDead();
    void Reset();

    s32 GetState() const { return m_state.load(); }

private:
    static bool IsPending(s32 state) { return (state & STATE_PENDING_MASK) != 0; }

    std::atomic<s32> m_state{0};
    Semaphore m_work_sema;
    Semaphore m_idle_sema;
    // One producer at a time waits for the idle state; the worker posts the idle semaphore once.
    std::mutex m_idle_waiter_lock;
    // The worker's, and the idle waiter's (under the lock).
    SpinBudget m_work_spin;
    SpinBudget m_idle_spin;
};

struct ThreadImpl;

// A thread that is started once and must be joined before it is destroyed.
class Thread {
public:
    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    void SetStackSize(u32 size) { m_stack_size = size; }
    bool Start(std::function<void()> func);
    void Join();
    bool Joinable() const { return m_impl != nullptr; }

private:
    std::unique_ptr<ThreadImpl> m_impl;
    u32 m_stack_size = 0;
};

// Refers to a thread for CPU time and affinity.
class ThreadHandle {
public:
    ThreadHandle();
    ThreadHandle(const ThreadHandle& other);
    ThreadHandle(ThreadHandle&& other) noexcept;
    ThreadHandle& operator=(const ThreadHandle& other);
    ThreadHandle& operator=(ThreadHandle&& other) noexcept;
    ~ThreadHandle();

    static ThreadHandle GetForCallingThread();

    explicit operator bool() const { return m_valid; }
    // Nanoseconds of processor time the thread has used; 0 without a thread.
    u64 GetCPUTime() const;
    bool SetAffinity(u64 processor_mask) const;

private:
    unsigned long m_native = 0;
    bool m_valid = false;
};

void SetCurrentThreadName(const char* name);
// Runs the calling thread only where no other thread wants the processor, so that a background worker
// placed on a busy thread's processor never takes time from it; false where the system refuses.
bool SetCurrentThreadBackground();
// Never lets the calling thread preempt a running one when it is woken, at its ordinary share of the
// processor: a thread that wakes it keeps its core; false where the system refuses.
bool SetCurrentThreadNoWakePreemption();

// Runnable threads on the whole machine now, the caller among them; 0 where the system does not say.
u32 RunnableThreads();

// Whether a look that found `runnable` threads runnable on `processors` leaves a processor spare, given what
// the last look said. None is spare once `processors - margin` are runnable, and one is again only below
// `processors - margin - hysteresis`, so that a count moving by a thread between looks at the threshold does
// not turn a waiter's spins on and off at every look. Neither bound is below 2, so a caller that is the only
// runnable thread has one, but on a single processor none ever is; a system that does not say (0) always has one.
struct SpareRule {
    u32 margin;
    u32 hysteresis;
};
bool SpareAfterLook(bool was_spare, u32 runnable, u32 processors, SpareRule rule);

// Whether the machine has a processor that no runnable thread wants, looked at again at most every 10 ms.
// A waiter should spin only then: where more threads are runnable than there are processors, its spin takes
// a processor from a thread that has work, perhaps the very one it waits for, and a thread that spins
// through its share is the first one the scheduler takes off when a sleeper wakes.
class SpareProcessorWatch {
public:
    // Measured on 15 processors while the socket download ran: spins stopped a thread before the plain
    // threshold cost 13-17% (medians) at 12-14 runnable threads, and resuming only 2-3 below it kept them off
    // through stretches where they paid; between looks the count moves by one in 44% of them, by two or more
    // in 25%.
    static constexpr SpareRule kRule{0, 1};
    bool Spare();

private:
    std::chrono::steady_clock::time_point next{};
    bool spare = true;
};

// Busy-waits about 500 ns; returns the nanoseconds spun.
u32 ShortSpin();
// Measures the cost of one group of 8 pause instructions, in nanoseconds.
u32 CalibrateMultiPause();
// The spin budget of the work semaphore's waits, in nanoseconds.
u32 GetSpinBudgetNanoseconds();

} // namespace Threading
