/*
 * Converts EE cycles into timer ticks and predicts when the next interrupt falls. Both directions
 * use the same distances and carried fraction, so the event conditions in advance() and
 * cyclesUntilEvent() must change together. Timers without CUE are skipped by both.
 */
#include "runtime/hw/ee_timers.h"

uint64_t ee_timer_rate(uint32_t mode) {
    static constexpr uint64_t kRates[4] = {147'456'000, 9'216'000, 576'000, 15'734};
    return kRates[mode & kTimerModeClock];
}

namespace {

struct Distances {
    uint64_t c;
    uint64_t to_compare;
    uint64_t to_overflow;
};

Distances distances(const EeTimer& t) {
    const uint64_t c = t.count & 0xFFFF;
    uint64_t to_compare = (t.comp - c) & 0xFFFF;
    // A count already equal to COMP matches only after a full wrap of 0x10000 ticks.
    if (to_compare == 0) to_compare = 0x10000;
    return {c, to_compare, 0x10000 - c};
}

} // namespace

uint32_t EeTimers::advance(uint64_t cycles) {
    if (cycles == 0) return 0;
    const uint64_t q = cycles / kEeClockHz;
    const uint64_t r = cycles % kEeClockHz;
    uint32_t bits = 0;
    for (unsigned i = 0; i < timers.size(); ++i) {
        EeTimer& t = timers[i];
        if (!(t.mode & kTimerModeCue)) continue;
        const uint64_t rate = ee_timer_rate(t.mode);
        const uint64_t x = rate * r + t.fraction;
        // Whole seconds give exactly rate ticks each, so only the rest is divided. At 147456000
        // Hz, 5 cycles from fraction 0 give 2 ticks and leave 147456000; one more cycle completes
        // the third.
        const uint64_t ticks = rate * q + x / kEeClockHz;
        t.fraction = x % kEeClockHz;
        if (ticks == 0) continue;

        const auto [c, to_compare, to_overflow] = distances(t);
        bool compare = false;
        bool overflow = false;
        if (!(t.mode & kTimerModeZret)) {
            t.count = static_cast<uint32_t>((c + ticks) & 0xFFFF);
            compare = ticks >= to_compare;
            overflow = ticks >= to_overflow;
        } else {
            // With ZRET the count restarts at COMP, so it overflows only if 0x10000 comes no later
            // than the match.
            overflow = ticks >= to_overflow && to_compare >= to_overflow;
            if (ticks < to_compare) {
                t.count = static_cast<uint32_t>((c + ticks) & 0xFFFF);
            } else {
                compare = true;
                const uint64_t comp = t.comp & 0xFFFF;
                const uint64_t past = ticks - to_compare;
                // From count 90 with COMP 100, 25 ticks end at 15, and 215 ticks end at 205 % 100
                // = 5. COMP 0 means a period of 0x10000 and must not reach the modulo.
                t.count = static_cast<uint32_t>(comp != 0 ? past % comp : past & 0xFFFF);
            }
        }
        if (compare && (t.mode & kTimerModeCmpe) && !(t.mode & kTimerModeEquf)) {
            t.mode |= kTimerModeEquf;
            bits |= 1u << i;
        }
        if (overflow && (t.mode & kTimerModeOvfe) && !(t.mode & kTimerModeOvff)) {
            t.mode |= kTimerModeOvff;
            bits |= 1u << i;
        }
    }
    return bits;
}

uint64_t EeTimers::cyclesUntilEvent() const {
    uint64_t best = kNoTimerEvent;
    for (const EeTimer& t : timers) {
        if (!(t.mode & kTimerModeCue)) continue;
        const auto [c, to_compare, to_overflow] = distances(t);
        const bool compare_possible = (t.mode & (kTimerModeCmpe | kTimerModeEquf)) == kTimerModeCmpe;
        const bool overflow_possible = (t.mode & kTimerModeOvfe) && !(t.mode & kTimerModeOvff) &&
                                       (!(t.mode & kTimerModeZret) || to_overflow <= to_compare);
        uint64_t ticks;
        if (overflow_possible && (!compare_possible || to_overflow < to_compare))
            ticks = to_overflow;
        else if (compare_possible)
            ticks = to_compare;
        else
            continue;
        const uint64_t rate = ee_timer_rate(t.mode);
        const uint64_t need = ticks * kEeClockHz - t.fraction;
        // Rounded up so the tick is complete when the countdown ends: 3 ticks at 147456000 Hz need
        // 6 cycles.
        uint64_t cycles = (need + rate - 1) / rate;
        if (cycles < 1) cycles = 1;
        if (cycles < best) best = cycles;
    }
    return best;
}
