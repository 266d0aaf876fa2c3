/*
 * Checks the IOP counters, which are evaluated lazily and scheduled through nextEventCycle,
 * against register rules and fixed cases. RefCounter applies the rules one cycle at a time, and
 * the random test runs it beside the real counter, comparing the cycle of each interrupt, the
 * output bit and the final count. The tests move iopRegs.cycle by hand, so they must call
 * IopTestEvents themselves when an event falls due.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/counters/IopCounters.h"
#include "core/iop/hw/IopHwPage1.h"

#include <random>

namespace {

// A counter stepped every cycle, from the register rules alone: no lazy evaluation, no schedule.
struct RefCounter {
    // The count is 64 bits wide so that it can exceed even the 32-bit cap before it wraps. The
    // passed mark lifts the target out of the count's reach, and masking with the cap removes it.
    u64 count = 0, target = kIopCounterPassed;
    u32 rate = 1, mode = 0x400, interrupt = 0;
    bool repeat = false, toggle = false;
    u64 cap = 0xFFFF;
    u64 phase = 0; // cycles into the current count

    // An interrupt is raised only while mode bit 0x400 is set, and without repeat only if this
    // reason's flag is still clear, so the flag must be set last. Repeat with toggle flips the bit
    // at every hit, so every second hit interrupts. Toggle alone clears it once and it stays
    // clear.
    void fire(u32 reason, u32& istat) {
        bool r = repeat;
        if (mode & 0x400) {
            if ((mode & reason) == 0 || r) istat |= interrupt;
            r = r || toggle;
        }
        if (r) mode = toggle ? (mode ^ 0x400) : (mode & ~0x400u);
        mode |= reason;
    }
    void step(u32& istat) {
        // In pulse mode the bit that fire cleared returns one cycle later, ready for the next hit.
        if (repeat && !toggle) mode |= 0x400;
        if (++phase < rate) return;
        phase = 0;
        ++count;
        if (count > cap) {
            if (mode & 0x20) fire(0x1000, istat);
            else mode |= 0x1000;
            // The wrap also takes the passed mark off the target. A target of 0 is then reached in
            // this same step, so the code goes on to the target check.
            count -= cap + 1;
            target &= cap;
            if (count < target) return;
        } else if (count < target) {
            return;
        }
        if (mode & 0x10) fire(0x800, istat);
        else mode |= 0x800;
        // With reset on target the count returns to 0 and the target stays live: a target of 100
        // is hit every 100 counts. Otherwise it is marked as passed and waits for the wrap.
        if (mode & 8) count -= target;
        else target |= kIopCounterPassed;
    }
};

u32 reg_base(int i) {
    return i < 3 ? 0x1F801100 + 0x10 * i : 0x1F801480 + 0x10 * (i - 3);
}

// Random schedules of mode, target and count writes on counters 2-5 (no gates that wait for blanks):
// prescalers, target and overflow interrupts, pulse and toggle, reset on target, the passed mark.
TEST(IopCounters, LazyCountersMatchACounterSteppedEveryCycle) {
    // The fixed seed makes every run draw the same schedules, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(iop_test::reset_iop_hw());
        const int i = 2 + static_cast<int>(rng() % 4);
        RefCounter ref;
        ref.cap = i < 3 ? 0xFFFF : 0xFFFFFFFF;
        ref.interrupt = iopCounters[i].interrupt;
        u32 ref_istat = 0;
        std::vector<std::pair<u64, u32>> lazy_hits, ref_hits;
        const u32 modes[] = {0x10, 0x30, 0x50, 0xD0, 0x18, 0x58, 0x20, 0x70, 0x90};
        u32 mode = modes[rng() % std::size(modes)];
        if (i == 2 && (rng() & 1)) mode |= 0x200;
        if (i >= 4) mode |= (rng() & 3) << 13;
        const u32 target = 1 + rng() % (i < 3 ? 3000 : 5000);
        // The mode write resets the count at the next multiple of the rate; the reference starts there.
        iopRegs.cycle = 1000 + rng() % 512;
        // The mode goes first because writing it resets the counter; target and count follow.
        IopMemWrite32(reg_base(i) + 4, mode);
        IopMemWrite32(reg_base(i) + 8, target);
        ref.mode = (mode & 0x63FF) | 0x400;
        ref.repeat = (mode >> 6) & 1;
        ref.toggle = (mode >> 7) & 1;
        // The rate is taken from the counter under test, so this comparison cannot show a wrong
        // prescaler; PrescalerOf256 checks one by value.
        ref.rate = iopCounters[i].rate;
        ref.target = target;
        // The cycles already spent in the current count carry over, so that both counters tick on
        // the same cycle.
        ref.phase = iopRegs.cycle - iopCounters[i].startCycle;
        if (i < 3 && (mode & 0x20)) {
            // Only 0x100 counts remain before the 16-bit wrap, so the overflow falls well within
            // the run. The target, at most 3000, is already behind and starts as passed.
            IopMemWrite32(reg_base(i), 0xFF00); // near the overflow
            ref.count = 0xFF00;
            ref.target = target < 0xFF00 ? (target | kIopCounterPassed) : target;
        }
        const u64 end = iopRegs.cycle + 40000 + rng() % 40000;
        IopTestEvents();
        u32 seen = IopHwRead32(kIopIStat);
        while (iopRegs.cycle < end) {
            ++iopRegs.cycle;
            ref.step(ref_istat);
            if (ref_istat & ref.interrupt) {
                ref_hits.push_back({iopRegs.cycle, ref.mode & 0x400});
                // Cleared like the real register below; otherwise one interrupt would be recorded
                // again on every later cycle.
                ref_istat = 0;
            }
            if (iopRegs.cycle >= iopRegs.nextEventCycle) IopTestEvents();
            const u32 istat = IopHwRead32(kIopIStat);
            // Any change of the register counts as a hit of this counter, so an interrupt from
            // another source would fail the comparison.
            if (istat != seen) {
                lazy_hits.push_back({iopRegs.cycle, iopCounters[i].mode & 0x400});
                IopHwWrite32(kIopIStat, 0);
            }
            seen = IopHwRead32(kIopIStat);
        }
        const u32 lazy_count = IopMemRead32(reg_base(i));
        EXPECT_EQ(lazy_count, static_cast<u32>(ref.count & ref.cap)) << "counter " << i << " mode " << std::hex << mode << " target " << std::dec << target;
        EXPECT_EQ(lazy_hits, ref_hits) << "counter " << i << " mode " << std::hex << mode << " target " << std::dec
                                       << target;
    }
}

TEST(IopCounters, TargetHitWithoutRepeatRaisesOnce) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopMemWrite32(0x1F801104, 0x10); // counter 0: interrupt on target
    IopMemWrite32(0x1F801108, 100);
    int hits = 0;
    // The run is longer than three wraps of a 16-bit counter, so the target is met again, yet
    // without repeat it must not interrupt again.
    for (int c = 0; c < 200000; ++c) {
        ++iopRegs.cycle;
        if (iopRegs.cycle >= iopRegs.nextEventCycle) IopTestEvents();
        if (IopHwRead32(kIopIStat) & 0x10) {
            ++hits;
            IopHwWrite32(kIopIStat, 0);
        }
    }
    EXPECT_EQ(hits, 1) << "the passed mark holds the target until the mode is touched";
    EXPECT_NE(iopCounters[0].target & kIopCounterPassed, 0u);
}

TEST(IopCounters, PrescalerOf256) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    iopRegs.cycle = 1000;
    IopMemWrite32(0x1F8014A4, 3u << 13); // counter 5
    EXPECT_EQ(iopCounters[5].rate, 256u);
    EXPECT_EQ(iopCounters[5].startCycle % 256, 0u);
    // The start is rounded down to a multiple of 256, from 1000 to 768. At cycle 3560 the 2792
    // cycles since then make 10 whole counts, and the 232 left over stay in the phase.
    iopRegs.cycle += 256 * 10;
    EXPECT_EQ(IopMemRead32(0x1F8014A0), 10u);
    EXPECT_EQ(iopCounters[5].startCycle % 256, 0u);
}

TEST(IopCounters, NextEventNeverPastTheSpu2Tick) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    iopRegs.cycle = 5000;
    IopCountersUpdate();
    // No counter is programmed here, and the distance to the next event still may not exceed 768
    // cycles.
    EXPECT_LE(iopCounterNextDelta, 768);
}

TEST(IopCounters, HBlankCountingCounter) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopMemWrite32(0x1F801114, 0x100);
    EXPECT_EQ(iopCounters[1].rate, kIopCounterHBlankRate);
    // With this source cycles do not advance the count, however many pass; one start and end of a
    // horizontal blank adds exactly one.
    iopRegs.cycle += 5000;
    EXPECT_EQ(IopMemRead32(0x1F801110), 0u);
    IopCountersHBlankStart();
    IopCountersHBlankEnd();
    EXPECT_EQ(IopMemRead32(0x1F801110), 1u);
}

} // namespace
