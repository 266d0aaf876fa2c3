/*
 * Keeps the EE's pending events and decides when they run. EeScheduleEvent records a slot's start
 * cycle and delay in cpuRegs and brings nextEventCycle forward; EeCpuEventTest takes interrupts,
 * lets the IOP and the counters catch up, runs the handlers of due slots and settles the time of
 * the next test. That time is first put at the longest gap, and the later steps move it nearer.
 * Two flags tell functions called back from a handler that a test or a pass is under way.
 */
#include "core/ee/state/EeEvents.h"

#include "core/ee/state/R5900.h"

EeEventNeighbours eeEventNeighbours;
EeEventOptions eeEventOptions;
s32 eeIopCycleBalance = 0;
u64 eeIopLastCycle = 0;

namespace {
// Slots 0-16 are the DMA range.
constexpr u32 kDmaSlots = 0x1FFFF;
// Slots of the second group of a pass: taken only when one of them is pending.
constexpr u32 kSecondGroup = 0xE0F19;
constexpr int kFirstSlots[] = {20, 1, 2, 5, 6};
// The order here is the order of running within a pass. The slots must match the bits of
// kSecondGroup, or a pending slot could be passed over.
constexpr int kSecondSlots[] = {0, 3, 4, 19, 8, 9, 10, 11, 17, 18};

bool g_in_event_test = false;
// 0 no pass, 1 a pass runs, 2 an event asked to run again within this test.
int g_pass = 0;

// The signed difference of the low 32 bits, which stays right across a wrap while the two are less
// than 2^31 apart: 0x100000002 against 0xFFFFFFFE gives 4.
s32 low_diff(u64 a, u64 b) {
    return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b));
}

void iop_hand_over() {
    // The IOP gives its remaining budget back so that it returns to the EE early; the stand-in IOP has
    // no budget of its own to give.
}

void run_slot(int slot) {
    const u32 bit = 1u << slot;
    if (!(cpuRegs.pendingEvents & bit)) return;
    if (eeEventOptions.instant_dma ||
        low_diff(cpuRegs.cycle, cpuRegs.eventStart[slot]) >= cpuRegs.eventDelta[slot]) {
        // Both bits go before the handler runs, since the handler may schedule its own slot again
        // and that must not be wiped.
        cpuRegs.pendingEvents &= ~bit;
        cpuRegs.stalledEvents &= ~bit;
        if (auto handler = eeEventNeighbours.slot_handler[slot]) handler();
    } else if (cpuRegs.eventDelta[slot] < low_diff(cpuRegs.nextEventCycle, cpuRegs.eventStart[slot])) {
        // Not due yet: with start 1000, delay 50 and the next test at 1200, the test moves to
        // 1050.
        cpuRegs.nextEventCycle = cpuRegs.eventStart[slot] + cpuRegs.eventDelta[slot];
    }
}

bool dma_events_enabled() {
    return eeEventNeighbours.dma_events_enabled ? eeEventNeighbours.dma_events_enabled() : true;
}

void run_events() {
    do {
        do {
            // Set anew for each pass; EeScheduleEvent turns it to 2 when a handler asks for a
            // delay of 3 or less, and the pass is repeated.
            g_pass = 1;
            for (int slot : kFirstSlots) run_slot(slot);
            if (cpuRegs.pendingEvents & kSecondGroup)
                for (int slot : kSecondSlots) run_slot(slot);
        } while (g_pass == 2);
        g_pass = 0;
    } while (eeEventOptions.instant_dma && (cpuRegs.pendingEvents & kDmaSlots & ~cpuRegs.stalledEvents) &&
             dma_events_enabled());
}

void take_timer_interrupt() {
    u32& status = cpuRegs.cp0[COP0_Status];
    cpuRegs.inDelaySlot = 0;
    cpuRegs.cp0[COP0_Cause] = 0x8000;
    u32 offset;
    if (status & StatusBits::ERL) {
        cpuException(0x8000, 0); // level 2: the reset request
        return;
    }
    if (status & StatusBits::EXL) {
        offset = 0x180;
    } else {
        // EPC is saved here, where EXL was clear; with EXL set the old return address is kept and
        // the general vector used. With BEV clear this path leads to 0x80000200.
        status |= StatusBits::EXL;
        cpuRegs.cp0[COP0_EPC] = cpuRegs.pc;
        offset = 0x200;
    }
    cpuRegs.pc = ((status & StatusBits::BEV) ? 0xBFC00200u : 0x80000000u) + offset;
}

void bring_test_within(int cycles) {
    if (low_diff(cpuRegs.nextEventCycle, cpuRegs.cycle) > cycles) cpuRegs.nextEventCycle = cpuRegs.cycle + cycles;
}

// Raises nothing itself: it brings the next test to 4 cycles from now unless it is already that
// near, and the test takes the interrupt.
void test_interrupt(u32 status_mask, u32 status_want, bool pending) {
    if ((cpuRegs.cp0[COP0_Status] & status_mask) != status_want || !pending) return;
    if (low_diff(cpuRegs.nextEventCycle, cpuRegs.cycle) >= 5) cpuRegs.nextEventCycle = cpuRegs.cycle + 4;
    if (g_in_event_test) iop_hand_over();
}
} // namespace

void EeScheduleEvent(int slot, int delay) {
    const u32 bit = 1u << slot;
    // During a pass, a short delay is served in the same test by one more round. A stalled slot
    // takes the ordinary path below instead.
    if (delay <= 3 && !(cpuRegs.stalledEvents & bit) && g_pass != 0) {
        g_pass = 2;
        cpuRegs.pendingEvents |= bit;
        cpuRegs.eventStart[slot] = cpuRegs.cycle;
        cpuRegs.eventDelta[slot] = 0;
        return;
    }
    cpuRegs.pendingEvents |= bit;
    cpuRegs.eventStart[slot] = cpuRegs.cycle;
    // Placed after the same-pass check, so the fixed delay of 8 does not apply to those events.
    if (eeEventOptions.ee_timing_hack && slot < 17) delay = 8;
    cpuRegs.eventDelta[slot] = delay;
    if (delay <= 28) iop_hand_over();
    // A negative delay, such as the -2 of a failed scratchpad copy, puts the next test in the
    // past, so it is due at once.
    if (delay < low_diff(cpuRegs.nextEventCycle, cpuRegs.cycle)) cpuRegs.nextEventCycle = cpuRegs.cycle + delay;
}

// A stalled bit does not hold a due event back: run_slot ignores it and clears it when the slot
// runs. It keeps EeScheduleEvent from repeating a pass for the slot, and the instant_dma loop from
// going round for it.
u32 EeSetEventMaskBit(int slot, bool set) {
    if (set)
        cpuRegs.stalledEvents |= 1u << slot;
    else
        cpuRegs.stalledEvents &= ~(1u << slot);
    return cpuRegs.stalledEvents;
}

void EeClearEvent(int slot) {
    cpuRegs.pendingEvents &= ~(1u << slot);
    cpuRegs.stalledEvents &= ~(1u << slot);
}

int EeEventCyclesLeft(int slot) {
    // The VU1 thread's flag clears at once unless VU1 runs on its own thread, which this core does not.
    if (slot == EeEventVu1ThreadBusy) return 1;
    // An overdue event counts as 1 cycle away, not as 0 or less.
    const s32 left = low_diff(cpuRegs.eventStart[slot] + cpuRegs.eventDelta[slot], cpuRegs.cycle);
    return left < 1 ? 1 : left;
}

void EeSetNextEvent(u64 start, int delay) {
    if (delay < low_diff(cpuRegs.nextEventCycle, start)) cpuRegs.nextEventCycle = start + delay;
}

void EeSetNextEventDelta(int delay) {
    EeSetNextEvent(cpuRegs.cycle, delay);
}

bool EeTestCycle(u64 start, int delay) {
    return low_diff(cpuRegs.cycle, start) >= delay;
}

void EeForceEventTest() {
    cpuRegs.nextEventCycle = cpuRegs.cycle;
}

void EeTestIntcInterrupt() {
    const bool pending = eeEventNeighbours.intc_pending_cause && eeEventNeighbours.intc_pending_cause() != 0;
    // Wants IE, IM2 and EIE set (bits 0, 10 and 16) with EXL and ERL clear (bits 1 and 2). The
    // DMAC test differs in asking for IM3, bit 11.
    test_interrupt(0x10407, 0x10401, pending);
}

void EeTestDmacInterrupt() {
    const bool pending = eeEventNeighbours.dmac_pending_cause && eeEventNeighbours.dmac_pending_cause() != 0;
    test_interrupt(0x10807, 0x10801, pending);
}

bool EeInEventTest() {
    return g_in_event_test;
}

void EeCpuEventTest() {
    g_in_event_test = true;
    cpuRegs.nextEventCycle = cpuRegs.cycle + kEeMaxEventGap;
    cpuRegs.lastEventCycle = cpuRegs.cycle;

    u32 pending = 0;
    if (eeEventNeighbours.intc_pending_cause) pending |= eeEventNeighbours.intc_pending_cause();
    if (eeEventNeighbours.dmac_pending_cause) pending |= eeEventNeighbours.dmac_pending_cause();
    const u32 status = cpuRegs.cp0[COP0_Status];
    // The causes 0x400 and 0x800 line up with the IM2 and IM3 bits of Status, so the AND finds a
    // cause that is enabled.
    if ((status & pending) && (status & 0x10007) == 0x10001) cpuException(pending, cpuRegs.inDelaySlot);

    eeIopCycleBalance += static_cast<s32>(cpuRegs.cycle - eeIopLastCycle);
    eeIopLastCycle = cpuRegs.cycle;
    if (eeEventNeighbours.iop_execute && eeIopCycleBalance > 0)
        eeIopCycleBalance = eeEventNeighbours.iop_execute(eeIopCycleBalance);
    else if (!eeEventNeighbours.iop_execute)
        eeIopCycleBalance = 0;
    if (eeEventNeighbours.iop_test_events) eeEventNeighbours.iop_test_events();

    if (eeEventNeighbours.counters_update && eeEventNeighbours.counters_next_start &&
        low_diff(cpuRegs.cycle, *eeEventNeighbours.counters_next_start) >= *eeEventNeighbours.counters_next_delta) {
        eeEventNeighbours.counters_update();
        if (eeEventNeighbours.perf_counters_update) eeEventNeighbours.perf_counters_update();
    }

    cpuRegs.cp0[COP0_Count] += static_cast<u32>(cpuRegs.cycle - cpuRegs.lastCountCycle);
    cpuRegs.lastCountCycle = cpuRegs.cycle;
    // The difference is unsigned, so a Count below Compare wraps to a huge value and fails. With
    // Compare 5000, a Count of 5300 gives 300 and is taken, while 4990 is not.
    if ((cpuRegs.cp0[COP0_Status] & StatusBits::IM7) &&
        cpuRegs.cp0[COP0_Count] - cpuRegs.cp0[COP0_Compare] < 1000)
        take_timer_interrupt();

    // With DMA events disabled the slots stay pending and do not pull the next test nearer.
    if (cpuRegs.pendingEvents && dma_events_enabled()) run_events();

    if (eeEventNeighbours.vu_execute) eeEventNeighbours.vu_execute();

    // An IOP that is not there has no time to be kept in step with.
    if (eeEventNeighbours.iop_cycles_to_next_event) {
        const s32 iop_gap = eeEventNeighbours.iop_cycles_to_next_event();
        // With a balance of -100 and the IOP's next event 400 cycles off, the next test comes
        // within 500 cycles.
        if (eeIopCycleBalance < iop_gap)
            bring_test_within(iop_gap - eeIopCycleBalance);
        else
            bring_test_within(48);
    }
    if (eeEventNeighbours.counters_next_start)
        EeSetNextEvent(*eeEventNeighbours.counters_next_start, *eeEventNeighbours.counters_next_delta);
    g_in_event_test = false;
}

// The slots themselves are in cpuRegs, which EeCpuReset clears before it calls this.
void EeEventsReset() {
    eeIopCycleBalance = 0;
    eeIopLastCycle = 0;
    g_in_event_test = false;
    g_pass = 0;
}
