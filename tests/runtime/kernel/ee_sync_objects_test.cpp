// Semaphores and event flags through their syscalls, with waiting guest threads.
#include "tests/runtime/kernel/kernel_test_host.h"

#include <gtest/gtest.h>

using namespace ee_ctx;

namespace {

// Issues syscalls the way guest code does, with parameter blocks in guest memory and arguments in
// registers. Main runs as a chain of steps at priority 50, while waiters at 10 take over as soon
// as they are ready, block in their syscall and log its result once released.
struct SyncTest : ::testing::Test {
    TestKernelHost host;
    EeScheduler& s = *host.sched;

    int32_t createSema(R5900Context& c, int32_t init, int32_t max) {
        const uint32_t b = 0x320000;
        // The maximum comes before the initial count in the block, the reverse of this helper's
        // argument order. A refused block comes back as a negative result.
        const uint32_t words[6] = {0, static_cast<uint32_t>(max), static_cast<uint32_t>(init), 0, 0, 0};
        for (int i = 0; i < 6; ++i)
            host.write32(b + 4 * i, words[i]);
        return host.sys(c, 64, {b});
    }
    int32_t createFlag(R5900Context& c, uint32_t attr, uint32_t init) {
        host.write32(0x321000, attr);
        host.write32(0x321004, 0);
        host.write32(0x321008, init);
        return host.sys(c, 80, {0x321000});
    }
    // Creates and starts a waiter; the start switches to it, so this is the last call of a main step.
    void startWaiter(R5900Context& c, uint32_t entry, int32_t prio, int32_t* id = nullptr) {
        // The stack base depends on the entry, so waiters do not overlap: 0x2000 gives 0x208000
        // and 0x3000 gives 0x20C000, each 0x400 long.
        const uint32_t words[9] = {0, entry, 0x200000 + entry * 4, 0x400, 0, static_cast<uint32_t>(prio), 0,
                                   0, 0};
        for (int i = 0; i < 9; ++i)
            host.write32(0x300000 + 4 * i, words[i]);
        const int32_t t = host.sys(c, 32, {0x300000});
        // Stored before syscall 34, because that call switches to the waiter and a later step may
        // need the id.
        if (id) *id = t;
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
    }
    // A waiter: calls syscall n with args at `entry`, logs "<name>=<v0>" when released.
    void waiter(uint32_t entry, std::string name, int32_t n, std::function<std::vector<uint32_t>()> args) {
        host.fn(entry, [this, entry, n, args](R5900Context& c) {
            // Must be set before the syscall: a blocked thread resumes at this pc, so it goes on
            // to the logging function with its result in v0 instead of making the call again.
            set_pc(c, entry + 4);
            // Evaluated when the waiter runs, not when it is registered, because main creates the
            // object in between and its id is still 0 at registration.
            const auto a = args();
            set_gpr_s32(c, kA0, a.size() > 0 ? a[0] : 0);
            set_gpr_s32(c, kA1, a.size() > 1 ? a[1] : 0);
            set_gpr_s32(c, kA2, a.size() > 2 ? a[2] : 0);
            set_gpr_s32(c, kA3, a.size() > 3 ? a[3] : 0);
            ps2_syscalls::dispatchSyscall(n, host.ram, &c, host.runtime());
        });
        host.fn(entry + 4, [this, name](R5900Context& c) {
            host.log.push_back(name + "=" + std::to_string(static_cast<int32_t>(gpr_u32(c, kV0))));
            set_pc(c, 0);
        });
    }
    // Main's body runs as several steps so that waiters (priority 10..) block in between; main is at 50.
    void runMain(std::vector<std::function<void(R5900Context&)>> steps) {
        for (size_t i = 0; i < steps.size(); ++i)
            host.fn(0x1000 + 4 * i, [this, i, n = steps.size(), step = steps[i]](R5900Context& c) {
                // Set before the step runs, since the step may switch to a waiter and main must
                // then resume at the next one. Three steps run at 0x1000, 0x1004 and 0x1008, and
                // the last leaves pc at 0.
                set_pc(c, i + 1 < n ? 0x1000 + 4 * (i + 1) : 0);
                step(c);
            });
        host.clock.onWait = [this] { s.requestStop(); };
        set_pc(host.main, 0x1000);
        s.reset(host.ram, host.main);
        // Has to follow reset, which puts thread 1 at priority 0. At 0 main would stay ahead of
        // the waiters at 10 and they could not block between steps.
        s.findThread(1)->currentPriority = 50;
        s.findThread(1)->initialPriority = 50;
        s.run();
    }
};

TEST_F(SyncTest, CreateSemaRefusesInvalidCounts) {
    runMain({[&](R5900Context& c) {
        // The maximum must be at least 1 and the initial count must lie between 0 and the maximum.
        EXPECT_EQ(createSema(c, 0, 0), -1);
        EXPECT_EQ(createSema(c, 2, 1), -1);
        EXPECT_EQ(createSema(c, -1, 1), -1);
        EXPECT_GT(createSema(c, 0, 1), 0);
        // A parameter block that is not word aligned is refused.
        EXPECT_EQ(host.sys(c, 64, {0x320002}), -1);
        EXPECT_EQ(host.sys(c, 65, {12345}), -408);
        EXPECT_EQ(host.sys(c, 66, {12345}), -408);
        EXPECT_EQ(host.sys(c, 69, {12345}), -408);
        // Waiting on an unknown id returns the error at once instead of blocking main.
        EXPECT_EQ(host.sys(c, 68, {12345}), -408);
        EXPECT_EQ(host.sys(c, 71, {12345, 0x330000}), -408);
    }});
}

TEST_F(SyncTest, SignalAndPollFollowCountAndMaximum) {
    runMain({[&](R5900Context& c) {
        const int32_t id = createSema(c, 0, 2);
        const uint32_t u = static_cast<uint32_t>(id);
        // The count goes 0, 1, 2: the poll at 0 fails with -419, two signals succeed, and a third
        // at the maximum gives -420 and leaves the count alone. The poll through -70 then takes it
        // to 1, which is what syscall 71 reports.
        EXPECT_EQ(host.sys(c, 69, {u}), -419);
        EXPECT_EQ(host.sys(c, 66, {u}), id);
        EXPECT_EQ(host.sys(c, 66, {u}), id);
        EXPECT_EQ(host.sys(c, 66, {u}), -420);
        EXPECT_EQ(host.sys(c, -70, {u}), id);
        EXPECT_EQ(host.sys(c, 71, {u, 0x330000}), 0);
        EXPECT_EQ(host.read32(0x330000), 1u); // count
        EXPECT_EQ(host.read32(0x330004), 2u); // maximum
        EXPECT_EQ(host.sys(c, 71, {u, 0x330001}), -1);
        EXPECT_EQ(host.sys(c, 68, {u}), id); // WaitSema with a count does not block
    }});
}

TEST_F(SyncTest, WaitersAreReleasedOldestFirstOnePerSignalAndDeletionGivesMinus425) {
    int32_t sema = 0;
    waiter(0x2000, "A", 68, [&] { return std::vector<uint32_t>{static_cast<uint32_t>(sema)}; });
    waiter(0x3000, "B", 68, [&] { return std::vector<uint32_t>{static_cast<uint32_t>(sema)}; });
    waiter(0x4000, "C", 68, [&] { return std::vector<uint32_t>{static_cast<uint32_t>(sema)}; });
    runMain({[&](R5900Context& c) {
                 // The count starts at 0, so each waiter blocks. All three share priority 10, so
                 // the release order can come only from their place in the queue.
                 sema = createSema(c, 0, 1);
                 startWaiter(c, 0x2000, 10);
             },
             [&](R5900Context& c) { startWaiter(c, 0x3000, 10); },
             [&](R5900Context& c) { startWaiter(c, 0x4000, 10); },
             [&](R5900Context& c) {
                 const EeKernelSnapshot snap = s.copySnapshot();
                 ASSERT_EQ(snap.semaphores.size(), 1u);
                 EXPECT_EQ(snap.semaphores[0].waiters, 3u);
                 // Index 0 is main, so index 1 is A, the first waiter created.
                 EXPECT_EQ(snap.threads[1].waitKind, static_cast<uint8_t>(EeWaitKind::Semaphore));
                 EXPECT_EQ(snap.threads[1].waitObject, static_cast<uint32_t>(sema));
                 EXPECT_EQ(host.sys(c, 66, {static_cast<uint32_t>(sema)}), sema);
             },
             [&](R5900Context& c) {
                 EXPECT_EQ(s.findSema(sema)->count, 0); // the signal went to the waiter
                 // The negative call number releases B in the same way, leaving C alone in the
                 // queue for the deletion in the next step.
                 EXPECT_EQ(host.sys(c, -67, {static_cast<uint32_t>(sema)}), sema);
             },
             [&](R5900Context& c) { EXPECT_EQ(host.sys(c, 65, {static_cast<uint32_t>(sema)}), sema); }});
    // A signalled waiter gets the semaphore id as its result, a waiter on a deleted semaphore gets
    // -425.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"A=" + std::to_string(sema), "B=" + std::to_string(sema), "C=-425"}));
}

TEST_F(SyncTest, ReleaseWaitThreadGivesMinus418) {
    int32_t sema = 0, t = 0;
    waiter(0x2000, "A", 68, [&] { return std::vector<uint32_t>{static_cast<uint32_t>(sema)}; });
    runMain({[&](R5900Context& c) {
                 sema = createSema(c, 0, 1);
                 startWaiter(c, 0x2000, 10, &t);
             },
             [&](R5900Context& c) { EXPECT_EQ(host.sys(c, 45, {static_cast<uint32_t>(t)}), 0); }});
    EXPECT_EQ(host.log, std::vector<std::string>{"A=-418"});
    // The released thread must also leave the queue, or a later signal could be spent on it.
    EXPECT_EQ(s.findSema(sema)->waiters.size(), 0u);
}

TEST_F(SyncTest, WaitEventFlagChecksModeBitsAndMultiWait) {
    int32_t flag = 0;
    waiter(0x2000, "A", 86, [&] { return std::vector<uint32_t>{static_cast<uint32_t>(flag), 1, 0, 0}; });
    runMain({[&](R5900Context& c) {
                 flag = createFlag(c, 0, 0);
                 const uint32_t f = static_cast<uint32_t>(flag);
                 EXPECT_EQ(host.sys(c, 86, {f, 1, 0x02, 0}), -405);
                 EXPECT_EQ(host.sys(c, 86, {f, 0, 0x02, 0}), -405); // the mode is checked first
                 EXPECT_EQ(host.sys(c, 86, {999, 0, 0, 0}), -423);  // bits before the id
                 EXPECT_EQ(host.sys(c, 86, {999, 1, 0, 0}), -409);
                 EXPECT_EQ(host.sys(c, 87, {f, 1, 0, 0}), -421);
                 // The misaligned result address is reported even though the pattern does not
                 // match either, so it takes precedence over -421.
                 EXPECT_EQ(host.sys(c, 87, {f, 1, 0, 0x330001}), -1);
                 startWaiter(c, 0x2000, 10);
             },
             [&](R5900Context& c) {
                 const uint32_t f = static_cast<uint32_t>(flag);
                 EXPECT_EQ(host.sys(c, 86, {f, 1, 0, 0}), -422); // not multi-wait and already waited on
                 EXPECT_EQ(host.sys(c, 89, {f, 0x330000}), 0);
                 EXPECT_EQ(host.read32(0x330010), 1u); // one waiter
                 // The bits set, 3, include more than A's pattern 1; AND mode asks only that the
                 // pattern's bits are present.
                 EXPECT_EQ(host.sys(c, 82, {f, 3}), 0);
             }});
    EXPECT_EQ(host.log, std::vector<std::string>{"A=0"});
}

TEST_F(SyncTest, SetEventFlagReleasesInQueueOrderWithClearing) {
    int32_t flag = 0;
    // A: pattern 1, clear all, result at 0x340000. B: pattern 1.
    waiter(0x2000, "A", 86, [&] {
        return std::vector<uint32_t>{static_cast<uint32_t>(flag), 1, 0x20, 0x340000};
    });
    waiter(0x3000, "B", 86, [&] { return std::vector<uint32_t>{static_cast<uint32_t>(flag), 1, 0, 0}; });
    runMain({[&](R5900Context& c) {
                 // The initial 0x100 does not satisfy pattern 1, so both threads block. It also
                 // makes the stored result and the clearing of all bits visible.
                 flag = createFlag(c, 2, 0x100); // multi-wait
                 startWaiter(c, 0x2000, 10);
             },
             [&](R5900Context& c) { startWaiter(c, 0x3000, 10); },
             [&](R5900Context& c) {
                 // The bits become 0x101. A is first in the queue, matches, stores 0x101 and
                 // clears everything, so B is tested against 0 and stays blocked.
                 EXPECT_EQ(host.sys(c, 82, {static_cast<uint32_t>(flag), 1}), 0);
             },
             [&](R5900Context& c) {
                 EXPECT_EQ(s.findEventFlag(flag)->bits, 0u);
                 EXPECT_EQ(s.findEventFlag(flag)->waiters.size(), 1u);
                 // B is still waiting here, so the deletion releases it with -425.
                 EXPECT_EQ(host.sys(c, 81, {static_cast<uint32_t>(flag)}), 0);
             }});
    EXPECT_EQ(host.log, (std::vector<std::string>{"A=0", "B=-425"}));
    EXPECT_EQ(host.read32(0x340000), 0x101u); // the bits before clearing
}

TEST_F(SyncTest, PollEventFlagReturnsBitsBeforeClearingAndAndModeNeedsAllBits) {
    runMain({[&](R5900Context& c) {
        const uint32_t f = static_cast<uint32_t>(createFlag(c, 0, 0x6));
        EXPECT_EQ(host.sys(c, 87, {f, 0x3, 0, 0x330000}), -421); // AND: bit 0 missing
        EXPECT_EQ(host.sys(c, 87, {f, 0x3, 1, 0x330000}), 0);    // OR
        EXPECT_EQ(host.read32(0x330000), 0x6u);
        // Mode 0x10 clears only the bits of the pattern: 0x6 without 0x2 leaves 0x4. Mode 0x20
        // would clear them all.
        EXPECT_EQ(host.sys(c, -88, {f, 0x2, 0x10, 0x330000}), 0);
        EXPECT_EQ(s.findEventFlag(f)->bits, 0x4u);
        // The argument names the bits to keep, not those to clear, so 0 empties the flag.
        EXPECT_EQ(host.sys(c, 84, {f, 0x0}), 0);
        EXPECT_EQ(s.findEventFlag(f)->bits, 0u);
        EXPECT_EQ(host.sys(c, 84, {999, 0}), -409);
        // A result address whose masked offset passes 0x1FFFFFC is ignored.
        s.setEventFlag(f, 1, false);
        // Bit 0 has just been set, so the wait is satisfied at once and main does not block.
        EXPECT_EQ(host.sys(c, 86, {f, 1, 0, 0}), 0);
    }});
}

} // namespace
