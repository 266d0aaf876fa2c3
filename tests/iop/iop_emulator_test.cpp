/*
 * Drives the emulator through its public calls and through its internal state, with small guest
 * programs written straight into RAM. Several tests set fields such as the call depth by hand to
 * reach a state directly, and put them back before the fixture is destroyed.
 */
#include "iop_test_support.h"

#include <gtest/gtest.h>

namespace kiro::iop {
namespace {

using namespace testing;

TEST(IopEmulator, EeCyclesConvertEightToOne) {
    EmulatorFixture f;
    // Seven EE cycles are less than one IOP cycle and are carried over: 7 + 1 makes the first,
    // then 15 more make one and leave 7.
    f.emulator->advanceEeCycles(7);
    EXPECT_EQ(f.emulator->cycles(), 0u);
    f.emulator->advanceEeCycles(1);
    EXPECT_EQ(f.emulator->cycles(), 1u);
    f.emulator->advanceEeCycles(15);
    EXPECT_EQ(f.emulator->cycles(), 2u);
    EXPECT_EQ(f.impl().eeRemainder, 7u);
    f.emulator->advanceEeCycles(8 * 5000); // idle: straight to the target
    EXPECT_EQ(f.emulator->cycles(), 5002u);
}

TEST(IopEmulator, SentinelsAndPcOutsideRam) {
    EmulatorFixture f;
    // Reaching a sentinel stops the context without spending a cycle of the budget.
    for (uint32_t pc : {kThreadExitSentinel, kGuestCallSentinel}) {
        IopContext ctx{};
        ctx.pc = pc;
        EXPECT_EQ(f.impl().execute(ctx, 10), 0u);
        EXPECT_TRUE(ctx.stopped);
    }
    IopContext ctx{};
    // The first address past the 2 MB of RAM.
    ctx.pc = 0x00200000;
    f.impl().execute(ctx, 10);
    EXPECT_TRUE(ctx.stopped);
    EXPECT_TRUE(f.host.logged("[IOP] execution outside RAM pc=0x200000"));
    // Both addresses are windows onto physical 0x1000, where the routine is placed.
    for (uint32_t pc : {0x80001000u, 0xA0001000u}) {
        f.place(0x1000, {addiu(reg::v0, 0, 9), 0x03E00008, kNop});
        EXPECT_EQ(f.impl().callGuest(pc, 0, 0, 0, 0, 0), 9u);
    }
}

TEST(IopEmulator, GuestCallStacks) {
    EmulatorFixture f;
    auto& impl = f.impl();
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1FFEE0u);
    // Each depth has its own stack 0x2000 below the previous one: 6 * 0x2000 = 0xC000 under
    // 0x1FFEE0 is 0x1F3EE0.
    impl.callDepth = 6;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1F3EE0u);
    // One more step would give 0x1F1EE0; from this depth another stack is used instead.
    impl.callDepth = 7;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1EFFE0u);
    IopContext outer{};
    // With a context running, the nested call continues below that context's stack pointer, at an
    // address that is a multiple of 16.
    outer.gpr[reg::sp] = 0x1F3E88;
    impl.current = &outer;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1F3E40u);
    outer.gpr[reg::sp] = 0x1F0040;
    EXPECT_EQ(impl.guestCallContext(0, 0).gpr[reg::sp], 0x1EFFE0u);
    // outer is destroyed before the fixture, so the pointer must not outlive this scope.
    impl.current = nullptr;
    impl.callDepth = 0;
}

TEST(IopEmulator, RunThreadsDoesNothingInsideAGuestCall) {
    EmulatorFixture f;
    f.impl().callDepth = 1;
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
    // Two raises before any delivery are not merged. The first delivery runs the handler once and
    // marks the next one as due now; the second runs it again and leaves nothing due.
    impl.raiseInterrupt(9);
    impl.raiseInterrupt(9);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 1u);
    EXPECT_EQ(impl.nextIrqDue, impl.cycles);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 2u);
    EXPECT_EQ(impl.nextIrqDue, kNever);

    f.memory().setICtrl(0);
    impl.raiseInterrupt(9);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 2u); // stays pending while interrupts are off
    f.memory().setICtrl(1);
    impl.deliverInterrupts();
    EXPECT_EQ(f.memory().read32(0x5000), 3u);
}

TEST(IopEmulator, ResetRestartsIdsAndArena) {
    EmulatorFixture f;
    f.impl().nextModuleId = 5;
    f.impl().arenaCursor = 0x20000;
    f.emulator->reset();
    EXPECT_EQ(f.impl().nextModuleId, 1u);
    EXPECT_EQ(f.impl().arenaCursor, 0x10000u);
}

// The 2 MB of RAM show at 0, 0x80000000 and 0xA0000000. A range may end exactly at the limit:
// 0x1FFFF0 + 16 is 0x200000 and passes, 17 bytes do not.
TEST(IopEmulator, MemoryWindows) {
    EmulatorFixture f;
    EXPECT_TRUE(f.emulator->isRangeValid(0x001FFFF0, 16));
    EXPECT_TRUE(f.emulator->isRangeValid(0x80000000, 0x200000));
    EXPECT_TRUE(f.emulator->isRangeValid(0xA0100000, 4));
    EXPECT_FALSE(f.emulator->isRangeValid(0x00200000, 1));
    EXPECT_FALSE(f.emulator->isRangeValid(0x20000000, 4));
    EXPECT_FALSE(f.emulator->isRangeValid(0x001FFFF0, 17));
    EXPECT_TRUE(f.emulator->isRangeValid(0x001FFFFF, 1));
    EXPECT_TRUE(f.emulator->isRangeValid(0x80200000 - 4, 4));
}

// A thread that deletes itself by id: the run loop finishes its slice on a record that is still alive, then
// the record and its stack are gone.
TEST(IopEmulator, ThreadDeletingItselfEndsCleanly) {
    EmulatorFixture f;
    auto& impl = f.impl();
    // Thread code at 0x4000: GetThreadId via the import stub at 0x6000, then DeleteThread(id).
    f.memory().write32(0x5FEC, kImportTableMagic);
    // Version at offset 8 and name at 12: the 20-byte header ends at 0x6000, right where the stubs
    // begin.
    f.memory().write16(0x5FEC + 8, 0x0101);
    f.memory().writeBlock(0x5FEC + 12, "thbase\0\0", 8);
    // Each stub is a return with the function number in the low half of its second word, 0x14 (20)
    // and then 5. Two zero words end the table.
    f.place(0x6000, {0x03E00008, 0x24000014, 0x03E00008, 0x24000005, 0, 0});
    f.place(0x4000, {enc_i(3, 0, 0, 0x6000 >> 2), kNop, addu(reg::a0, reg::v0, 0),
                     enc_i(3, 0, 0, 0x6008 >> 2), kNop, addiu(reg::v0, 0, 77), 0x03E00008, kNop});
    const uint32_t block[5] = {0, 0, 0x4000, 0x800, 10};
    for (uint32_t i = 0; i < 5; ++i)
        f.memory().write32(0x1000 + 4 * i, block[i]);
    IopContext caller{};
    // Export 4 reads the block at this address and returns the new id in v0; export 6 then takes
    // that id to start the thread.
    caller.gpr[reg::a0] = 0x1000;
    impl.threads.handleThreadExport(4, caller, 0);
    const int32_t id = int32_t(caller.gpr[reg::v0]);
    caller.gpr[reg::a0] = uint32_t(id);
    impl.threads.handleThreadExport(6, caller, 0);
    // Counted while the thread's stack is still allocated, so one block fewer afterwards shows
    // that it was freed.
    const size_t blocks = f.memory().heapBlocks().size();
    f.emulator->advanceEeCycles(8 * 1000);
    EXPECT_EQ(f.emulator->threadCount(), 0);
    EXPECT_EQ(f.memory().heapBlocks().size(), blocks - 1);
}

} // namespace
} // namespace kiro::iop
