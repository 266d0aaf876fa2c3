// The four EE timers at high level: counts advance from the EE cycles the scheduler reports, with the
// remainder of every division kept so that no tick is lost or gained over any split of the cycles.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint64_t kEeClockHz = 294'912'000;
inline constexpr uint64_t kNoTimerEvent = ~uint64_t{0};

// MODE bits that have behaviour.
inline constexpr uint32_t kTimerModeClock = 0x3;
inline constexpr uint32_t kTimerModeZret = 1u << 6;
inline constexpr uint32_t kTimerModeCue = 1u << 7;
inline constexpr uint32_t kTimerModeCmpe = 1u << 8;
inline constexpr uint32_t kTimerModeOvfe = 1u << 9;
inline constexpr uint32_t kTimerModeEquf = 1u << 10;
inline constexpr uint32_t kTimerModeOvff = 1u << 11;

struct EeTimer {
    uint32_t count = 0;
    uint32_t mode = 0;
    uint32_t comp = 0;
    uint32_t hold = 0;
    uint64_t fraction = 0; // (rate x cycles) mod the EE clock, carried between advances
};

// The timing fields the EE timers share with the scheduler; they live at the start of the runtime.
struct TimingRecord {
    uint32_t* pending_bits;
    uint64_t* cycles_to_apply;
    uint64_t* countdown;
};

// Timer clock for a MODE's clock select: bus clock / 1, / 16, / 256, and the horizontal blank.
uint64_t ee_timer_rate(uint32_t mode);

class EeTimers {
public:
    // Applies n EE cycles to every counting timer; returns bit i for each timer i that raised an interrupt.
    uint32_t advance(uint64_t cycles);
    // EE cycles until the next compare or overflow interrupt of any timer (kNoTimerEvent when none).
    uint64_t cyclesUntilEvent() const;
    void reset() { timers = {}; }

    std::array<EeTimer, 4> timers{};
};
