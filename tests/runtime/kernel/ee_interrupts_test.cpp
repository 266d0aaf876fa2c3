// Alarms, vblank, INTC/DMAC handler order, guest callbacks and host waits.
#include "tests/runtime/kernel/kernel_test_host.h"
#include "runtime/syscalls/syscall_dispatch.h"

#include <gtest/gtest.h>

using namespace ee_ctx;

namespace {

constexpr uint32_t kTail = 0xFFFFFFFF; // AddIntcHandler's `next` for the end of the chain

// Guest code is played by C++ functions registered at guest addresses. Each one sets the pc to say
// what runs next: another registered address continues there, 0 ends the thread or callback, and
// an unchanged pc runs the same function again.
struct InterruptTest : ::testing::Test {
    TestKernelHost host;
    // Refers into host, so host has to be declared first.
    EeScheduler& s = *host.sched;

    // Registers a callback that logs its name and first three arguments, so one log shows both the
    // order of the calls and what they were given.
    void logger(uint32_t entry, std::string name) {
        host.fn(entry, [this, name](R5900Context& c) {
            host.log.push_back(name + " a0=" + std::to_string(arg_u32(c, 0)) + " a1=" +
                               std::to_string(arg_u32(c, 1)) + " a2=" + std::to_string(arg_u32(c, 2)));
            EXPECT_NE(gpr_u32(c, kSp), 0u); // runs on an invocation stack
            set_pc(c, 0);
        });
    }
    // Creates and starts a thread at `entry` on its own small stack.
    void startThreadAt(R5900Context& c, uint32_t entry, int32_t priority) {
        // The stack address is fixed, so two threads started this way must not be alive together.
        EeThreadParams p;
        p.entry = entry;
        p.initialPriority = priority;
        p.stack = 0x200000;
        p.stackSize = 0x400;
        s.startThread(s.createThread(p), 0, c, false);
    }
    // Main runs `body` once, then spins (interrupts enabled) until `until` holds.
    void runMain(std::function<void(R5900Context&)> body, std::function<bool()> until, uint32_t stride = 0) {
        host.fn(0x1000, [this, body](R5900Context& c) {
            // The pc moves on before the body runs, so a switch to another thread inside the body
            // resumes at the spin and does not repeat the set-up.
            set_pc(c, 0x1004);
            body(c);
        });
        host.fn(0x1004, [this, until, stride](R5900Context&) {
            // A stride adds cycles on each pass, which brings distant vblanks within reach of far
            // fewer spins.
            if (stride) s.advanceCycles(stride);
            if (until()) s.requestStop();
        });
        host.start(0x1000);
    }
};

TEST_F(InterruptTest, AlarmFiresOnceAfterItsTicksWithItsArguments) {
    logger(0x5000, "alarm");
    int32_t id = 0;
    uint64_t firedAt = 0;
    runMain(
        [&](R5900Context& c) {
            id = host.sys(c, 24, {0x10003, 0x5000, 77}); // ticks are the low 16 bits
            // No function is registered at 0x9990, so the alarm is refused, as it is for the null
            // handler below.
            EXPECT_EQ(host.sys(c, 24, {1, 0x9990, 0}), -1);
            EXPECT_EQ(host.sys(c, 24, {1, 0, 0}), -1);
        },
        [&] {
            if (!host.log.empty() && !firedAt) firedAt = s.cycles();
            // Runs two ticks past the due time, so an alarm that fired again would appear in the
            // log.
            return s.cycles() > 5 * 18'875;
        });
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], "alarm a0=" + std::to_string(id) + " a1=3 a2=77");
    // Three ticks are 56625 cycles. The slack of 200 covers the gap between looks at pending
    // events.
    EXPECT_GE(firedAt, 3u * 18'875);
    EXPECT_LT(firedAt, 3u * 18'875 + 200);
}

TEST_F(InterruptTest, ReleasedAlarmDoesNotFireAndSecondReleaseFails) {
    logger(0x5000, "alarm");
    runMain(
        [&](R5900Context& c) {
            // Calls 24 and 252 both set an alarm, and 25 and -255 both release one. With 0 counted
            // as one tick this alarm would be due well before the three ticks the test waits.
            const int32_t id = host.sys(c, 252, {0, 0x5000, 1}); // ticks 0 counts as 1
            EXPECT_EQ(host.sys(c, 25, {static_cast<uint32_t>(id)}), 0);
            EXPECT_EQ(host.sys(c, -255, {static_cast<uint32_t>(id)}), -1);
        },
        [&] { return s.cycles() > 3 * 18'875; });
    EXPECT_TRUE(host.log.empty());
}

TEST_F(InterruptTest, HandlersRunHeadFirstLastAddedFirstThenTailInOrder) {
    for (auto [e, n] : {std::pair{0x5000u, "A"}, {0x5100u, "B"}, {0x5200u, "C"}, {0x5300u, "D"}})
        logger(e, n);
    logger(0x5400, "disabled");
    logger(0x5500, "dmac");
    runMain(
        [&](R5900Context& c) {
            // The chain grows as A, then A B, then C A B, then D C A B: each head insertion goes
            // in front of the previous one, while tail insertions keep their order.
            host.sys(c, 16, {2, 0x5000, kTail, 10}); // A at the tail
            host.sys(c, 16, {2, 0x5100, kTail, 11}); // B at the tail
            host.sys(c, 16, {2, 0x5200, 0, 12}); // C at the head
            host.sys(c, 16, {2, 0x5300, 0, 13}); // D at the head
            const int32_t off = host.sys(c, 16, {2, 0x5400, kTail, 14});
            host.sys(c, 93, {2, static_cast<uint32_t>(off)}); // DisableIntcHandler
            const int32_t other = host.sys(c, 16, {3, 0x5400, kTail, 0});
            EXPECT_EQ(host.sys(c, 17, {2, static_cast<uint32_t>(other)}), 0); // wrong cause: stays
            EXPECT_EQ(host.sys(c, 17, {3, static_cast<uint32_t>(other)}), 0);
            host.sys(c, 18, {5, 0x5500, 0, 99});
            // Raised directly, so it runs ahead of the cause 2 chain, which waits for the first
            // vblank.
            s.raiseInterrupt(EeHandlerRow::Dmac, 5);
        },
        [&] { return s.vblankCount() >= 1 && host.log.size() >= 5; });
    // Guards the iterators below, which reach five entries into the log.
    ASSERT_GE(host.log.size(), 5u);
    EXPECT_EQ(host.log[0], "dmac a0=5 a1=99 a2=0");
    EXPECT_EQ(std::vector<std::string>(host.log.begin() + 1, host.log.begin() + 5),
              (std::vector<std::string>{"D a0=2 a1=13 a2=0", "C a0=2 a1=12 a2=0", "A a0=2 a1=10 a2=0",
                                        "B a0=2 a1=11 a2=0"}));
}

TEST_F(InterruptTest, NextPutsAHandlerInFrontOfThatOne) {
    for (auto [e, n] :
         {std::pair{0x5000u, "A"}, {0x5100u, "B"}, {0x5200u, "C"}, {0x5300u, "D"}, {0x5400u, "E"}})
        logger(e, n);
    runMain(
        [&](R5900Context& c) {
            const uint32_t a = host.sys(c, 16, {9, 0x5000, kTail, 0});
            const uint32_t b = host.sys(c, 16, {9, 0x5100, kTail, 0});
            // The chain goes from A B to A C B, then D A C B, and finally D A C B E.
            host.sys(c, 16, {9, 0x5200, b, 0}); // C in front of B
            host.sys(c, 16, {9, 0x5300, a, 0}); // D in front of A, the first
            // A valid handler id, but under cause 10, so it cannot serve as a position in the
            // chain of cause 9.
            const uint32_t other = host.sys(c, 16, {10, 0x5000, kTail, 0});
            host.sys(c, 16, {9, 0x5400, other, 0}); // E: `next` of another cause puts it at the tail
            s.raiseInterrupt(EeHandlerRow::Intc, 9);
        },
        [&] { return host.log.size() >= 5; });
    std::vector<std::string> names;
    for (const std::string& line : host.log)
        names.push_back(line.substr(0, 1));
    EXPECT_EQ(names, (std::vector<std::string>{"D", "A", "C", "B", "E"}));
}

TEST_F(InterruptTest, AHandlerReturningANegativeValueEndsTheChain) {
    struct Case {
        int32_t firstReturns;
        std::vector<std::string> ran;
    };
    // Only the sign counts: 5 lets the chain go on just as 0 does.
    const Case cases[] = {{0, {"first", "second"}}, {5, {"first", "second"}}, {-1, {"first"}}};
    for (const Case& k : cases) {
        // A new host for each case, so that neither handlers nor log lines carry over.
        TestKernelHost h;
        EeScheduler& sched = *h.sched;
        h.fn(0x5000, [&h, &k](R5900Context& c) {
            h.log.push_back("first");
            set_gpr_s32(c, kV0, k.firstReturns);
            set_pc(c, 0);
        });
        h.fn(0x5100, [&h](R5900Context& c) {
            h.log.push_back("second");
            set_pc(c, 0);
        });
        h.fn(0x1000, [&](R5900Context& c) {
            set_pc(c, 0x1004);
            h.sys(c, 18, {5, 0x5000, kTail, 0});
            h.sys(c, 18, {5, 0x5100, kTail, 0});
            sched.raiseInterrupt(EeHandlerRow::Dmac, 5);
        });
        h.fn(0x1004, [&](R5900Context&) {
            // Waiting for the callback queue to empty as well gives a handler that should not run
            // the chance to show itself before the stop.
            if (sched.queuedCallbacks() == 0 && h.log.size() >= k.ran.size()) sched.requestStop();
        });
        h.start(0x1000);
        EXPECT_EQ(h.log, k.ran) << "first returns " << k.firstReturns;
    }
}

TEST_F(InterruptTest, AHandlerSuspendsTheThreadItInterrupted) {
    int32_t answer = 0;
    host.fn(0x5000, [&](R5900Context& c) {
        answer = host.sys(c, -56, {0}); // iSuspendThread of the interrupted thread
        set_pc(c, 0);
    });
    host.fn(0x1000, [&](R5900Context& c) {
        set_pc(c, 0x1004);
        host.sys(c, 16, {9, 0x5000, kTail, 0});
        s.raiseInterrupt(EeHandlerRow::Intc, 9);
    });
    int spins = 0;
    host.fn(0x1004, [&](R5900Context&) { ++spins; });
    host.clock.onWait = [this] { s.requestStop(); }; // nothing left to run once main is suspended
    host.start(0x1000);
    // The call returns the id of the thread it suspended, and main is thread 1.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(s.findThread(1)->state, EeThreadState::Suspend);
    // Main may get one pass in before the interrupt is taken, but none after the handler has
    // suspended it.
    EXPECT_LE(spins, 1);
}

TEST_F(InterruptTest, DisableIntcStopsVblankHandlersButNotTheVblank) {
    logger(0x5000, "vbs");
    logger(0x5100, "cb");
    runMain(
        [&](R5900Context& c) {
            host.sys(c, 16, {2, 0x5000, kTail, 0});
            host.sys(c, 21, {2}); // DisableIntc(2)
            // Each cause is a bit of the mask, so cause 2 is 1 << 2 = 4.
            EXPECT_EQ(s.causeMask(EeHandlerRow::Intc) & 4u, 0u);
            // This callback is separate from the INTC handler chain, so the cleared mask bit does
            // not silence it.
            s.setVblankCallback(0x5100, 0);
            EXPECT_EQ(host.sys(c, 115, {0x350000, 0x350008}), 0);
        },
        [&] { return s.vblankCount() >= 2; });
    EXPECT_EQ(host.log, (std::vector<std::string>{"cb a0=1 a1=0 a2=0", "cb a0=2 a1=0 a2=0"}));
    EXPECT_EQ(host.read32(0x350000), 1u); // armed for one vblank only
    EXPECT_EQ(host.read32(0x350008), 2u); // the counter follows every vblank
}

TEST_F(InterruptTest, SetVSyncFlagChecksAlignmentAndZeroesBothWords) {
    runMain(
        [&](R5900Context& c) {
            host.write32(0x350000, 5);
            host.write32(0x350008, 5);
            // 0x350002 is not a multiple of 4. In the next call 0x350004 is, but the second word
            // needs a multiple of 8. A 0 for the other address does not excuse the bad one.
            EXPECT_EQ(host.sys(c, 115, {0x350002, 0}), -1);
            EXPECT_EQ(host.sys(c, 115, {0, 0x350004}), -1);
            EXPECT_EQ(host.sys(c, 115, {0x350000, 0x350008}), 0);
            EXPECT_EQ(host.read32(0x350000), 0u);
            EXPECT_EQ(host.read32(0x350008), 0u);
        },
        [] { return true; });
}

TEST_F(InterruptTest, VblankTimingAndFieldBit) {
    std::vector<uint64_t> starts;
    logger(0x5100, "end");
    runMain(
        [&](R5900Context& c) {
            host.sys(c, 16, {3, 0x5100, kTail, 0});
        },
        [&] {
            // At most one entry is added per vblank, at the first spin that sees the new count.
            if (starts.size() < s.vblankCount()) starts.push_back(s.cycles());
            return s.vblankCount() >= 3;
        });
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_GE(starts[0], ee_time::kVblankCycles);
    EXPECT_LT(starts[0], ee_time::kVblankCycles + 100);
    EXPECT_NEAR(static_cast<double>(starts[1] - starts[0]), static_cast<double>(ee_time::kVblankCycles), 100);
    // The count of 3 is odd, and the field bit follows the parity of the count.
    EXPECT_EQ(host.vblankCounter, 3u);
    EXPECT_TRUE(host.csrField);     // odd count
    EXPECT_EQ(host.log.size(), 2u); // vblank ends of the first two vblanks (the third's comes later)
}

TEST_F(InterruptTest, VblankWaiterIsReleasedWhenTheCountPassesItsTarget) {
    std::vector<uint64_t> releasedAt;
    host.fn(0x2000, [&](R5900Context& c) {
        // The pc is set before blocking, so the thread wakes up at 0x2004 with the result of its
        // wait in v0.
        set_pc(c, 0x2004);
        s.ensureCurrentThread(&c, host.ram);
        s.blockOnHostEvent(10, -1, nullptr);
    });
    host.fn(0x2004, [&](R5900Context& c) {
        releasedAt.push_back(s.vblankCount());
        host.log.push_back("v0=" + std::to_string(gpr_u32(c, kV0)));
        set_pc(c, 0);
    });
    runMain(
        [&](R5900Context& c) {
            startThreadAt(c, 0x2000, 10);
            int32_t old = 0;
            // Id 0 means the calling thread. A larger number is a lower priority, so main drops
            // below the waiter and lets it run until it blocks.
            s.changePriority(0, 60, false, old);
        },
        [&] {
            // The status word is still 0 until the first query fills it, so the query is made
            // once. It uses a context of its own and leaves main's registers alone.
            if (s.findThread(2)->state == EeThreadState::Wait && host.read32(0x330000) == 0) {
                R5900Context probe{};
                // A host wait reads as ready.
                EXPECT_EQ(host.call(ps2_syscalls::ReferThreadStatus, probe, {2, 0x330000}), 2);
            }
            return !releasedAt.empty();
        },
        10'000);
    EXPECT_EQ(host.read32(0x330000), 2u); // a host wait reports as ready
    EXPECT_EQ(host.read32(0x330024), 4u); // wait type of the vblank wait
    // The target is 10, and the wait ends when the count goes past it, not when it reaches it.
    EXPECT_EQ(releasedAt, std::vector<uint64_t>{11});
    EXPECT_EQ(host.log, std::vector<std::string>{"v0=0"}); // negative stored result: 0 on an odd count
}

TEST_F(InterruptTest, VsyncWaitReturnsItsValueOrTheParityOfTheNewCount) {
    const int32_t values[] = {-1, -1, 7, 0};
    size_t step = 0;
    std::vector<std::string> seen;
    host.fn(0x2000, [&](R5900Context& c) {
        // The function runs again after each wait, so every pass logs the result of the wait
        // before it. The first pass has none to log.
        if (step > 0) seen.push_back(std::to_string(s.vblankCount()) + ":" + std::to_string(gpr_u32(c, kV0)));
        if (step == std::size(values)) return set_pc(c, 0);
        set_pc(c, 0x2000);
        wait_next_vblank(host.ram, &c, host.runtime(), values[step++]);
    });
    runMain(
        [&](R5900Context& c) {
            startThreadAt(c, 0x2000, 10);
            int32_t old = 0;
            s.changePriority(0, 60, false, old);
        },
        [&] { return seen.size() == std::size(values); }, 10'000);
    // A value of -1 asks for the parity: 0 at count 1 and 1 at count 2. The last entry shows that
    // 0 is a real value, since parity at count 4 would give 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:0", "2:1", "3:7", "4:0"}));
}

TEST_F(InterruptTest, HostObjectWaitersReleaseInAscendingIdOrder) {
    for (uint32_t e : {0x2000u, 0x3000u}) {
        // Both threads run the same two steps, at e and e + 4, and the log tells them apart by
        // thread id.
        host.fn(e, [&, e](R5900Context& c) {
            set_pc(c, e + 4);
            s.ensureCurrentThread(&c, host.ram);
            s.blockOnHostObject(EeWaitKind::HostObject, 7, 0x1234, nullptr);
        });
        host.fn(e + 4, [&, e](R5900Context& c) {
            host.log.push_back(std::to_string(s.currentThreadId()) + ":" + std::to_string(gpr_u32(c, kV0)));
            set_pc(c, 0);
        });
    }
    bool woke = false;
    runMain(
        [&](R5900Context& c) {
            EeThreadParams p;
            p.initialPriority = 10;
            p.entry = 0x3000;
            const int32_t first = s.createThread(p); // id 2 blocks second
            p.entry = 0x2000;
            const int32_t second = s.createThread(p); // id 3 blocks first
            // Thread 3 is started first at equal priority, so it also blocks first. Release in the
            // order of waiting would give 3 before 2.
            s.startThread(second, 0, c, false);
            s.startThread(first, 0, c, false);
            int32_t old = 0;
            s.changePriority(0, 60, false, old);
        },
        [&] {
            // The wake must come only after both threads are blocked, and only once.
            if (!woke && s.findThread(2)->state == EeThreadState::Wait &&
                s.findThread(3)->state == EeThreadState::Wait) {
                woke = true;
                // The last argument is the value both waiters find in v0.
                s.wakeWaiters(7, 0x1234, 5);
            }
            return host.log.size() == 2;
        });
    EXPECT_EQ(host.log, (std::vector<std::string>{"2:5", "3:5"}));
}

TEST_F(InterruptTest, InterruptsWaitWhileTheThreadHasThemDisabled) {
    logger(0x5000, "intc");
    int spins = 0;
    host.fn(0x1000, [&](R5900Context& c) {
        set_pc(c, 0x1004);
        host.sys(c, 16, {9, 0x5000, kTail, 0});
        set_cop0(c, Status, 0x10000); // interrupts off
        s.raiseInterrupt(EeHandlerRow::Intc, 9);
        // The second raise of the same cause is not merged with the first: two log lines are
        // expected once interrupts return.
        s.raiseInterrupt(EeHandlerRow::Intc, 9);
    });
    host.fn(0x1004, [&](R5900Context& c) {
        if (++spins == 100) {
            EXPECT_TRUE(host.log.empty());
            // The low bit of Status is the interrupt enable, the only difference from the value
            // set above.
            set_cop0(c, Status, 0x10001);
        }
        if (host.log.size() == 2) s.requestStop();
    });
    host.start(0x1000);
    EXPECT_EQ(host.log.size(), 2u);
    EXPECT_GE(spins, 100);
    EXPECT_LT(spins, 130); // picked up within a few 64-cycle looks after interrupts came back
}

TEST_F(InterruptTest, CallbacksWithNothingReadyShareOneCallbackThread) {
    logger(0x5000, "alarm");
    logger(0x5100, "vblank");
    host.fn(0x1000, [&](R5900Context& c) {
        host.sys(c, 24, {1, 0x5000, 0});
        s.setVblankCallback(0x5100, 0);
        // Main ends here, so no thread is ready and time moves on only through the clock's wait.
        set_pc(c, 0);
    });
    host.clock.onWait = [&] {
        if (s.vblankCount() >= 1) s.requestStop();
    };
    host.start(0x1000);
    // The alarm is due after one tick, well before the first vblank, so it comes first.
    EXPECT_EQ(host.log, (std::vector<std::string>{"alarm a0=1 a1=1 a2=0", "vblank a0=1 a1=0 a2=0"}));
    EXPECT_EQ(s.copySnapshot().threads.size(), 1u); // callback threads never show
}

TEST_F(InterruptTest, BlockedCallbackKeepsItsThreadAndTheNextGetsANewOne) {
    int32_t sema = 0;
    std::vector<uint32_t> callbackThreads;
    host.fn(0x5000, [&](R5900Context& c) {
        callbackThreads.push_back(s.currentThreadId());
        set_pc(c, 0x5004);
        // The semaphore starts at 0 and nothing signals it, so the first callback stays blocked.
        // The second skips the wait and runs to its end.
        if (callbackThreads.size() == 1) s.waitSema(sema); // blocks the first callback thread
    });
    host.fn(0x5004, [&](R5900Context& c) { set_pc(c, 0); });
    host.fn(0x1000, [&](R5900Context& c) {
        s.ensureCurrentThread(&c, host.ram);
        sema = s.createSema(0, 1, 0, 0);
        host.sys(c, 24, {1, 0x5000, 0});
        host.sys(c, 24, {2, 0x5000, 0});
        set_pc(c, 0);
    });
    host.clock.onWait = [&] {
        if (callbackThreads.size() >= 2) s.requestStop();
    };
    host.start(0x1000);
    ASSERT_EQ(callbackThreads.size(), 2u);
    // Callback threads take their ids from the top down, away from the ids of ordinary threads.
    EXPECT_EQ(callbackThreads[0], 0xFFFFFFFFu);
    EXPECT_EQ(callbackThreads[1], 0xFFFFFFFEu);
}

TEST_F(InterruptTest, HigherPriorityThreadWokenInAHandlerRunsAfterTheHandler) {
    host.fn(0x5000, [&](R5900Context& c) { // handler: wakes H
        host.log.push_back("handler");
        // Set before the wake-up, so that a switch made too early would put H between the two
        // handler lines in the log.
        set_pc(c, 0x5004);
        host.sys(c, -52, {2});
    });
    host.fn(0x5004, [&](R5900Context& c) {
        host.log.push_back("handler end");
        set_pc(c, 0);
    });
    host.fn(0x2000, [&](R5900Context& c) { // H sleeps, then logs
        set_pc(c, 0x2004);
        host.sys(c, 50);
    });
    host.fn(0x2004, [&](R5900Context& c) {
        host.log.push_back("H");
        s.requestStop();
        set_pc(c, 0);
    });
    runMain(
        [&](R5900Context& c) {
            startThreadAt(c, 0x2000, 5);
            host.sys(c, 16, {10, 0x5000, kTail, 0});
            int32_t old = 0;
            s.changePriority(0, 20, false, old); // let H run and sleep first
        },
        [&] {
            // The interrupt is held back until H sleeps, since before that there would be nothing
            // to wake. This loop never ends the run; H does, once it is awake.
            if (host.log.empty() && s.findThread(2)->state == EeThreadState::Wait)
                s.raiseInterrupt(EeHandlerRow::Intc, 10);
            return false;
        });
    EXPECT_EQ(host.log, (std::vector<std::string>{"handler", "handler end", "H"}));
}

} // namespace

namespace {
TEST_F(InterruptTest, TimerBitsBecomeIntcCausesNineToTwelve) {
    logger(0x5000, "timer");
    runMain(
        [&](R5900Context& c) {
            host.sys(c, 16, {9, 0x5000, kTail, 0});
            host.sys(c, 16, {12, 0x5000, kTail, 0});
            // Timer n raises cause 9 + n, so bit 0 gives cause 9 and bit 3 gives cause 12, handled
            // in that order.
            host.timerBits = 0b1001; // timers 0 and 3
            // With the countdown at 0 the timers are looked at without further delay.
            host.block.timerCountdown = 0;
        },
        [&] { return host.log.size() >= 2; });
    EXPECT_EQ(host.log, (std::vector<std::string>{"timer a0=9 a1=0 a2=0", "timer a0=12 a1=0 a2=0"}));
}
} // namespace
