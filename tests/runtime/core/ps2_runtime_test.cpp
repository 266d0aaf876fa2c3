/*
 * Checks the runtime's core: the start block, power-on registers, guest branches, the function
 * table, dispatch history and the guest heap. Fixture tests share a ready runtime, its register
 * context and guest memory, on top of a module set up once for the process. The branch tests turn
 * on the result of guestBranch: true lets the calling native function go on at the return address,
 * false makes it end with the next address in pc or a stop or switch waiting.
 */
#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/module/function_table.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

// Registered during static initialization, before the tests start. GoogleTest takes ownership of
// the environment, so nothing here deletes it; the variable exists to make the call happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ValidModuleEnvironment);

TEST_F(RuntimeTest, StartBlockIsPublishedAtTheRuntimePointer) {
    RuntimeStartBlock* block = runtime_start_block(runtime.get());
    EXPECT_EQ(block, &runtime->startBlock());
    EXPECT_EQ(block->table_base, 0u);
    EXPECT_EQ(block->table_end, 0x1000000u);
    // One slot for each 4-byte instruction address: 0x1000000 / 4 = 0x400000.
    EXPECT_EQ(block->table_slots, 0x400000u);
    EXPECT_EQ(block->function_table, dense_function_table());
    EXPECT_EQ(block->timer_countdown, ~uint64_t{0});
    EXPECT_EQ(block->stop_requested, 0);
    runtime->requestStop();
    // Read through the pointer taken before the request, so the block is live state and not a
    // snapshot.
    EXPECT_EQ(block->stop_requested, 1);
}

TEST_F(RuntimeTest, PowerOnContext) {
    EXPECT_EQ(ctx->vf[0][3], 1.0f);
    EXPECT_EQ(ctx->vu0_q, 1.0f);
    // This register is kept as raw bits; 0x3F800000 is 1.0f.
    EXPECT_EQ(ctx->vu0_r[2], 0x3F800000u);
    EXPECT_EQ(ctx->cop0_random, 47u);
    EXPECT_EQ(ctx->cop0_status, 0x00010001u);
    EXPECT_EQ(ctx->cop0_prid, 0x2E20u);
    EXPECT_EQ(ctx->r[kRegSp].ud[0], 0u);
}

TEST(RuntimeInitialize, NeedsTheHostsWindow) {
    PS2Runtime runtime;
    testing::internal::CaptureStderr();
    // setHostOwnsWindow(true) is left out on purpose. The whole of stderr is compared, so any
    // further output would fail the test too.
    EXPECT_FALSE(runtime.initialize());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor] this build of the runtime has no window of its own: call setHostOwnsWindow(true) before "
              "initialize()\n");
    EXPECT_NE(runtime.memory().rdram(), nullptr); // memory and binding did succeed
    EXPECT_TRUE(runtime.syncCoreSubsystems());
}

TEST(RuntimeSessionEpoch, ReadWithAutomaticBase) {
    ::setenv("QOR_SESSION_EPOCH", "0x10", 1);
    {
        // The runtime is built while the variable is set, and its scope ends before the variable
        // is removed. "0x10" must read as 16, so the prefix picks the base.
        PS2Runtime runtime;
        EXPECT_TRUE(runtime.hasSessionEpoch());
        EXPECT_EQ(runtime.guestClockSeconds(), 16u);
    }
    ::unsetenv("QOR_SESSION_EPOCH");
    // A second runtime, built without the variable, has no epoch and its clock reads 0. Removing
    // the variable also keeps it from the tests that follow.
    PS2Runtime runtime;
    EXPECT_FALSE(runtime.hasSessionEpoch());
    EXPECT_EQ(runtime.guestClockSeconds(), 0u);
}

TEST_F(RuntimeTest, GuestCallRunsTheModulesCodeOnGuestMemory) {
    // The word 41 and the argument 1 must come back as 42, both in memory and in v0.
    put32(0x200000, 41);
    ctx->r[kRegA0].ud[0] = 0x200000;
    ctx->r[kRegA1].ud[0] = 1;
    ctx->pc = 0x1000;
    // The fixture's main calls its callee through the guest-branch entry, then ends with pc = 0.
    const bool back = PS2Runtime::guestBranch(runtime.get(), rdram, ctx, kFixtureMain, 0x1000, 0x1008,
                                              kBranchDirectCall, "jal");
    // The code ran to its end, yet the result is false: pc is 0 and not the return address 0x1008,
    // so the caller may not go on.
    EXPECT_FALSE(back);
    EXPECT_EQ(ctx->pc, 0u);
    EXPECT_EQ(get32(0x200004), 42u);
    EXPECT_EQ(ctx->r[kRegV0].ud[0], 42u);
    EXPECT_EQ(rdram[0x200008], 0x55);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rdram[0x200010 + i], i + 1);
}

// The callee returns with pc still at the call's own 0x1000. The branch takes that as a normal
// return, moves pc to 0x1008 and lets the caller continue.
TEST_F(RuntimeTest, CallThatLeavesPcContinuesAtTheReturnAddress) {
    put32(0x200000, 1);
    ctx->r[kRegA0].ud[0] = 0x200000;
    ctx->pc = 0x1000;
    EXPECT_TRUE(PS2Runtime::guestBranch(runtime.get(), rdram, ctx, kFixtureCallee, 0x1000, 0x1008,
                                        kBranchIndirectCall, "jalr"));
    EXPECT_EQ(ctx->pc, 0x1008u);
}

// Stands for a callee that sends the guest to an address other than the caller's return address.
void jumps_elsewhere(uint8_t*, R5900Context* c, PS2Runtime*) {
    c->pc = 0x600000;
}
// Stands for a callee that returns normally without touching pc.
void leaves_pc(uint8_t*, R5900Context*, PS2Runtime*) {}

TEST_F(RuntimeTest, CallEndsTheNativeFunctionWhenPcMovesOrAStopIsPending) {
    ASSERT_TRUE(replaceFunction(0x500000, &jumps_elsewhere));
    ASSERT_TRUE(replaceFunction(0x500010, &leaves_pc));
    ctx->pc = 0x1000;
    EXPECT_FALSE(
        PS2Runtime::guestBranch(runtime.get(), rdram, ctx, 0x500000, 0x1000, 0x1008, kBranchDirectCall, ""));
    EXPECT_EQ(ctx->pc, 0x600000u);
    ctx->pc = 0x1000;
    // With a switch pending, even a callee that leaves pc alone ends the caller, and pc stays at
    // 0x1000 instead of moving on to 0x1008.
    runtime->startBlock().switch_pending = 1;
    EXPECT_FALSE(
        PS2Runtime::guestBranch(runtime.get(), rdram, ctx, 0x500010, 0x1000, 0x1008, kBranchDirectCall, ""));
    EXPECT_EQ(ctx->pc, 0x1000u);
    // Cleared first, so that the last refusal can come from the stop request alone.
    runtime->startBlock().switch_pending = 0;
    runtime->requestStop();
    EXPECT_FALSE(
        PS2Runtime::guestBranch(runtime.get(), rdram, ctx, 0x500010, 0x1000, 0x1008, kBranchDirectCall, ""));
}

// A jump or a return does not come back to its caller, so the return address passed is 0. The
// result is false with pc at the target, and as nothing was missing, nothing is logged.
TEST_F(RuntimeTest, JumpsOnlySetPc) {
    ctx->pc = 0x1000;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PS2Runtime::guestBranch(runtime.get(), rdram, ctx, kFixtureCallee, 0x1000, 0,
                                         kBranchIndirectJump, "jr"));
    EXPECT_EQ(ctx->pc, kFixtureCallee);
    EXPECT_FALSE(
        PS2Runtime::guestBranch(runtime.get(), rdram, ctx, kFixtureLast, 0x1000, 0, kBranchReturn, "jr"));
    EXPECT_EQ(ctx->pc, kFixtureLast);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RuntimeTest, OnlyTheFirstMissingTargetIsReported) {
    ctx->pc = 0x1000;
    ctx->r[kRegA0].ud[0] = 0x1FFFFFE; // 4 bytes there would cross the end of RDRAM
    // s0 points to readable memory whose second word, 0x300100, is followed as the record, so the
    // report must show 0x11 and then 0x22.
    ctx->r[kRegS0].ud[0] = 0x300000;
    put32(0x300000, 0x11);
    put32(0x300004, 0x300100); // s0[4]: the record
    put32(0x300100, 0x22);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PS2Runtime::guestBranch(runtime.get(), rdram, ctx, 0x400000, 0x1004, 0x100C,
                                         kBranchDirectCall, nullptr));
    EXPECT_EQ(ctx->pc, 0x400000u);
    // A second missing target still sets pc but adds no line; the newline count at the end checks
    // this.
    EXPECT_FALSE(PS2Runtime::guestBranch(runtime.get(), rdram, ctx, 0x01000004, 0x1004, 0x100C,
                                         kBranchIndirectJump, "jr"));
    EXPECT_EQ(ctx->pc, 0x01000004u);
    const std::string err = testing::internal::GetCapturedStderr();
    // The report shows pc=0x1000, the value before the branch moved it, and a null op as
    // "<unknown>". The comparison stops at "trace=", leaving the history after it open.
    EXPECT_EQ(
        err.rfind("[guest-branch:missing-target] kind=DirectCall op=<unknown> source=0x1004 target=0x400000 "
                  "pc=0x1000 ra=0x0 sp=0x0 gp=0x0 a0=0x1fffffe a1=0x0 a2=0x0 a3=0x0 s0=0x300000 s1=0x0 "
                  "v0=0x0 v1=0x0 a0Readable=no a0[0]=0x0 a0[4]=0x0 a0[8]=0x0 a0[c]=0x0 s0Readable=yes "
                  "s0[0]=0x11 s0[4]=0x300100 s0[8]=0x0 s0[c]=0x0 recordReadable=yes record[0]=0x22 "
                  "record[4]=0x0 record[8]=0x0 record[c]=0x0 vtableReadable=no vtbl[0]=0x0 vtbl[4]=0x0 "
                  "vtbl[8]=0x0 vtbl[c]=0x0 codeRegion=no policy=1 trace=",
                  0),
        0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(RuntimeTest, ReplacingFunctionsStaysInsideTheTable) {
    testing::internal::CaptureStderr();
    // The table's end is exclusive, so 0x1000000 is already outside. The next address is inside
    // the range but not a multiple of 4, and is refused with the same message.
    EXPECT_FALSE(replaceFunction(0x01000000, &leaves_pc));
    EXPECT_FALSE(replaceFunction(0x00500002, &leaves_pc));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[function-table] cannot replace guest PC 0x1000000: outside generated dense table [0x0, 0x1000000)\n"
        "[function-table] cannot replace guest PC 0x500002: outside generated dense table [0x0, "
        "0x1000000)\n");
    // No other test here replaces 0x500020, so this holds whatever ran before.
    EXPECT_FALSE(is_function_replaced(0x00500020));
    EXPECT_TRUE(replaceFunction(0x00500020, &leaves_pc));
    EXPECT_TRUE(is_function_replaced(0x00500020));
    EXPECT_FALSE(is_function_replaced(0x01000000));
    EXPECT_FALSE(is_function_replaced(kFixtureMain)); // a module entry is not a replacement
    EXPECT_FALSE(guest_function_exists(runtime.get(), 0));
    EXPECT_TRUE(guest_function_exists(runtime.get(), kFixtureLast));
    EXPECT_FALSE(guest_function_exists(runtime.get(), kFixtureLast + 4));
    EXPECT_EQ(lookup_guest_function(runtime.get(), 0x00500020), &leaves_pc);
    // A misaligned address finds nothing; it is not rounded down to the replaced entry at
    // 0x500020.
    EXPECT_EQ(lookup_guest_function(runtime.get(), 0x00500021), nullptr);
}

TEST(DispatchHistory, KeepsTheLast64OldestFirst) {
    // Drops whatever earlier tests dispatched, since the history is shared by the process.
    clear_dispatch_history();
    EXPECT_EQ(format_dispatch_history(), "(empty)");
    for (uint32_t a = 1; a <= 3; ++a)
        record_dispatch(a * 0x10);
    EXPECT_EQ(format_dispatch_history(), "0x10 -> 0x20 -> 0x30");
    clear_dispatch_history();
    // Of 70 records the first 6 fall out: 7 to 70 remain, ending in 0x46, and 64 entries are
    // joined by 63 arrows.
    for (uint32_t a = 1; a <= 70; ++a)
        record_dispatch(a);
    const std::string h = format_dispatch_history();
    EXPECT_EQ(h.rfind("0x7 -> 0x8 -> ", 0), 0u) << h;
    EXPECT_TRUE(h.ends_with(" -> 0x45 -> 0x46")) << h;
    EXPECT_EQ(std::count(h.begin(), h.end(), '>'), 63);
}

TEST(BranchKinds, Names) {
    EXPECT_STREQ(branch_kind_name(kBranchDirectJump), "DirectJump");
    EXPECT_STREQ(branch_kind_name(kBranchReturn), "Return");
    // A value outside the known kinds still gives a printable name.
    EXPECT_STREQ(branch_kind_name(9), "Unknown");
}

TEST_F(RuntimeTest, GuestHeapZeroesGuestMemory) {
    // The first allocation is expected at 0xF1000, so the memory there is dirtied beforehand. The
    // 4 * 16 = 64 zero bytes must then come from the allocation itself.
    std::memset(rdram + 0xF1000, 0xAB, 0x100);
    const uint32_t a = runtime->guestCalloc(4, 16, 0);
    EXPECT_EQ(a, 0xF1000u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(rdram[a + i], 0);
    runtime->setHeapRange(0x300000, 0x1000000);
    EXPECT_EQ(runtime->heapEnd(), 0x1000000u);
}

} // namespace
