#include <gtest/gtest.h>

#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kT0Count = 0x10000000;
constexpr uint32_t kT0Mode = 0x10000010;
constexpr uint32_t kT0Comp = 0x10000020;
constexpr uint32_t kT1Hold = 0x10000830;
constexpr uint32_t kT2Hold = 0x10001030; // timers 2 and 3 have no HOLD

// Guest memory with its own timing record, as the scheduler would keep it.
class EeTimerRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem.initialize(kRdramSize));
        mem.setTimingRecord({&pending, &cycles, &countdown});
        mem.resetTimers();
    }
    // The scheduler's step: report elapsed EE cycles, run the update, collect its interrupt bits.
    uint32_t elapse(uint64_t n) {
        cycles += n;
        const uint32_t bits = mem.advanceTimers();
        pending |= bits;
        return bits;
    }

    PS2Memory mem;
    uint32_t pending = 0;
    uint64_t cycles = 0;
    uint64_t countdown = 0;
};

TEST_F(EeTimerRegisters, NoTickIsLostOverASplit) {
    mem.write32(kT0Mode, 0x80); // CUE, bus clock / 2
    elapse(3);
    EXPECT_EQ(mem.timers().timers[0].count, 1u);
    EXPECT_EQ(mem.timers().timers[0].fraction, 147'456'000u);
    elapse(3);
    EXPECT_EQ(mem.read32(kT0Count), 3u);

    PS2Memory once;
    uint32_t p = 0;
    uint64_t c = 0, d = 0;
    ASSERT_TRUE(once.initialize(kRdramSize));
    once.setTimingRecord({&p, &c, &d});
    once.write32(kT0Mode, 0x80);
    c = 6;
    once.advanceTimers();
    EXPECT_EQ(once.read32(kT0Count), 3u);
}

TEST_F(EeTimerRegisters, CompareWithZeroReturnFiresOnceUntilCleared) {
    mem.write32(kT0Comp, 100);
    mem.write32(kT0Mode, 0x1C1); // ZRET, CUE, CMPE, bus clock / 32
    EXPECT_EQ(countdown, 3200u);
    EXPECT_EQ(mem.cyclesUntilTimerEvent(), 3200u);
    EXPECT_EQ(elapse(3199), 0u);
    EXPECT_EQ(elapse(1), 1u);
    EXPECT_EQ(mem.read32(kT0Count), 0u);
    EXPECT_NE(mem.read32(kT0Mode) & 0x400, 0u); // EQUF
    EXPECT_EQ(countdown, kNoTimerEvent);        // no compare while EQUF is set
    EXPECT_EQ(elapse(3200), 0u);
    mem.write32(kT0Mode, 0x1C1 | 0x400); // writing EQUF as 1 clears it
    EXPECT_EQ(mem.read32(kT0Mode) & 0x400, 0u);
    EXPECT_EQ(elapse(3200), 1u);
}

TEST_F(EeTimerRegisters, ModeFlagsClearOnlyWhereOneIsWritten) {
    mem.write32(kT0Mode, 0x380); // CUE, CMPE, OVFE, COMP 0: compare waits a full 0x10000 ticks
    elapse(uint64_t{0x10000} * 2);
    EXPECT_EQ(mem.read32(kT0Mode) & 0xC00, 0xC00u);
    mem.write32(kT0Mode, 0x380);
    EXPECT_EQ(mem.read32(kT0Mode) & 0xC00, 0xC00u);
    mem.write32(kT0Mode, 0x380 | 0xC00);
    EXPECT_EQ(mem.read32(kT0Mode) & 0xC00, 0u);
}

TEST_F(EeTimerRegisters, SlowClockCompareAtCountWaitsAFullCycle) {
    mem.write32(kT0Count, 5);
    mem.write32(kT0Comp, 5);
    mem.write32(kT0Mode, 0x183); // CUE, CMPE, horizontal blank clock
    // 0x10000 ticks at 15,734 Hz, rounded up to whole EE cycles.
    const uint64_t expect = (uint64_t{0x10000} * kEeClockHz + 15'734 - 1) / 15'734;
    EXPECT_EQ(countdown, expect);
}

TEST_F(EeTimerRegisters, OverflowComesFirstWhenItIsNearer) {
    mem.write32(kT0Count, 0xFFF0);
    mem.write32(kT0Comp, 0x10);
    mem.write32(kT0Mode, 0x380); // CUE, CMPE, OVFE, bus clock / 2: overflow after 16 ticks
    EXPECT_EQ(countdown, 32u);
    EXPECT_EQ(elapse(32), 1u);
    EXPECT_EQ(mem.read32(kT0Mode) & 0xC00, 0x800u);
    EXPECT_EQ(mem.read32(kT0Count), 0u);
}

TEST_F(EeTimerRegisters, RegistersKeepTheirWidths) {
    mem.write32(kT0Comp, 0x12345);
    EXPECT_EQ(mem.read32(kT0Comp), 0x2345u);
    mem.write32(kT1Hold, 0xABCDE);
    EXPECT_EQ(mem.read32(kT1Hold), 0xBCDEu);
    mem.write32(kT2Hold, 0xABCDE); // a plain stored word
    EXPECT_EQ(mem.read32(kT2Hold), 0xABCDEu);
    mem.write32(kT0Mode, 0xFFFFF);
    EXPECT_EQ(mem.read32(kT0Mode), 0x3FFu);
}

TEST_F(EeTimerRegisters, ReadsApplyReportedCyclesAndCollectInterrupts) {
    mem.write32(kT0Comp, 4);
    mem.write32(kT0Mode, 0x180); // CUE, CMPE
    cycles += 8;                 // reported, not yet applied
    EXPECT_EQ(mem.read32(kT0Count), 4u);
    EXPECT_EQ(pending, 1u);
    EXPECT_EQ(cycles, 0u);
}

} // namespace
