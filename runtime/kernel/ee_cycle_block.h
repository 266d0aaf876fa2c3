// The scheduler's time block at the start of PS2Runtime: the game module reads it through the runtime
// pointer, so every offset is fixed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct EeCycleBlock {
    uint64_t cycles;         // EE cycles since reset
    uint64_t deadline;       // cycle at which the next checkpoint is due
    uint64_t iopPending;     // EE cycles accumulated for the IOP, not yet run
    uint64_t iopBatch;       // IOP batch length in EE cycles
    uint64_t dispatches;     // guest functions dispatched
    uint64_t fastDispatches; // dispatches that needed no checkpoint
    uint32_t timerPending;   // EE timer interrupts pending, bit i = timer i
    uint32_t timerReported;  // bits of the last timer update, not yet moved to timerPending
    uint64_t timerCycles;    // EE cycles seen by the timers
    uint64_t timerCountdown; // cycles until the next timer update (all ones: none)
    uint8_t attention;       // an event, a stop or a switch is pending
    uint8_t switchPending;   // result of the last checkpoint
};
static_assert(offsetof(EeCycleBlock, cycles) == 0);
static_assert(offsetof(EeCycleBlock, deadline) == 8);
static_assert(offsetof(EeCycleBlock, iopPending) == 16);
static_assert(offsetof(EeCycleBlock, iopBatch) == 24);
static_assert(offsetof(EeCycleBlock, dispatches) == 32);
static_assert(offsetof(EeCycleBlock, fastDispatches) == 40);
static_assert(offsetof(EeCycleBlock, timerPending) == 48);
static_assert(offsetof(EeCycleBlock, timerReported) == 52);
static_assert(offsetof(EeCycleBlock, timerCycles) == 56);
static_assert(offsetof(EeCycleBlock, timerCountdown) == 64);
static_assert(offsetof(EeCycleBlock, attention) == 72);
static_assert(offsetof(EeCycleBlock, switchPending) == 73);

// The attention byte is also set from other threads (stop, snapshot requests).
inline void ee_set_attention(EeCycleBlock& b, bool on) {
    std::atomic_ref<uint8_t>(b.attention).store(on ? 1 : 0, std::memory_order_relaxed);
}
inline bool ee_attention(EeCycleBlock& b) {
    return std::atomic_ref<uint8_t>(b.attention).load(std::memory_order_relaxed) != 0;
}
