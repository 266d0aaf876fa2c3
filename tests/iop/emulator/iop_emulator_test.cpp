/*
 * Runs whole emulators in batches of EE time and calls their implementation directly to check the
 * clock, guest calls, interrupts, timers, callbacks and threads. The guest programs are a few
 * words placed in RAM, most of which count in a memory word, so that the word shows how often they
 * ran. Eight EE cycles are one IOP cycle, which is why batches are written as 8 * n, and work that
 * falls due is done within a batch. Some tests set fields such as the call depth by hand and put
 * them back before the emulator goes.
 */
#include "iop/cpu/iop_spu2_device.h"
#include "tests/iop/iop_test_support.h"

#include <vector>

#include <gtest/gtest.h>

namespace kiro::iop {
namespace {

using namespace testing;

TEST(IopEmulator, EeCyclesConvertEightToOne) {
    EmulatorFixture f;
    f.emulator->advanceEeCycles(7);
    EXPECT_EQ(f.emulator->cycles(), 0u);
    f.emulator->advanceEeCycles(1);
    EXPECT_EQ(f.emulator->cycles(), 1u);
    // With the 8 before it this makes 23 EE cycles: 2 IOP cycles and a remainder of 7, which is
    // kept for the next batch.
    f.emulator->advanceEeCycles(15);
    EXPECT_EQ(f.emulator->cycles(), 2u);
    EXPECT_EQ(f.impl().eeRemainder, 7u);
    f.emulator->advanceEeCycles(8 * 5000); // idle: straight to the target
    EXPECT_EQ(f.emulator->cycles(), 5002u);
}

TEST(IopEmulator, SentinelsAndPcOutsideRam) {
    EmulatorFixture f;
    for (uint32_t pc : {kThreadExitSentinel, kGuestCallSentinel}) {
        IopContext ctx{};
        ctx.pc = pc;
        // A sentinel is recognised before anything is fetched, so no instruction is counted.
        EXPECT_EQ(f.impl().execute(ctx, 10), 0u);
        EXPECT_TRUE(ctx.stopped);
    }
    IopContext ctx{};
    ctx.pc = 0x00200000;
    f.impl().execute(ctx, 10);
    EXPECT_TRUE(ctx.stopped);
    EXPECT_TRUE(f.host.logged("[IOP] execution outside RAM pc=0x200000"));
    // Both addresses are views of the RAM at 0x1000, so the pc is valid there and the routine
    // returns its 9 in v0.
    for (uint32_t pc : {0x80001000u, 0xA0001000u}) {
        f.place(0x1000, {addiu(reg::v0, 0, 9), 0x03E00008, kNop});
        EXPECT_EQ(f.impl().callGuest(pc, 0, 0, 0, 0, 0), 9u);
    }
}

TEST(IopEmulator, GuestCallStacks) {
    EmulatorFixture f;
    auto& impl = f.impl();
    // Without a running context each level of depth has its own stack 0x2000 lower: 0x1FFEE0 - 6 *
    // 0x2000 = 0x1F3EE0.
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1FFEE0u);
    impl.callDepth = 6;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1F3EE0u);
    impl.callDepth = 7;
    // The same step would give 0x1F1EE0 at depth 7; the call gets the fixed 0x1EFFE0 instead.
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1EFFE0u);
    IopContext outer{};
    // With a running context the new stack starts below that context's own pointer, rounded down,
    // so the nested call cannot overwrite the frames of the outer one.
    outer.gpr[reg::sp] = 0x1F3E88;
    impl.current = &outer;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1F3E40u);
    // An outer pointer this low is not continued either, and the result is the same address as for
    // depth 7.
    outer.gpr[reg::sp] = 0x1F0040;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1EFFE0u);
    // Points to a local variable, so it is cleared before that goes out of scope.
    impl.current = nullptr;
    impl.callDepth = 0;
}

TEST(IopEmulator, RunThreadsDoesNothingInsideAGuestCall) {
    EmulatorFixture f;
    f.impl().callDepth = 1;
    // The limit of ~0u shuts out no priority, so the call depth is what keeps the clock at 0.
    f.impl().runThreads(~0u, 1000);
    EXPECT_EQ(f.emulator->cycles(), 0u);
    f.impl().callDepth = 0;
}

TEST(IopEmulator, RepeatedInterruptIsDeliveredAgain) {
    EmulatorFixture f;
    auto& impl = f.impl();
    // Handler at 0x4000 counts its calls in the word at 0x5000.
    f.place(0x4000, {lw(8, 0, 0x5000), kNop, addiu(8, 8, 1), enc_i(43, 0, 8, 0x5000), 0x03E00008, kNop});
    impl.intrman.handlers[9] = {0x4000, 0, 0};
    impl.intrman.enabled[9] = true;
    impl.raiseInterrupt(9);
    // Raised twice before any delivery: the second request must not be merged with the first.
    impl.raiseInterrupt(9);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 1u);
    // One delivery runs the handler once. The request that is left makes the next delivery due at
    // the present cycle, and with none left the due time is kNever.
    EXPECT_EQ(impl.nextIrqDue, impl.cycles);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 2u);
    EXPECT_EQ(impl.nextIrqDue, kNever);

    // Raising does not depend on the master switch, delivery does.
    f.memory().setICtrl(0);
    impl.raiseInterrupt(9);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 2u); // stays pending while interrupts are off
    f.memory().setICtrl(1);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 3u);
}

// An enabled handler on line 0 is called at each vblank; once released, the line is no longer raised.
TEST(IopEmulator, VblankInterruptComesOncePerField) {
    EmulatorFixture f;
    auto& impl = f.impl();
    f.place(0x4000, {lw(8, 0, 0x5000), kNop, addiu(8, 8, 1), enc_i(43, 0, 8, 0x5000), 0x03E00008, kNop});
    IopContext ctx{};
    // Calls an intrman export as a guest import would, with its arguments in a0 to a3. As used
    // here, 4 registers the handler in a2 for the line in a0, 6 enables the line and 5 releases
    // it.
    auto intrman = [&](uint32_t n, uint32_t a0, uint32_t a2 = 0) {
        ctx.gpr[reg::a0] = a0, ctx.gpr[reg::a1] = 0, ctx.gpr[reg::a2] = a2, ctx.gpr[reg::a3] = 0;
        impl.dispatchImport(IopImportRef{"intrman", uint16_t(n), 0x101, true}, ctx);
    };
    intrman(4, 0, 0x4000);
    intrman(6, 0);
    // No thread exists; the enabled vblank handler by itself counts as work.
    EXPECT_TRUE(f.emulator->hasPendingWork());
    // Three periods and a margin of 10 cycles for the third call.
    f.emulator->advanceEeCycles(8 * (3 * kVblankPeriod + 10));
    EXPECT_EQ(f.memory().read32(0x5000), 3u);
    intrman(5, 0);
    f.emulator->advanceEeCycles(8 * 2 * kVblankPeriod);
    EXPECT_EQ(f.memory().read32(0x5000), 3u);
    EXPECT_FALSE(f.emulator->hasPendingWork());
}

// Line 11 comes at the end of each vblank, E cycles after its start, beside line 0.
TEST(IopEmulator, VblankEndInterruptFollowsEachStart) {
    EmulatorFixture f;
    auto& impl = f.impl();
    // Two handlers, each counting into its own word.
    f.place(0x4000, {lw(8, 0, 0x5000), kNop, addiu(8, 8, 1), enc_i(43, 0, 8, 0x5000), 0x03E00008, kNop});
    f.place(0x4100, {lw(8, 0, 0x5004), kNop, addiu(8, 8, 1), enc_i(43, 0, 8, 0x5004), 0x03E00008, kNop});
    IopContext ctx{};
    auto intrman = [&](uint32_t n, uint32_t a0, uint32_t a2 = 0) {
        ctx.gpr[reg::a0] = a0, ctx.gpr[reg::a1] = 0, ctx.gpr[reg::a2] = a2, ctx.gpr[reg::a3] = 0;
        impl.dispatchImport(IopImportRef{"intrman", uint16_t(n), 0x101, true}, ctx);
    };
    intrman(4, kVblankEndLine, 0x4100);
    intrman(6, kVblankEndLine);
    // One cycle short of the first end; the next batch carries the clock 199 cycles past it.
    f.emulator->advanceEeCycles(8 * (kVblankEnd - 1));
    EXPECT_EQ(f.memory().read32(0x5004), 0u);
    f.emulator->advanceEeCycles(8 * 200);
    EXPECT_EQ(f.memory().read32(0x5004), 1u);
    intrman(4, kVblankLine, 0x4000);
    intrman(6, kVblankLine);
    f.emulator->advanceEeCycles(8 * (kVblankPeriod - 200)); // just past the first start
    EXPECT_EQ(f.memory().read32(0x5000), 1u);
    EXPECT_EQ(f.memory().read32(0x5004), 1u);
    f.emulator->advanceEeCycles(8 * kVblankEnd);
    EXPECT_EQ(f.memory().read32(0x5004), 2u);
}

TEST(IopEmulator, ResetRestartsIdsAndArena) {
    EmulatorFixture f;
    f.impl().nextModuleId = 5;
    f.impl().arenaCursor = 0x20000;
    f.emulator->reset();
    EXPECT_EQ(f.impl().nextModuleId, 1u);
    // The values set above differ from the initial ones, so the test fails if reset leaves them
    // alone.
    EXPECT_EQ(f.impl().arenaCursor, 0x10000u);
}

TEST(IopEmulator, MemoryWindows) {
    EmulatorFixture f;
    EXPECT_TRUE(f.emulator->isRangeValid(0x001FFFF0, 16));
    // The whole of RAM in one range, through the 0x80000000 view; one byte beyond the end, as in
    // the 17-byte case below, makes a range invalid.
    EXPECT_TRUE(f.emulator->isRangeValid(0x80000000, 0x200000));
    EXPECT_TRUE(f.emulator->isRangeValid(0xA0100000, 4));
    EXPECT_FALSE(f.emulator->isRangeValid(0x00200000, 1));
    EXPECT_FALSE(f.emulator->isRangeValid(0x20000000, 4));
    EXPECT_FALSE(f.emulator->isRangeValid(0x001FFFF0, 17));
    EXPECT_TRUE(f.emulator->isRangeValid(0x001FFFFF, 1));
    EXPECT_TRUE(f.emulator->isRangeValid(0x80200000 - 4, 4));
}

// A thread that deletes itself by id is refused, as on the console (it is not dormant), and goes on; once its
// entry has returned it is dormant and can be deleted, with its stack.
TEST(IopEmulator, ThreadDeletingItselfIsRefusedAndGoesOn) {
    EmulatorFixture f;
    auto& impl = f.impl();
    // Thread code at 0x4000: GetThreadId via the import stub at 0x6000, then DeleteThread(id), whose answer
    // goes to 0x5000.
    f.memory().write32(0x5FEC, kImportTableMagic);
    // The table header starts 20 bytes before the stubs: the version at offset 8 and the
    // eight-byte name at 12, which ends exactly at 0x6000.
    f.memory().write16(0x5FEC + 8, 0x0101);
    f.memory().writeBlock(0x5FEC + 12, "thbase\0\0", 8);
    // Each stub is a jr ra whose delay slot carries the export number in its low half: 0x14 for
    // the first, 5 for the second. Two zero words end the table.
    f.place(0x6000, {0x03E00008, 0x24000014, 0x03E00008, 0x24000005, 0, 0});
    constexpr uint32_t s0 = 16;
    // The return address is saved in s0 first because both jal overwrite ra. The id moves from v0
    // to a0 before the second call, and the final jr goes back through s0, which lets the entry
    // return and the thread become dormant.
    f.place(0x4000, {addu(s0, reg::ra, 0), enc_i(3, 0, 0, 0x6000 >> 2), kNop, addu(reg::a0, reg::v0, 0),
                     enc_i(3, 0, 0, 0x6008 >> 2), kNop, enc_i(43, 0, reg::v0, 0x5000),
                     enc_r(s0, 0, 0, 0, 8) /* jr s0 */, kNop});
    // The last three words are the entry, the stack size and the priority.
    const uint32_t block[5] = {0, 0, 0x4000, 0x800, 10};
    for (uint32_t i = 0; i < 5; ++i)
        f.memory().write32(0x1000 + 4 * i, block[i]);
    IopContext caller{};
    caller.gpr[reg::a0] = 0x1000;
    // Export 4 creates the thread and answers with its id in v0; 6 starts it, and 5 further down
    // deletes it.
    impl.threads.handleThreadExport(4, caller, 0);
    const int32_t id = int32_t(caller.gpr[reg::v0]);
    caller.gpr[reg::a0] = uint32_t(id);
    impl.threads.handleThreadExport(6, caller, 0);
    // Counted while the thread exists, so its stack is among the blocks and the final count has to
    // be one lower.
    const size_t blocks = f.memory().heapBlocks().size();
    f.emulator->advanceEeCycles(8 * 1000);
    // The refusal came back to the thread, which stored it, so it was still running after the
    // call.
    EXPECT_EQ(int32_t(f.memory().read32(0x5000)), -414);
    ASSERT_EQ(f.emulator->threadCount(), 1);
    EXPECT_EQ(impl.threads.thread(id)->state, IopThreadState::Dormant);
    caller.gpr[reg::a0] = uint32_t(id);
    impl.threads.handleThreadExport(5, caller, 0);
    EXPECT_EQ(int32_t(caller.gpr[reg::v0]), 0);
    EXPECT_EQ(f.emulator->threadCount(), 0);
    EXPECT_EQ(f.memory().heapBlocks().size(), blocks - 1);
}

} // namespace
} // namespace kiro::iop

namespace kiro::iop {
namespace {

struct CountingSound {
    // Shared by all uses in the process, so the test clears the list before it counts.
    static inline std::vector<uint64_t> advances;
    static inline int pendingEvents = 0;
    static void write16(void*, uint32_t, uint16_t) {}
    static uint16_t read16(void*, uint32_t) { return 0; }
    static void dma(void*, uint32_t, const uint8_t*, uint32_t) {}
    static void dmaIn(void*, uint32_t, uint8_t*, uint32_t) {}
    static void advance(void*, uint64_t cycles) { advances.push_back(cycles); }
    // Hands out one event per call until none is left; the 0 then tells the caller to stop asking.
    static int poll(void*, int32_t* kind, uint64_t*) {
        if (pendingEvents == 0) return 0;
        --pendingEvents;
        *kind = kSpu2EventInterrupt;
        return 1;
    }
};

TEST(IopEmulator, IdleSkipsAreBoundedBySoundDeviceInterval) {
    IopSpu2Device device{nullptr,
                         CountingSound::write16,
                         CountingSound::read16,
                         CountingSound::dma,
                         CountingSound::dmaIn,
                         CountingSound::advance,
                         CountingSound::poll,
                         nullptr,
                         nullptr,
                         nullptr,
                         0};
    // Installed before the emulator is built and removed after it is gone, which is what the inner
    // braces are for.
    set_iop_spu2_device(&device);
    {
        testing::EmulatorFixture f;
        // Drops whatever was recorded while the emulator was set up, so the sum covers this batch
        // alone.
        CountingSound::advances.clear();
        f.emulator->advanceEeCycles(8 * 0x10000);
        EXPECT_EQ(f.emulator->cycles(), 0x10000u);
        uint64_t total = 0;
        for (uint64_t step : CountingSound::advances) {
            // Even with nothing to run the clock may not jump to its target: 0x10000 cycles need
            // at least three steps of up to 0x6000. The sum then shows that the device was told of
            // each cycle once.
            EXPECT_LE(step, 0x6000u);
            total += step;
        }
        EXPECT_EQ(total, 0x10000u);
        // An SPU2 interrupt raises line 9, whose handler counts its calls in the word at 0x5000.
        f.place(0x4000, {testing::lw(8, 0, 0x5000), testing::kNop, testing::addiu(8, 8, 1),
                         testing::enc_i(43, 0, 8, 0x5000), 0x03E00008, testing::kNop});
        f.impl().intrman.handlers[9] = {0x4000, 0, 0};
        f.impl().intrman.enabled[9] = true;
        CountingSound::pendingEvents = 1;
        f.emulator->advanceEeCycles(8);
        EXPECT_EQ(f.memory().read32(0x5000), 1u);
    }
    set_iop_spu2_device(nullptr);
}

} // namespace
} // namespace kiro::iop

namespace kiro::iop {
namespace {

using testing::addiu;
using testing::enc_i;
using testing::kNop;
using testing::lw;

// Guest code at 0x4000 that adds one to the word at 0x5000 and returns.
void place_counter(testing::EmulatorFixture& f) {
    // The nop after lw fills the load delay; without it addiu would add to the old r8. Opcode 43
    // is sw, and v0 is not touched, so the caller gets back the value it had.
    f.place(0x4000, {lw(8, 0, 0x5000), kNop, addiu(8, 8, 1), enc_i(43, 0, 8, 0x5000), 0x03E00008, kNop});
}

TEST(IopEmulator, ScheduledCallbacksRunWhenDue) {
    testing::EmulatorFixture f;
    place_counter(f);
    // The key is the cycle at which the callback is due.
    f.impl().callbacks.emplace(100, IopGuestCallback{0x4000, 0, 0});
    f.impl().callbacks.emplace(100, IopGuestCallback{0, 0, 0}); // a null function is dropped
    // Stops one cycle before the callbacks are due, which shows that they do not run early.
    f.emulator->advanceEeCycles(8 * 99);
    EXPECT_EQ(f.memory().read32(0x5000), 0u);
    f.emulator->advanceEeCycles(8 * 10);
    EXPECT_EQ(f.memory().read32(0x5000), 1u);
    EXPECT_TRUE(f.impl().callbacks.empty());
}

TEST(IopEmulator, TimerOverflowHandlerFiresDuringBatches) {
    testing::EmulatorFixture f;
    place_counter(f);
    auto& t = f.impl().timers;
    IopContext ctx{};
    // Puts the arguments in a0 onwards, calls the timrman export of that number and returns v0.
    // Argument registers that are not given keep their value from the call before.
    auto timer = [&](uint32_t number, std::initializer_list<uint32_t> args) {
        uint32_t i = 0;
        for (uint32_t a : args)
            ctx.gpr[reg::a0 + i++] = a;
        iop_timrman_export(t, number, ctx, f.emulator->cycles(), f.impl(), false);
        return ctx.gpr[reg::v0];
    };
    const uint32_t id = timer(4, {1, 16, 1});
    timer(22, {id, 1, 0, 1});
    timer(21, {id, 0x4000, 0}); // the handler leaves v0 at 0, which stops the counter
    timer(23, {id});
    // The counter is 16 bits wide and wraps at 65536, so after 65535 cycles it is at its last
    // value; the next two carry it over.
    f.emulator->advanceEeCycles(8 * 65535);
    EXPECT_EQ(f.memory().read32(0x5000), 0u);
    f.emulator->advanceEeCycles(8 * 2);
    EXPECT_EQ(f.memory().read32(0x5000), 1u);
    EXPECT_FALSE(t.timers[2].counting);
    // The stopped counter was the last thing the emulator was waiting for.
    EXPECT_FALSE(f.emulator->hasPendingWork());
}

TEST(IopEmulator, RunThreadsRespectsThePriorityLimit) {
    testing::EmulatorFixture f;
    place_counter(f);
    auto& tm = f.impl().threads;
    IopContext caller{};
    // Creates and starts a thread on the counting code; the id passes from v0 of the first call to
    // a0 of the second.
    auto start = [&](uint32_t priority) {
        const uint32_t block[5] = {0, 0, 0x4000, 0x800, priority};
        for (uint32_t i = 0; i < 5; ++i)
            f.memory().write32(0x1000 + 4 * i, block[i]);
        caller.gpr[reg::a0] = 0x1000;
        tm.handleThreadExport(4, caller, 0);
        caller.gpr[reg::a0] = caller.gpr[reg::v0];
        tm.handleThreadExport(6, caller, 0);
    };
    start(50);
    // Lower numbers are more urgent: under a limit of 40 the thread of priority 50 has to wait.
    f.impl().runThreads(40, 1000);
    EXPECT_EQ(f.memory().read32(0x5000), 0u);
    start(30);
    f.impl().runThreads(40, 1000);
    // The count is 1 and not 2: the thread of priority 30 ran, and the one of 50 is still waiting.
    EXPECT_EQ(f.memory().read32(0x5000), 1u);
}

} // namespace
} // namespace kiro::iop
