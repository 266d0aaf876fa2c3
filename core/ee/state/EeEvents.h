#pragma once
// The EE event scheduler: 32 slots, each with a start cycle and a delay, and the event test that runs the
// due ones, takes interrupts, runs the IOP and the counters, and chooses when the next test is due.

#include "common/Types.h"

enum EeEventSlot : int {
    EeEventVif0 = 0, EeEventVif1 = 1, EeEventGif = 2, EeEventIpuFrom = 3, EeEventIpuTo = 4,
    EeEventSif0 = 5, EeEventSif1 = 6, EeEventSif2 = 7, EeEventSprFrom = 8, EeEventSprTo = 9,
    EeEventVif1Mfifo = 10, EeEventGifMfifo = 11, EeEventVif0VuFinish = 17, EeEventVif1VuFinish = 18,
    EeEventIpuCommand = 19, EeEventVu1ThreadBusy = 20,
};
inline constexpr int kEeEventSlots = 32;
// The longest gap between two event tests.
inline constexpr int kEeMaxEventGap = 3072;
inline constexpr u32 kEeCyclesPerSecond = 294'912'000;

// What the event test needs of its neighbours. Units that exist fill their entries in when they reset;
// a null entry is a neighbour that is not there (it has no events, no interrupts and no time).
struct EeEventNeighbours {
    void (*slot_handler[kEeEventSlots])() = {};
    // INTC (0x400) and DMAC (0x800) interrupt causes pending now.
    u32 (*intc_pending_cause)() = nullptr;
    u32 (*dmac_pending_cause)() = nullptr;
    // D_CTRL bit 0 set and D_ENABLER bit 16 clear.
    bool (*dma_events_enabled)() = nullptr;
    // The IOP: runs for a balance of EE cycles and returns the new balance; its own event test; EE cycles
    // until its next event.
    s32 (*iop_execute)(s32 balance) = nullptr;
    void (*iop_test_events)() = nullptr;
    s32 (*iop_cycles_to_next_event)() = nullptr;
    // The counters: their next event's start and delay, read where the counters keep them (every test reads
    // them, twice), and their update.
    const u64* counters_next_start = nullptr;
    const s32* counters_next_delta = nullptr;
    void (*counters_update)() = nullptr;
    void (*perf_counters_update)() = nullptr;
    // VU0 and VU1 catch up with the EE.
    void (*vu_execute)() = nullptr;
};
extern EeEventNeighbours eeEventNeighbours;

// Options of the scheduler.
struct EeEventOptions {
    bool instant_dma = false; // run pending events without waiting for their delays
    bool ee_timing_hack = false; // a delay of 8 for every slot below 17
};
extern EeEventOptions eeEventOptions;

// The EE-to-IOP balance the event test keeps, shared with the IOP.
extern s32 eeIopCycleBalance;
extern u64 eeIopLastCycle;

void EeScheduleEvent(int slot, int delay);
u32 EeSetEventMaskBit(int slot, bool set);
void EeClearEvent(int slot);
int EeEventCyclesLeft(int slot);
void EeSetNextEvent(u64 start, int delay);
void EeSetNextEventDelta(int delay);
bool EeTestCycle(u64 start, int delay);
void EeForceEventTest();
void EeTestIntcInterrupt();
void EeTestDmacInterrupt();
void EeCpuEventTest();
bool EeInEventTest();

// Clears the slots, the balance and the test's flags.
void EeEventsReset();
