// Exceptions and the event scheduler of the R5900 state.
#include <gtest/gtest.h>

#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"

namespace {

// Drives the R5900 state directly: each test resets it, sets the registers or schedules events,
// makes one call and compares cpuRegs. Time moves only where a test changes cpuRegs.cycle, and due
// events run inside EeCpuEventTest. Handlers are installed in the global eeEventNeighbours, so the
// tests that use them clear it before and after.
struct VectorCase {
    const char* what;
    u32 status, code, in_delay_slot;
    u32 pc, epc; // expected pc, EPC (EPC before: 0x1234)
    bool exl_after;
};

TEST(EeState, ExceptionVectors) {
    constexpr u32 kPc = 0x00100010;
    const VectorCase cases[] = {
        {"general, level 1", 0x0, 0x30, 0, 0x80000180, kPc, true},
        {"interrupt", 0x0, 0x0, 0, 0x80000200, kPc, true},
        {"TLB refill", 0x0, 0x08, 0, 0x80000000, kPc, true},
        {"TLB refill with BEV", 1u << 22, 0x0C, 0, 0xBFC00200, kPc, true},
        {"interrupt with EXL set: general vector, EPC kept", 0x2, 0x0, 0, 0x80000180, 0x1234, true},
        {"with EXL and BEV", 0x2 | 1u << 22, 0x0, 0, 0xBFC00380, 0x1234, true},
        {"in a delay slot: EPC at the branch", 0x0, 0x24, 1, 0x80000180, kPc - 4, true},
        {"level 2 of kind 0: the reset request", 0x4, 0x20, 0, 0xBFC00000, 0x1234, false},
        {"level 2 of kind 0x10000", 0x4, 0x10000, 0, 0x80000080, kPc, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EeCpuReset();
        cpuRegs.cp0[COP0_Status] = c.status;
        // This differs from both kPc and kPc - 4, so a row that expects 0x1234 shows that EPC was
        // left untouched.
        cpuRegs.cp0[COP0_EPC] = 0x1234;
        cpuRegs.pc = kPc;
        cpuException(c.code, c.in_delay_slot);
        EXPECT_EQ(cpuRegs.pc, c.pc);
        EXPECT_EQ(cpuRegs.cp0[COP0_EPC], c.epc);
        EXPECT_EQ((cpuRegs.cp0[COP0_Status] & StatusBits::EXL) != 0, c.exl_after);
        EXPECT_EQ(cpuRegs.inDelaySlot, 0u);
        if (c.in_delay_slot) {
            EXPECT_NE(cpuRegs.cp0[COP0_Cause] & CauseBits::BD, 0u);
        }
    }
}

TEST(EeState, TlbMissRecordsTheAddress) {
    EeCpuReset();
    cpuRegs.cp0[COP0_Status] = 0;
    cpuRegs.pc = 0x00100004; // past the faulting instruction
    EeTlbMissStore(0x20345678, 0);
    EXPECT_EQ(cpuRegs.cp0[COP0_BadVAddr], 0x20345678u);
    // EntryHi names a pair of 4 KiB pages, so bit 12 is dropped as well: 0x20345678 gives
    // 0x20344000.
    EXPECT_EQ(cpuRegs.cp0[COP0_EntryHi] & 0xFFFFE000, 0x20344000u);
    // The shift by 9 brings address bits 13 to 31 down to bits 4 to 22, the field the mask keeps.
    EXPECT_EQ(cpuRegs.cp0[COP0_Context] & 0x007FFFF0, (0x20345678u >> 9) & 0x007FFFF0);
    EXPECT_EQ(cpuRegs.cp0[COP0_EPC], 0x00100000u);
    EXPECT_EQ((cpuRegs.cp0[COP0_Cause] >> 2) & 0x1F, 3u);
}

// The handlers are lambdas without captures, so they share their count and the hold choice with
// the tests through these globals.
int g_runs = 0;
bool g_hold = false;

TEST(EeState, AnEventThatReschedulesItselfRunsAgainInTheSameTest) {
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held in stalledEvents" : "free");
        EeCpuReset();
        eeEventNeighbours = EeEventNeighbours{};
        g_runs = 0;
        g_hold = hold;
        eeEventNeighbours.slot_handler[EeEventSif0] = [] {
            // The second run must not schedule again, or the event would keep renewing itself.
            if (++g_runs > 1) return;
            // The mask bit is set before the event is scheduled, so the new event is held: one
            // run, with its pending bit still set. Without the mask it runs twice in the single
            // event test, although this test never advances the cycle.
            if (g_hold) EeSetEventMaskBit(EeEventSif0, true);
            EeScheduleEvent(EeEventSif0, 2);
        };
        EeScheduleEvent(EeEventSif0, 0);
        EeCpuEventTest();
        EXPECT_EQ(g_runs, hold ? 1 : 2);
        EXPECT_EQ((cpuRegs.pendingEvents >> EeEventSif0) & 1, hold ? 1u : 0u);
    }
    eeEventNeighbours = EeEventNeighbours{};
}

TEST(EeState, TheTimingHackForcesDmaDelays) {
    EeCpuReset();
    eeEventOptions.ee_timing_hack = true;
    EeScheduleEvent(EeEventSif0, 1000);
    EeScheduleEvent(EeEventIpuCommand, 1000);
    // The option is global and is switched off at once so that later tests keep their delays. Of
    // the two events only SIF0 is forced, from 1000 to 8.
    eeEventOptions.ee_timing_hack = false;
    EXPECT_EQ(cpuRegs.eventDelta[EeEventSif0], 8);
    EXPECT_EQ(cpuRegs.eventDelta[EeEventIpuCommand], 1000);
}

TEST(EeState, AnEventWaitsForItsDelayAndBringsTheNextTestToIt) {
    EeCpuReset();
    eeEventNeighbours = EeEventNeighbours{};
    g_runs = 0;
    eeEventNeighbours.slot_handler[EeEventGif] = [] { g_runs++; };
    EeScheduleEvent(EeEventGif, 40);
    EXPECT_EQ(cpuRegs.nextEventCycle, cpuRegs.cycle + 4) << "the reset's first test stays the earliest";
    // One cycle short of the delay: the event test runs, finds nothing due and moves the next test
    // to the event's own cycle.
    cpuRegs.cycle += 39;
    EeCpuEventTest();
    EXPECT_EQ(g_runs, 0);
    EXPECT_EQ(cpuRegs.nextEventCycle, cpuRegs.eventStart[EeEventGif] + 40);
    cpuRegs.cycle += 1;
    EeCpuEventTest();
    EXPECT_EQ(g_runs, 1);
    eeEventNeighbours = EeEventNeighbours{};
}

TEST(EeState, TheTimerInterruptFiresOnlyWithinItsWindow) {
    for (u32 late : {0u, 999u, 1000u}) {
        SCOPED_TRACE(late);
        EeCpuReset();
        cpuRegs.cp0[COP0_Status] = StatusBits::IM7;
        cpuRegs.cp0[COP0_Compare] = 5000;
        cpuRegs.pc = 0x00100000;
        cpuRegs.cycle = 5000 + late;
        EeCpuEventTest();
        // The window is half open: 0 and 999 cycles past Compare still take the interrupt, while
        // 1000 leaves the pc where it was.
        const bool taken = late < 1000;
        EXPECT_EQ(cpuRegs.pc, taken ? 0x80000200u : 0x00100000u);
    }
}

} // namespace
