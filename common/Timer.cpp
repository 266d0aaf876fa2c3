/*
 * Turns raw counter ticks into elapsed time and back. A Timer keeps only its starting tick; each
 * reading subtracts that from the current counter value and divides by the shared
 * ticks-per-nanosecond scale, which is computed on first use. The tick functions at the end bypass
 * the scale and expose the counter directly.
 */
#include "common/Timer.h"

#include "common/TimerPlatform.h"

#include <atomic>

// Ticks per nanosecond; every thread that computes it computes the same value.
static std::atomic<double> s_counter_scale{0.0};

static double CounterScale() {
    double scale = s_counter_scale.load(std::memory_order_relaxed);
    // Zero means not computed yet. Relaxed order is enough because no other data is published with
    // the value.
    if (scale == 0.0) {
        scale = static_cast<double>(TimerPlatform::CounterFrequency()) / 1e9;
        s_counter_scale.store(scale, std::memory_order_relaxed);
    }
    return scale;
}

Timer::Timer() {
    Reset();
}

Timer::Value Timer::GetCurrentValue() {
    // Called for its side effect: the first computation of the scale happens before the counter is
    // read, not inside the measured interval.
    CounterScale();
    return TimerPlatform::CounterValue();
}

double Timer::TicksToSeconds(Value ticks) {
    return static_cast<double>(ticks) / CounterScale() / 1e9;
}

Timer::Value Timer::SecondsToTicks(double seconds) {
    // The cast drops any fraction of a tick.
    return static_cast<Value>(seconds * 1e9 * CounterScale());
}

Timer::Value Timer::NanosecondsToTicks(double ns) {
    return static_cast<Value>(ns * CounterScale());
}

void Timer::Reset() {
    m_start = GetCurrentValue();
}

double Timer::GetTimeSeconds() const {
    return static_cast<double>(GetCurrentValue() - m_start) / CounterScale() / 1e9;
}

double Timer::GetTimeMilliseconds() const {
    return static_cast<double>(GetCurrentValue() - m_start) / CounterScale() / 1e6;
}

double Timer::GetTimeNanoseconds() const {
    return static_cast<double>(GetCurrentValue() - m_start) / CounterScale();
}

double Timer::GetTimeSecondsAndReset() {
    // One reading serves as both the end of this interval and the start of the next, so no ticks
    // are lost between them.
    const Value now = GetCurrentValue();
    const double result = static_cast<double>(now - m_start) / CounterScale() / 1e9;
    m_start = now;
    return result;
}

double Timer::GetTimeMillisecondsAndReset() {
    const Value now = GetCurrentValue();
    const double result = static_cast<double>(now - m_start) / CounterScale() / 1e6;
    m_start = now;
    return result;
}

bool Timer::ResetIfSecondsPassed(double seconds) {
    const Value now = GetCurrentValue();
    // On false the start stays put, so time keeps accumulating across calls until the interval is
    // reached.
    if (static_cast<double>(now - m_start) / CounterScale() / 1e9 < seconds) return false;
    m_start = now;
    return true;
}

static const u64 s_tick_frequency = TimerPlatform::CounterFrequency();

u64 GetTickFrequency() {
    return s_tick_frequency;
}

u64 GetCurrentTicks() {
    return TimerPlatform::CounterValue();
}
