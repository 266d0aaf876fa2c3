/*
 * Runs an EeScheduler against a TestKernelHost in which guest functions are lambdas registered by
 * address. A typical test registers its code, starts thread 1 at 0x1000 and then compares the
 * host's logs and counters with the expected order, cycles or times. A guest function ends its
 * thread by setting pc to 0; one that leaves pc alone is dispatched again, which is how the tests
 * build spinning threads. Runs end through requestStop, called from guest code, from the clock's
 * wait hook or from another host thread, or through a thrown fault.
 */
#include "tests/runtime/kernel/kernel_test_host.h"
#include "runtime/memory/guest_exception.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace ee_ctx;

namespace {

// Every thread made with these parameters names the same stack range, so guest bodies must not
// keep data there.
EeThreadParams params(uint32_t entry, int32_t priority) {
    EeThreadParams p;
    p.entry = entry;
    p.initialPriority = priority;
    p.stack = 0x200000;
    p.stackSize = 0x1000;
    return p;
}

struct SchedulerTest : ::testing::Test {
    TestKernelHost host;
    EeScheduler& s = *host.sched;
    // The stop comes at the first clock wait. Guest code must therefore finish before a vblank
    // falls due, since a busy guest waits on the clock there too.
    void stopWhenIdle() {
        host.clock.onWait = [this] { s.requestStop(); };
    }
    void ret(R5900Context& c) { set_pc(c, 0); }
};

TEST_F(SchedulerTest, ResetPublishesThreadOneReadyAtPriorityZero) {
    s.reset(host.ram, host.main);
    const EeKernelSnapshot snap = s.copySnapshot();
    EXPECT_EQ(snap.sequence, 1u);
    ASSERT_EQ(snap.threads.size(), 1u);
    EXPECT_EQ(snap.threads[0].id, 1u);
    EXPECT_EQ(snap.threads[0].state, static_cast<uint8_t>(EeThreadState::Ready));
    EXPECT_EQ(snap.threads[0].currentPriority, 0);
}

TEST_F(SchedulerTest, ReadyQueuesServeLowerPriorityNumbersFirstAndFifoWithin) {
    host.fn(0x1000, [&](R5900Context& c) {
        // Main runs at priority 0, ahead of all four threads, so they are all queued before the
        // first of them runs. Each gets its own entry as its start argument.
        for (auto [entry, prio] : {std::pair{0x2000u, 30}, {0x2100u, 10}, {0x2200u, 30}, {0x2300u, 20}}) {
            const int32_t id = s.createThread(params(entry, prio));
            ASSERT_GT(id, 1);
            ASSERT_EQ(s.startThread(id, entry, c, false), 0);
        }
        ret(c);
    });
    for (uint32_t e : {0x2000u, 0x2100u, 0x2200u, 0x2300u})
        host.fn(e, [&, e](R5900Context& c) {
            host.log.push_back(std::to_string(e - 0x2000) + ":" + std::to_string(arg_u32(c, 0) - 0x2000));
            ret(c);
        });
    stopWhenIdle();
    host.start(0x1000);
    // The numbers are decimal offsets from 0x2000: 0x2100 (priority 10) logs 256, 0x2300 (20) logs
    // 768, then the two threads at 30 follow in start order as 0 and 512. The second half of each
    // entry shows that the start argument reached the first argument register.
    EXPECT_EQ(host.log, (std::vector<std::string>{"256:256", "768:768", "0:0", "512:512"}));
}

TEST_F(SchedulerTest, FunctionThatLeavesPcIsCalledAgainUnlessReplaced) {
    int calls = 0, replacedCalls = 0;
    host.fn(0x1000, [&](R5900Context& c) {
        if (++calls == 3) {
            set_gpr_u64(c, kRa, 0x1100);
            set_pc(c, 0x1200);
        }
    });
    host.fn(0x1200, [&](R5900Context&) { ++replacedCalls; }); // a host handler: returns without touching pc
    // For a replaced address an untouched pc means a return to ra, so control goes on to 0x1100.
    // Without this entry 0x1200 would be dispatched again and again.
    host.replaced.insert(0x1200);
    host.fn(0x1100, [&](R5900Context& c) { ret(c); });
    stopWhenIdle();
    host.start(0x1000);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(replacedCalls, 1);
}

// Code that does not exist, or an exception that no guest code handles, ends the thread after one report and
// then the run, with the fault as the error.
TEST_F(SchedulerTest, MissingTargetOrUnhandledExceptionEndsTheRunAfterOneReport) {
    struct Case {
        const char* name;
        std::function<void(R5900Context&)> code;
        uint32_t target;
        std::string error;
    };
    const Case cases[] = {
        {"a jump into nothing", [](R5900Context& c) { set_pc(c, 0x00ABCDE0); }, 0x00ABCDE0,
         "the guest ran into code that does not exist at 0x00abcde0 (ra 0x00000000)"},
        {"an address error", [](R5900Context& c) { raise_guest_exception(&c, kExcAddressStore); }, 0x80000080,
         "guest exception 5 (address error on store) at pc 0x00001000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a new host, because the fault ends the run and the list of missing
        // targets has to start empty.
        TestKernelHost one;
        EeScheduler& sched = *one.sched;
        one.fn(0x1000, k.code);
        // Needed if the expected fault does not end the run: the idle wait then stops it and
        // ADD_FAILURE reports the case instead of the test hanging.
        one.clock.onWait = [&sched] { sched.requestStop(); };
        try {
            one.start(0x1000);
            ADD_FAILURE() << "the run went on";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), k.error);
        }
        ASSERT_EQ(one.missing.size(), 1u);
        // For the address error the missing target is the vector at 0x80000080, while the error
        // text names 0x1000, the pc that raised it.
        EXPECT_EQ(one.missing[0].first, k.target);
        EXPECT_EQ(one.missing[0].second, "EE scheduler");
        EXPECT_EQ(sched.findThread(1)->state, EeThreadState::Dormant);
    }
}

TEST_F(SchedulerTest, EqualPriorityThreadIsRotatedAfterOneSliceWhenInterruptsAreEnabled) {
    int aRuns = 0, bRuns = 0;
    host.fn(0x1000, [&](R5900Context& c) {
        s.startThread(s.createThread(params(0x2000, 5)), 0, c, false);
        s.startThread(s.createThread(params(0x3000, 5)), 0, c, false);
        ret(c);
    });
    host.fn(0x2000, [&](R5900Context&) { ++aRuns; }); // spins
    host.fn(0x3000, [&](R5900Context& c) {
        ++bRuns;
        s.requestStop();
    });
    host.start(0x1000);
    EXPECT_EQ(bRuns, 1);
    // The slice of 0x10000 cycles began when A was picked; each dispatch costs 8.
    EXPECT_NEAR(aRuns, 0x10000 / 8, 2);
}

TEST_F(SchedulerTest, ThreadWithInterruptsDisabledIsNotRotated) {
    int aRuns = 0, bRuns = 0;
    host.fn(0x1000, [&](R5900Context& c) {
        s.startThread(s.createThread(params(0x2000, 5)), 0, c, false);
        s.startThread(s.createThread(params(0x3000, 5)), 0, c, false);
        ret(c);
    });
    host.fn(0x2000, [&](R5900Context& c) {
        set_cop0(c, Status, 0x10000); // IE clear
        // 30000 dispatches at 8 cycles are 240000 cycles, more than three slices of 65536, so a
        // rotation would have shown. The last call sets IE (bit 0) again and ends the thread,
        // which lets B run.
        if (++aRuns == 30000) {
            set_cop0(c, Status, 0x10001);
            ret(c);
        }
    });
    host.fn(0x3000, [&](R5900Context& c) {
        ++bRuns;
        EXPECT_EQ(aRuns, 30000);
        s.requestStop();
    });
    host.start(0x1000);
    EXPECT_EQ(bRuns, 1);
}

TEST_F(SchedulerTest, IdleSchedulerSleepsUntilTheVblankDeadlineThenJumpsToItsCycle) {
    host.fn(0x1000, [&](R5900Context& c) { ret(c); });
    const uint64_t t0 = host.clock.now;
    host.clock.onWait = [&] {
        // Waits before the second vblank must pass without a stop, or the run would end with too
        // few vblanks.
        if (host.vsyncs >= 2) s.requestStop();
    };
    host.start(0x1000);
    EXPECT_EQ(s.vblankCount(), 2u);
    EXPECT_EQ(host.vsyncs, 2u);
    EXPECT_GE(s.cycles(), 2 * ee_time::kVblankCycles);
    EXPECT_GE(host.clock.now - t0, 2 * ee_time::kVblankNs);
    // With nothing to run, the clock jumps exactly to each vblank's cycle and host deadline.
    EXPECT_EQ(host.vsyncCycles, (std::vector<uint64_t>{ee_time::kVblankCycles, 2 * ee_time::kVblankCycles}));
    EXPECT_EQ(host.vsyncTimes, (std::vector<uint64_t>{t0 + ee_time::kVblankNs, t0 + 2 * ee_time::kVblankNs}));
}

TEST_F(SchedulerTest, BusyGuestIsHeldToSixtyVblanksPerHostSecond) {
    // A guest that never idles: every vblank start must wait for its host deadline.
    host.fn(0x1000, [&](R5900Context&) {
        s.advanceCycles(100'000); // a long guest function
        if (s.vblankCount() == 60) s.requestStop();
    });
    const uint64_t t0 = host.clock.now;
    host.start(0x1000);
    EXPECT_EQ(s.vblankCount(), 60u);
    // Exact equality holds because this clock moves only through the scheduler's waits, not with
    // real time.
    EXPECT_EQ(host.clock.now - t0, 60 * ee_time::kVblankNs);
    EXPECT_LT(s.cycles(), 61 * ee_time::kVblankCycles);
}

TEST_F(SchedulerTest, IopRunsInBatchesOfTheBatchLength) {
    int n = 0;
    host.fn(0x1000, [&](R5900Context&) {
        // 1000 dispatches at 8 cycles give about 8000 cycles, enough for several batches at a
        // length of 2048.
        if (++n == 1000) s.requestStop();
    });
    host.start(0x1000);
    ASSERT_FALSE(host.iopRuns.empty());
    for (uint64_t c : host.iopRuns)
        EXPECT_GE(c, ee_time::kDefaultIopBatch);
    EXPECT_EQ(s.iopBatches(), host.iopRuns.size());
}

TEST(SchedulerEnvTest, IopBatchLengthComesFromTheEnvironment) {
    struct Case {
        const char* text;
        uint64_t expected;
    };
    // The text is read with C prefixes: 0x1000 is hexadecimal and 010 is octal, giving 8. Zero and
    // text that is no number fall back to 2048.
    for (const Case& c : {Case{"0x1000", 4096}, Case{"0", 2048}, Case{"many", 2048}, Case{"010", 8}}) {
        setenv("QOR_IOP_BATCH_EE_CYCLES", c.text, 1);
        // Built after setenv, because the length is already fixed once the host exists.
        TestKernelHost host;
        EXPECT_EQ(host.block.iopBatch, c.expected) << c.text;
    }
    unsetenv("QOR_IOP_BATCH_EE_CYCLES");
}

TEST_F(SchedulerTest, RequestStopFromAnotherThreadEndsAnIdleWait) {
    // The real clock: nothing is ready, the next vblank is 16 ms away.
    TestKernelHost* h = &host;
    // Without a clock argument the scheduler uses real time. The pc and the reset are set up by
    // hand below because host.start would not run this second scheduler.
    EeScheduler real(*h);
    host.fn(0x1000, [&](R5900Context& c) { ret(c); });
    set_pc(host.main, 0x1000);
    real.reset(host.ram, host.main);
    const auto start = std::chrono::steady_clock::now();
    uint64_t vblanksBeforeStop = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A loaded machine can wake this thread late: count the vblanks that were due by then.
        vblanksBeforeStop = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()) /
                            ee_time::kVblankNs;
        real.requestStop();
    });
    real.run();
    // The join must come before vblanksBeforeStop is read, since the other thread writes that
    // plain variable. A wake after 5 ms gives 0 and a bound of 1; one after 40 ms gives 2 and a
    // bound of 3.
    stopper.join();
    EXPECT_LE(real.vblankCount(), vblanksBeforeStop + 1);
}

} // namespace

namespace {
TEST(SchedulerHistoryTest, DispatchedAddressesAreRecordedWhenTheHistoryIsOn) {
    TestKernelHost host;
    host.history = true;
    EeScheduler s(host, host.clock);
    host.fn(0x1000, [&](R5900Context& c) { set_pc(c, 0x1004); });
    host.fn(0x1004, [&](R5900Context& c) {
        set_pc(c, 0);
        // The stop is requested in the second function, so both addresses have been dispatched by
        // then.
        s.requestStop();
    });
    set_pc(host.main, 0x1000);
    s.reset(host.ram, host.main);
    s.run();
    EXPECT_EQ(host.dispatched, (std::vector<uint32_t>{0x1000, 0x1004}));
}
} // namespace
