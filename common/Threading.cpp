#include "common/Threading.h"

#include "common/Console.h"
#include "common/StringUtil.h"
#include "common/Timer.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#define QOR_PAUSE() _mm_pause()
#else
#define QOR_PAUSE() ((void)0)
#endif

namespace Threading {

namespace {

std::atomic<u32> s_pause_group_ns{0};

u32 ReadSpinBudget() {
    if (const char* env = std::getenv("WAIT_SPIN_MICROSECONDS")) {
        if (const std::optional<s32> us = StringUtil::ParseInt32(env); us.has_value() && *us >= 0)
            return static_cast<u32>(*us) * 1000u;
    }
    return 50000;
}

const u32 s_spin_budget_ns = ReadSpinBudget();
// A step of a spin (about 500 ns) that took this long means the thread lost its core meanwhile.
constexpr u64 kDescheduledNanoseconds = 20000;

inline void MultiPause() {
    for (int i = 0; i < 8; i++)
        QOR_PAUSE();
}

} // namespace

u32 GetSpinBudgetNanoseconds() {
    return s_spin_budget_ns;
}

namespace {
u64 NanosecondsSince(u64 start_ticks) {
    const u64 ticks = GetCurrentTicks() - start_ticks;
    const u64 frequency = GetTickFrequency();
    return ticks / frequency * 1'000'000'000ull + ticks % frequency * 1'000'000'000ull / frequency;
}
} // namespace

SpinBudget::SpinBudget() : SpinBudget(s_spin_budget_ns) {}

SpinBudget::SpinBudget(u32 longest) : m_longest(longest), m_ns(longest) {}

void SpinBudget::Record(u64 waited_ns) {
    if (m_longest == 0) return;
    if (waited_ns >= m_longest) {
        m_ns = std::max(m_ns / 2, std::min(kLeastNanoseconds, m_longest));
        return;
    }
    const s64 target = static_cast<s64>(std::min<u64>(m_longest, 2 * waited_ns + kLeastNanoseconds));
    m_ns = static_cast<u32>(static_cast<s64>(m_ns) + (target - static_cast<s64>(m_ns)) / 4);
}

u32 CalibrateMultiPause() {
    const u64 frequency = GetTickFrequency();
    const u64 warm_up_end = GetCurrentTicks() + frequency / 100;
    while (GetCurrentTicks() < warm_up_end)
        MultiPause();
    u32 best = 0xFFFFFFFFu;
    for (int run = 0; run < 5; run++) {
        const u64 start = GetCurrentTicks();
        for (int i = 0; i < 64; i++)
            MultiPause();
        const u64 elapsed = GetCurrentTicks() - start;
        const u32 ns = static_cast<u32>((elapsed * 1'000'000'000ull) / frequency / 64) + 1;
        best = std::min(best, ns);
    }
    LogDev("MultiPause time: %uns", best);
    return best;
}

bool SpareAfterLook(bool was_spare, u32 runnable, u32 processors, SpareRule rule) {
    if (runnable == 0) return true;
    // A caller that is the only runnable thread has a processor to spare beside its own, where there is one.
    const u32 floor = std::min(2u, processors);
    const u32 stop = std::max(floor, processors - std::min(processors, rule.margin));
    const u32 resume = std::max(floor, stop - std::min(stop, rule.hysteresis));
    return runnable < (was_spare ? stop : resume);
}

bool SpareProcessorWatch::Spare() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
        next = now + std::chrono::milliseconds(10);
        static const u32 processors = std::max(1u, std::thread::hardware_concurrency());
        spare = SpareAfterLook(spare, RunnableThreads(), processors, kRule);
    }
    return spare;
}

u32 ShortSpin() {
    u32 group = s_pause_group_ns.load(std::memory_order_relaxed);
    if (group == 0) {
        group = CalibrateMultiPause();
        s_pause_group_ns.store(group, std::memory_order_relaxed);
    }
    u32 spun = 0;
    while (spun < 500) {
        MultiPause();
        spun += group;
    }
    return spun;
}

bool WorkSemaphore::CheckForWork() {
    s32 value = m_state.load();
    for (;;) {
        if (IsPending(value)) {
            if (m_state.compare_exchange_weak(value, value & STATE_FLAG_WAITING_IDLE)) return true;
        } else if (m_state.compare_exchange_weak(value, 0)) {
            if (value & STATE_FLAG_WAITING_IDLE) m_idle_sema.Post();
            return false;
        }
    }
}

void WorkSemaphore::WaitForWork() {
    s32 value = m_state.load();
    for (;;) {
        if (IsPending(value)) {
            if (m_state.compare_exchange_weak(value, value & STATE_FLAG_WAITING_IDLE)) return;
        } else if (m_state.compare_exchange_weak(value, STATE_SLEEPING)) {
            if (value & STATE_FLAG_WAITING_IDLE) m_idle_sema.Post();
            m_work_sema.Wait();
            m_state.fetch_and(STATE_FLAG_WAITING_IDLE);
            return;
        }
    }
}

void WorkSemaphore::WaitForWorkWithSpin() {
    WaitForWorkWithSpin(std::function<bool()>());
}

void WorkSemaphore::WaitForWorkWithSpin(const std::function<bool()>& keep_spinning) {
    s32 value = m_state.load();
    for (;;) {
        if (value < 0) break;
        if (IsPending(value)) {
            m_state.fetch_and(STATE_FLAG_WAITING_IDLE);
            return;
        }
        if (m_state.compare_exchange_weak(value, STATE_SPINNING)) {
            if (value & STATE_FLAG_WAITING_IDLE) m_idle_sema.Post();
            break;
        }
    }
    const u64 start = GetCurrentTicks();
    const u32 budget = m_work_spin.Nanoseconds();
    // Past its own budget the wait goes on awake while the producer asks for it, up to four times the
    // configured budget, and never once the thread was put off its core: on a busy machine a waiting
    // thread would hold a core that a thread with work is waiting for.
    const u64 frequency = GetTickFrequency();
    SpinExtension extension(start, keep_spinning ? frequency * (4ull * s_spin_budget_ns) / 1'000'000'000ull : 0,
                            frequency * kDescheduledNanoseconds / 1'000'000'000ull);
    u32 spun = 0;
    bool extended = false;
    while (m_state.load() < 0 && (spun < budget || (extension.Allowed() && keep_spinning()))) {
        extended = spun >= budget;
        // Past the budget each step gives the core up to any other thread that wants it: the wait stays
        // awake where cores are free and costs next to nothing where they are not.
        if (extended)
            std::this_thread::yield();
        else
            spun += ShortSpin();
        extension.Step(GetCurrentTicks());
    }
    value = STATE_SPINNING;
    bool slept = false;
    if (m_state.load() < 0 && m_state.compare_exchange_strong(value, STATE_SLEEPING)) {
        m_work_sema.Wait();
        slept = true;
    }
    m_state.fetch_and(STATE_FLAG_WAITING_IDLE);
    // Work that came during the extension says nothing about how long this worker's own spin should be.
    if (slept || !extended) m_work_spin.Record(NanosecondsSince(start));
}

bool WorkSemaphore::WaitUntilIdle() {
    std::unique_lock lock(m_idle_waiter_lock);
    s32 value = m_state.load();
    for (;;) {
        if (value < 0) return value == STATE_SLEEPING || value == STATE_SPINNING;
        if (m_state.compare_exchange_weak(value, value | STATE_FLAG_WAITING_IDLE)) break;
    }
    m_idle_sema.Wait();
    return m_state.load() >= STATE_SPINNING;
}

bool WorkSemaphore::WaitUntilIdleWithSpin() {
    std::unique_lock lock(m_idle_waiter_lock);
    s32 value = m_state.load();
    if (value < 0) return value == STATE_SLEEPING || value == STATE_SPINNING;
    const u64 start = GetCurrentTicks();
    const u32 budget = m_idle_spin.Nanoseconds();
    u32 spun = 0;
    while (value >= 0) {
        if (spun >= budget) {
            if (m_state.compare_exchange_weak(value, value | STATE_FLAG_WAITING_IDLE)) {
                m_idle_sema.Wait();
                m_idle_spin.Record(NanosecondsSince(start));
                return m_state.load() >= STATE_SPINNING;
            }
            continue;
        }
        spun += ShortSpin();
        value = m_state.load();
    }
    m_idle_spin.Record(NanosecondsSince(start));
    return value == STATE_SLEEPING || value == STATE_SPINNING;
}

void WorkSemaphore::MarkDead() {
    const s32 old = m_state.exchange(STATE_DEAD);
    if (old >= 0 && (old & STATE_FLAG_WAITING_IDLE)) m_idle_sema.Post();
}

void WorkSemaphore::Reset() {
    m_state.exchange(0);
}

} // namespace Threading
