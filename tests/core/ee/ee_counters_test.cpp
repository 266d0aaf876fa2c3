// The timers and the video timing: phase lengths per video mode, the vblank interrupts at their phase
// ends, the timers' target and overflow interrupts, and their register rules.
#include "ee_core_fixture.h"

#include "core/ee/counters/Counters.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/ipu/Ipu.h"

#include <cstring>

namespace {
using namespace ee_test;

constexpr u32 kTimer0 = 0x10000000, kTimer1 = 0x10000800, kTimer2 = 0x10001000, kTimer3 = 0x10001800;
// Offsets from a timer's base, so kTimer1 + kMode is 0x10000810.
constexpr u32 kCount = 0x00, kMode = 0x10, kComp = 0x20, kHold = 0x30;
// Bits of INTC_STAT. The timers' own bits follow at 9 + n, written below as 1u << 9 for timer 0
// and 1u << 10 for timer 1.
constexpr u32 kIntcVblankStart = 1u << 2, kIntcVblankEnd = 1u << 3;

// Sets the two GS registers and the two globals first and calls UpdateVSyncRate last, so that
// vSyncInfo is worked out from all four. The registers get the same values for NTSC and PAL; only
// gsVideoMode tells those two apart.
void set_video_mode(u32 mode, bool interlaced_by_registers, u8 interlaced) {
    VtlbWrite64(0x12000060, interlaced_by_registers ? 1 : 0); // SYNCV
    VtlbWrite64(0x12000010, interlaced_by_registers ? (2u << 13) : 0); // SMODE1.CMOD
    gsInterlaced = interlaced;
    gsVideoMode = mode;
    UpdateVSyncRate(false);
}

// Runs the event test at a cycle.
void event_test_at(u64 cycle) {
    // Moves the clock by hand without running guest code, so a test can stop one cycle before an
    // event and then exactly on it. Callers go forward in time, one phase end per call.
    cpuRegs.cycle = cycle;
    EeCpuEventTest();
}

u32 intc_stat() {
    // Reads the whole word. No test here acknowledges an interrupt, so a raised bit stays up and
    // later checks mask the bit they mean.
    return DmacHw32(DmacReg::INTC_STAT);
}

class EeCounters : public EeCore {};

TEST_F(EeCounters, PhaseLengthsFollowTheVideoMode) {
    struct Case {
        const char* name;
        u32 mode;
        bool interlaced_by_registers;
        u8 interlaced;
        // Lengths are in EE cycles. Render and blank add up to one field of the 294912000 Hz
        // clock: for interlaced NTSC 4498396 + 421724 = 4920120, which is 294912000 / 59.94. The
        // GS blank is a part of the blank, and h_sync_error is about what whole scanlines leave
        // over: for progressive NTSC 4929166 - 263 * (15684 + 3058) = 20.
        u32 render, blank, gs_blank, h_render, h_blank, h_sync_error, lines;
    };
    const Case cases[] = {
        {"NTSC interlaced", GsVideoNTSC, true, 1, 4498396, 421724, 65601, 15685, 3058, 82, 525},
        {"NTSC progressive", GsVideoNTSC, false, 0, 4498099, 431067, 74968, 15684, 3058, 20, 526},
        {"PAL, 628 lines", GsVideoPAL, true, 0, 5438028, 460212, 56352, 15719, 3065, 63, 628},
        {"HDTV 720p", GsVideoHDTV_720P, false, 0, 4484535, 430665, 74898, 7835, 1527, 149, 525},
        {"HDTV 1080i", GsVideoHDTV_1080I, true, 1, 4718592, 196608, 30583, 7313, 1425, 74, 1125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh machine, so no register or phase of the mode before it
        // carries over.
        ASSERT_TRUE(EeMachineReset(false));
        set_video_mode(c.mode, c.interlaced_by_registers, c.interlaced);
        EXPECT_EQ(vSyncInfo.render, c.render);
        EXPECT_EQ(vSyncInfo.blank, c.blank);
        EXPECT_EQ(vSyncInfo.gsBlank, c.gs_blank);
        EXPECT_EQ(vSyncInfo.hRender, c.h_render);
        EXPECT_EQ(vSyncInfo.hBlank, c.h_blank);
        EXPECT_EQ(vSyncInfo.hSyncError, c.h_sync_error);
        EXPECT_EQ(vSyncInfo.hScanlinesPerFrame, c.lines);
    }
}

TEST_F(EeCounters, TheFrequencyOfAProgressiveNtscSignalIsLower) {
    set_video_mode(GsVideoNTSC, true, 1);
    EXPECT_NEAR(GetVideoModeFrequency(), 59.94, 1e-4);
    EXPECT_STREQ(GetInterlaceModeName(), "Interlaced (Field)");
    // The interlaced argument is 1 in both calls, so the lower rate and the name "Progressive" can
    // come only from the changed SYNCV and SMODE1 values.
    set_video_mode(GsVideoNTSC, false, 1);
    EXPECT_NEAR(GetVideoModeFrequency(), 59.83, 1e-4);
    EXPECT_STREQ(GetInterlaceModeName(), "Progressive");
    EXPECT_STREQ(GetVideoModeName(), "NTSC");
}

TEST_F(EeCounters, VblankStartAndEndRaiseTheirInterruptBitsAtThePhaseEnds) {
    set_video_mode(GsVideoNTSC, true, 1);
    // Start plus target is the end of the phase now running, here the render phase. It has to be
    // read again after a phase change.
    const u64 render_end = vsyncCounter.startCycle + vsyncCounter.cycleTarget;
    event_test_at(render_end - 1);
    EXPECT_EQ(intc_stat() & (kIntcVblankStart | kIntcVblankEnd), 0u);
    event_test_at(render_end);
    EXPECT_EQ(intc_stat() & (kIntcVblankStart | kIntcVblankEnd), kIntcVblankStart);
    // The start interrupt comes with the GS blank, before the VBlank mode begins.
    EXPECT_EQ(vsyncCounter.mode, GSBlank);
    // The blank counts from the start of the GS blank.
    const u64 blank_end = vsyncCounter.startCycle + vSyncInfo.blank;
    // For this mode the GS blank takes the first 65601 of the blank's 421724 cycles, which leaves
    // 356123 for the VBlank mode up to blank_end.
    event_test_at(vsyncCounter.startCycle + vSyncInfo.gsBlank);
    EXPECT_EQ(vsyncCounter.mode, VBlank);
    EXPECT_TRUE(VtlbRead32(0x12001000) & (1u << 3)) << "CSR.VSINT at the GS blank's end";
    event_test_at(blank_end - 1);
    EXPECT_EQ(intc_stat() & kIntcVblankEnd, 0u);
    event_test_at(blank_end);
    EXPECT_EQ(intc_stat() & kIntcVblankEnd, kIntcVblankEnd);
    EXPECT_EQ(vsyncCounter.mode, VRender);
    EXPECT_EQ(frameCount, 1u);
}

TEST_F(EeCounters, AGuestThatPollsForVblankSeesItAfterTheRenderPhase) {
    // The branch offset counts from the delay slot: word 5 minus 3 is word 2, the lw, so each pass
    // reads INTC_STAT afresh. The loop has no other way out, so this run ends only if the
    // interpreter's own event tests raise the bit.
    set_video_mode(GsVideoNTSC, true, 1);
    const u64 render_end = vsyncCounter.startCycle + vsyncCounter.cycleTarget;
    // t0 = INTC_STAT; loop: t1 = *t0 & 4; beq t1, zero, loop
    run_code({
        i_type(15, 0, 8, 0x1000),      // lui t0, 0x1000
        i_type(13, 8, 8, 0xF000),      // ori t0, t0, 0xF000
        i_type(35, 8, 9, 0),           // lw t1, 0(t0)
        i_type(12, 9, 9, 4),           // andi t1, t1, 4
        i_type(4, 9, 0, 0xFFFD),       // beq t1, zero, -3
        kNop,
    });
    EXPECT_EQ(gpr(9).UL[0], 4u);
    EXPECT_GE(cpuRegs.cycle, render_end);
    // Events are tested at intervals and not on each cycle, so the guest may see the bit late, but
    // by less than kEeMaxEventGap.
    EXPECT_LT(cpuRegs.cycle, render_end + kEeMaxEventGap);
}

TEST_F(EeCounters, WithSyncInterruptsOffThePhasesRunButRaiseNothing) {
    set_video_mode(GsVideoNTSC, true, 1);
    // Bit 17 is SMODE1.SINT, which turns the sync interrupts off. The write keeps CMOD at 2 and
    // must follow set_video_mode, which writes the same register without the bit.
    VtlbWrite64(0x12000010, (2u << 13) | (1u << 17));
    // Three steps go through the GS blank, the VBlank and back to rendering. The sum is taken anew
    // in each pass because each event test moves the counter to its next phase.
    for (int phase = 0; phase < 3; phase++) event_test_at(vsyncCounter.startCycle + vsyncCounter.cycleTarget);
    EXPECT_EQ(frameCount, 1u);
    EXPECT_EQ(intc_stat(), 0u);
}

TEST_F(EeCounters, ATimerRaisesItsInterruptAtItsTargetAndOnOverflow) {
    using namespace CounterMode;
    // Timer 0 on the bus clock (2 cycles a count), target 100, returning to zero.
    VtlbWrite32(kTimer0 + kComp, 100);
    VtlbWrite32(kTimer0 + kMode, CountEnable | TargetInterrupt | ZeroReturn);
    const u64 start = counters[0].startCycle;
    // The mode write must pull the next event test forward to 100 * 2 = 200 cycles at most. The
    // direct event tests below would not show a late one, but a running guest would get its
    // interrupt late.
    EXPECT_LE(static_cast<s64>(cpuRegs.nextEventCycle - start), 200) << "the event test is due at the target";
    event_test_at(start + 199);
    EXPECT_EQ(intc_stat() & (1u << 9), 0u);
    event_test_at(start + 200);
    EXPECT_EQ(intc_stat() & (1u << 9), 1u << 9);
    EXPECT_TRUE(VtlbRead32(kTimer0 + kMode) & TargetReached);
    EXPECT_EQ(VtlbRead32(kTimer0 + kCount), 0u) << "zero return";

    // Timer 1 on bus/16, 16 counts before its overflow.
    VtlbWrite32(kTimer1 + kMode, CountEnable | OverflowInterrupt | 1);
    VtlbWrite32(kTimer1 + kCount, 0xFFF0);
    // Read after the count is written, because the remaining time runs from there: 0x10000 -
    // 0xFFF0 = 16 counts of 32 EE cycles each, so the overflow is due at 512 and not at 511.
    const u64 start1 = counters[1].startCycle;
    event_test_at(start1 + 16 * 32 - 1);
    EXPECT_EQ(intc_stat() & (1u << 10), 0u);
    event_test_at(start1 + 16 * 32);
    EXPECT_EQ(intc_stat() & (1u << 10), 1u << 10);
    EXPECT_TRUE(VtlbRead32(kTimer1 + kMode) & OverflowReached);
    EXPECT_EQ(VtlbRead32(kTimer1 + kCount), 0u);
}

TEST_F(EeCounters, RegisterRules) {
    using namespace CounterMode;
    VtlbWrite32(kTimer0 + kMode, CountEnable | TargetReached | OverflowReached);
    // The reached bits are set in the state directly, since writing ones to the register clears
    // them. Mask 0xC00 covers both: a write without them leaves 0xC00, and a write of
    // TargetReached alone leaves only OverflowReached.
    counters[0].mode |= TargetReached | OverflowReached;
    VtlbWrite32(kTimer0 + kMode, CountEnable);
    EXPECT_EQ(VtlbRead32(kTimer0 + kMode) & 0xC00, 0xC00u) << "writing 0 keeps the reached bits";
    VtlbWrite32(kTimer0 + kMode, CountEnable | TargetReached);
    EXPECT_EQ(VtlbRead32(kTimer0 + kMode) & 0xC00, OverflowReached) << "writing 1 clears";

    // A target equal to the count written is disarmed until the next overflow.
    VtlbWrite32(kTimer2 + kComp, 0x40);
    VtlbWrite32(kTimer2 + kCount, 0x40);
    // The disarmed state is a flag kept inside the stored target, and a read of the register must
    // not show it: the guest still gets 0x40.
    EXPECT_TRUE(counters[2].target & kCounterFutureTarget);
    EXPECT_EQ(VtlbRead32(kTimer2 + kComp), 0x40u);

    // Timers 2 and 3 have no HOLD: their HOLD words are the page's.
    VtlbWrite32(kTimer1 + kHold, 0x1234);
    EXPECT_EQ(counters[1].hold, 0x1234u);
    VtlbWrite32(kTimer3 + kHold, 0x5678);
    EXPECT_EQ(VtlbRead32(kTimer3 + kHold), 0x5678u);
    EXPECT_EQ(VtlbRead16(kTimer0 + kCount + 2), 0u) << "a timer's upper halfword reads 0";
}

TEST_F(EeCounters, TheFreezeBlockRestoresTheTimersAndTiming) {
    set_video_mode(GsVideoPAL, true, 1);
    VtlbWrite32(kTimer3 + kComp, 0x77);
    VtlbWrite32(kTimer3 + kMode, CounterMode::CountEnable | 2);
    u8 block[kCountersFreezeSize];
    CountersFreeze(block);
    const EeCounter saved = counters[3];
    const VSyncTimings timing = vSyncInfo;
    // The reset has to wipe the frozen values, or the comparisons after the defrost would prove
    // nothing; the check on the video mode below makes sure that it did.
    ASSERT_TRUE(EeMachineReset(false));
    EXPECT_NE(gsVideoMode, static_cast<u32>(GsVideoPAL));
    ASSERT_TRUE(CountersDefrost(block, sizeof block));
    EXPECT_EQ(gsVideoMode, static_cast<u32>(GsVideoPAL));
    EXPECT_EQ(counters[3].target, saved.target);
    EXPECT_EQ(counters[3].mode, saved.mode);
    EXPECT_EQ(vSyncInfo.render, timing.render);
    EXPECT_FALSE(CountersDefrost(block, sizeof block - 1)) << "a short block is refused";
}

} // namespace

namespace {
using namespace ee_test;

TEST_F(EeCore, TheDisplayModeCallSetsTheVideoModeTheTimingFollows) {
    struct Case {
        u32 interlaced, mode, video, lines;
    };
    // The cases run without a reset between them, so each must replace the timing of the one
    // before: the unknown mode has to bring the lines back from 1125 to 525. NTSC without
    // interlace gets the 526 lines of the progressive signal.
    const Case cases[] = {
        {1, 3, GsVideoPAL, 625},
        {0, 2, GsVideoNTSC, 526},
        {1, 81, GsVideoHDTV_1080I, 1125},
        {1, 0x55, GsVideoUnknown, 525}, // not a mode the console has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gpr(GPR_a0).UD[0] = c.interlaced;
        gpr(GPR_a1).UD[0] = c.mode;
        gpr(GPR_a2).UD[0] = 0;
        // The observer is called directly with call number 2 and the arguments in a0 to a2, so no
        // guest code runs.
        EXPECT_FALSE(EeObserveSyscall(2)) << "the kernel still answers the call";
        EXPECT_EQ(gsVideoMode, c.video);
        EXPECT_EQ(gsInterlaced, c.interlaced);
        EXPECT_EQ(vSyncInfo.hScanlinesPerFrame, c.lines);
    }
}

} // namespace

namespace {
using namespace ee_test;

// The machine's reset leaves the IPU idle with its channels wired, and its VDEC runs reach the FMV watch:
// the seventh of seven in a row marks a video as started and running and starts the count again.
TEST_F(EeCore, TheMachineResetWiresTheIpuAndItsVideoDecodesReachTheFmvWatch) {
    VtlbWrite32(0x10002000, 0x70000001); // CSC of one macroblock: busy, waiting for input
    // The IPU has to be busy before the reset, or finding it idle afterwards would show nothing.
    ASSERT_TRUE(IpuBusy());
    ASSERT_TRUE(EeMachineReset(false));
    EXPECT_FALSE(IpuBusy());
    EXPECT_NE(IpuGetHooks().output_open, nullptr);
    fmvActivity = FmvActivity{};
    u8 ones[16];
    std::memset(ones, 0xFF, sizeof ones);
    // One quadword is enough for all seven runs: each takes a single bit of its 128.
    IpuInFifoWriteSingle(ones);
    for (int run = 1; run <= 7; run++) {
        SCOPED_TRACE(run);
        // Gives each run its own cycle, so that last_decode_cycle shows which run set it last.
        cpuRegs.cycle = 1000u * run;
        VtlbWrite32(0x10002000, 3u << 28); // VDEC, address increments: "1"
        ASSERT_FALSE(IpuBusy());
        // The code's length in bits is in the upper half and the decoded value in the lower: the
        // one-bit code "1" means an increment of 1, so both are 1.
        EXPECT_EQ(VtlbRead32(0x10002000), 1u | 1u << 16);
        EXPECT_EQ(fmvActivity.active, run == 7);
        EXPECT_EQ(fmvActivity.start_pending, run == 7);
        // The count climbs from 1 to 6, and the seventh run leaves 0 rather than 7.
        EXPECT_EQ(fmvActivity.decode_count, run == 7 ? 0u : u32(run));
        EXPECT_EQ(fmvActivity.last_decode_cycle, cpuRegs.cycle);
    }
}

} // namespace
