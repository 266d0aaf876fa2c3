#pragma once
// The IOP's six root counters (0-2 of 16 bits, 3-5 of 32) and the two internal ticks (6: the SPU2 every
// 768 cycles, 7: DEV9 and USB every millisecond), evaluated lazily: each knows the cycle its count is exact
// at, and the event test runs the update only when the earliest target or overflow is due.

#include "common/Types.h"

#include <cstddef>

struct IopCounter {
    u64 count;
    u64 target; // bit 36: the target was passed and cannot hit until an overflow
    u32 rate; // IOP cycles per count; kIopCounterHBlankRate counts horizontal blanks
    u32 interrupt; // the I_STAT bits it raises
    u64 startCycle;
    s32 deltaCycles; // counters 6 and 7: cycles to the next tick
    u32 mode;
    u8 repeat, toggle;
    u8 pad[6];
};
// The "iopCounters" section stores the records raw.
static_assert(offsetof(IopCounter, target) == 8 && offsetof(IopCounter, rate) == 16);
static_assert(offsetof(IopCounter, interrupt) == 20 && offsetof(IopCounter, startCycle) == 24);
static_assert(offsetof(IopCounter, deltaCycles) == 32 && offsetof(IopCounter, mode) == 36);
static_assert(offsetof(IopCounter, repeat) == 40 && offsetof(IopCounter, toggle) == 41);
static_assert(sizeof(IopCounter) == 48);

inline constexpr int kIopCounters = 8;
inline constexpr u32 kIopCounterHBlankRate = 8193;
inline constexpr u64 kIopCounterPassed = 0x1000000000;

extern IopCounter iopCounters[kIopCounters];
extern u64 iopCounterNextStart;
extern s32 iopCounterNextDelta;
extern bool iopHBlankActive, iopVBlankActive;

// What the ticks drive; null where the device is not here (its tick does nothing).
struct IopCounterNeighbours {
    u32 (*spu2_cycle)() = nullptr; // the cycle up to which the SPU2 has run
    void (*spu2_catch_up)() = nullptr;
    void (*dev9_periodic)(int) = nullptr;
    void (*usb_periodic)(s32 elapsed) = nullptr;
    void (*cdvd_field)() = nullptr;
};
extern IopCounterNeighbours iopCounterNeighbours;

// Resets the counters and hands the event test their next event.
void IopCountersInit();
void IopCountersUpdate();
void IopCounterScheduleNext(int i);
void IopCounterSync(int i);

void IopCounterWriteCount16(int i, u32 value);
void IopCounterWriteCount32(int i, u32 value);
void IopCounterWriteMode16(int i, u32 value);
void IopCounterWriteMode32(int i, u32 value);
void IopCounterWriteTarget16(int i, u32 value);
void IopCounterWriteTarget32(int i, u64 value);
u16 IopCounterReadCount16(int i);
u32 IopCounterReadCount32(int i);
void IopCounterModeRead(int i);

void IopCountersHBlankStart();
void IopCountersHBlankEnd();
void IopCountersVBlankStart();
void IopCountersVBlankEnd();

// The "iopCounters" block: the eight records, the next delta and start, the two blank flags.
inline constexpr size_t kIopCountersFreezeSize = sizeof(IopCounter) * kIopCounters + 4 + 8 + 1 + 1;
void IopCountersFreeze(u8* out);
// False, changing nothing, when the block is not the counters' size; runs the update after loading.
bool IopCountersDefrost(const u8* in, size_t size);
