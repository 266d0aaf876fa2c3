// The syscall number table, the game's own overrides, and the reports of what is not implemented.
#include "tests/runtime/kernel/kernel_test_host.h"

#include <gtest/gtest.h>

using namespace ee_ctx;

namespace {

// Checks how a syscall number finds its handler, what happens for a number that has none, and how
// a guest replaces a handler through call 116. The first test asks syscallHandler directly, while
// the others issue numbered calls through host.sys and look at the result or at register v0. Each
// test gets its own host and a context that SetUp puts in the power-on state.
struct DispatchTest : ::testing::Test {
    TestKernelHost host;
    R5900Context c{};
    void SetUp() override { reset_power_on(c); }
};

TEST_F(DispatchTest, NumbersReachTheirHandlersAndAliasesShareThem) {
    using namespace ps2_syscalls;
    struct Case {
        int32_t number;
        GuestFunction handler;
    };
    const Case cases[] = {
        {32, CreateThread},   {252, SetAlarm},      {-253, SetAlarm},   {-255, ReleaseAlarm},
        {254, ReleaseAlarm},  {4, Exit},            {35, ExitThread},   {-38, TerminateThread},
        {-73, iDeleteSema},   {-26, EnableIntc},    {-29, DisableDmac}, {-104, ZeroResult},
        {124, NoEffect},      {127, GetMemorySize}, {131, wordSearch},  {61, heapAreaSetup},
        {-122, sceSifGetReg},
    };
    for (const Case& k : cases)
        EXPECT_EQ(syscallHandler(k.number), k.handler) << k.number;
    // The sign is part of the number: -26, -38, -73, -253 and -255 have handlers above, but 26,
    // 38, 73, 253 and 255 must find none. A lookup by absolute value would fail here.
    for (int32_t unknown : {0, 3, 5, 26, 38, 42, 59, 63, 73, 96, 114, 117, 123, 128, 253, 255, -1, -256, 300})
        EXPECT_EQ(syscallHandler(unknown), nullptr) << unknown;
}

TEST_F(DispatchTest, UnknownNumberReportsHitsOnFirstAndEvery5000thAndAnswersZero) {
    int hitLines = 0;
    for (int i = 1; i <= 10000; ++i) {
        // The non-zero seed proves that the call itself writes the zero answer.
        set_gpr_u64(c, kV0, 9);
        // Capturing each call separately ties a hit line to the iteration that printed it.
        testing::internal::CaptureStderr();
        host.sys(c, 0x6D);
        const std::string err = testing::internal::GetCapturedStderr();
        if (i == 1) {
            EXPECT_NE(err.find("[Syscall TODO] encoded=0x6d"), std::string::npos) << err;
            EXPECT_NE(err.find("Chosen=0x6d"), std::string::npos);
        }
        if (err.find("-> Unknown syscallId=0x6d hits=") != std::string::npos) {
            ++hitLines;
            EXPECT_TRUE(i == 1 || i == 5000 || i == 10000) << i;
        }
        EXPECT_EQ(gpr_u64(c, kV0), 0u);
    }
    EXPECT_EQ(hitLines, 3);
}

TEST_F(DispatchTest, Syscall124LeavesV0AndGetMemorySizeAnswers32MiB) {
    set_gpr_u64(c, kV0, 0x1234);
    host.sys(c, 124);
    EXPECT_EQ(gpr_u64(c, kV0), 0x1234u);
    EXPECT_EQ(host.sys(c, 127), 0x2000000);
}

TEST_F(DispatchTest, SetSyscallOverrideRunsTheGamesHandlerAndItsOwnNumberGetsTheBuiltIn) {
    int32_t innerSema = 0;
    host.fn(0x6000,
            [&](R5900Context& h) { // the game's CreateSema replacement: calls the real one, returns 42
                set_pc(h, 0x6004);
                host.write32(0x320004, 1);
                host.write32(0x320008, 0);
                innerSema = host.sys(h, 64, {0x320000});
            });
    host.fn(0x6004, [&](R5900Context& h) {
        set_gpr_u64(h, kV0, 42);
        set_pc(h, 0);
    });
    int32_t overridden = 0;
    host.fn(0x1000, [&](R5900Context& m) {
        // The next step is set before the call, because the override runs as guest code and its 42
        // can only be read from v0 once control reaches 0x1004.
        set_pc(m, 0x1004);
        EXPECT_EQ(host.sys(m, 116, {64, 0x6000}), 0);
        host.sys(m, 64, {0x320000});
    });
    host.fn(0x1004, [&](R5900Context& m) {
        overridden = static_cast<int32_t>(gpr_u32(m, kV0));
        // Address 0 removes the override.
        host.sys(m, 116, {64, 0});
        host.write32(0x320004, 1);
        EXPECT_GT(host.sys(m, 64, {0x320000}), 0); // built-in again
        host.sys(m, 116, {65, 0x9990});            // not a guest function
        EXPECT_EQ(host.sys(m, 65, {1}), -1);
        set_pc(m, 0);
    });
    host.clock.onWait = [&] { host.sched->requestStop(); };
    host.start(0x1000);
    EXPECT_EQ(overridden, 42);
    EXPECT_GT(innerSema, 0);
}

} // namespace
