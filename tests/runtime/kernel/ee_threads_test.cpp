// Thread syscalls through the dispatcher, with guest parameter blocks in guest memory.
#include "tests/runtime/kernel/kernel_test_host.h"

#include <gtest/gtest.h>

using namespace ee_ctx;

namespace {

// Checks the thread syscalls of an emulated EE kernel by running host lambdas as guest code. A
// lambda is registered at a guest address, runs when a thread's pc points there, and leaves in the
// pc the place where the thread continues, 0 meaning that it ends. Where a syscall may switch
// threads, a test therefore sets the pc first and puts the rest of the thread into another lambda.
// Outcomes are read from the syscall's result, the scheduler's thread records, guest memory and
// host.log, which keeps the order of events.
constexpr uint32_t kBlock = 0x00300000;

struct ThreadSyscallTest : ::testing::Test {
    TestKernelHost host;
    // Bound from host.sched, so host has to stay declared above it: members are initialised in
    // declaration order.
    EeScheduler& s = *host.sched;

    // A thread parameter block at `at`.
    uint32_t threadBlock(uint32_t at, uint32_t entry, uint32_t stack, uint32_t size, int32_t prio) {
        // Word order is status, entry, stack, stack size, gp, initial priority, current priority,
        // attribute, option. The odd values 0x11 and 0x22 can be recognised when a status record
        // is read back: the attribute is word 7, so it is expected at offset 0x1C.
        const uint32_t words[9] = {0, entry, stack, size, 0, static_cast<uint32_t>(prio), 0, 0x11, 0x22};
        for (int i = 0; i < 9; ++i)
            host.write32(at + 4 * i, words[i]);
        return at;
    }
    // Hands back the raw answer of CreateThread, so a refusal reaches the test as a negative
    // number. Each call rewrites the block at kBlock, and threads made with the default arguments
    // are given the same stack range.
    int32_t create(R5900Context& c, uint32_t entry, int32_t prio, uint32_t stack = 0x200000,
                   uint32_t size = 0x800) {
        return host.sys(c, 32, {threadBlock(kBlock, entry, stack, size, prio)});
    }
    // Runs `body` as the main thread's code; it returns when the body returns.
    void runMain(std::function<void(R5900Context&)> body) {
        host.fn(0x1000, [this, body](R5900Context& c) {
            // Cleared before the body runs, not after, so that a body can still choose another
            // continuation, as the ReferThreadStatus test does with 0x1004.
            set_pc(c, 0);
            body(c);
        });
        // The clock is asked to wait when no thread can run. Stopping there ends the test even if
        // a thread is left blocked for good.
        host.clock.onWait = [this] { s.requestStop(); };
        host.start(0x1000);
    }
    // The function never writes the pc, unlike the lambdas that end their thread by setting it to
    // 0. It serves for threads that are only to be started, suspended or terminated by main.
    void spin(uint32_t entry) {
        host.fn(entry, [](R5900Context&) {});
    }
};

// Walks both sides of each limit. Priorities 1 and 127 pass while 0 and 128 give -403; bad
// addresses and sizes give -1.
TEST_F(ThreadSyscallTest, CreateThreadChecksPriorityAndParameterBlock) {
    runMain([&](R5900Context& c) {
        struct Case {
            uint32_t block;
            int32_t prio;
            uint32_t stack, size;
            bool ok;
            int32_t error;
        };
        // The limits are exact. A block of 9 words is 0x24 bytes, so 0x01FFFFDC + 0x24 =
        // 0x02000000 just fits in RDRAM, and 0x01FFFFE0 ends 4 bytes too far. Likewise 0x70003000
        // + 0x1000 = 0x70004000 is the end of the 16 KB scratchpad, which a size of 0x2000
        // overshoots.
        const Case cases[] = {
            {0x300000, 0, 0x200000, 0x800, false, -403},
            {0x300000, 128, 0x200000, 0x800, false, -403},
            {0x300000, 1, 0x200000, 0x800, true, 0},
            {0x300000, 127, 0x200000, 0x800, true, 0},
            {0x01FFFFE0, 5, 0x200000, 0x800, false, -1}, // 36 bytes would pass the end of RDRAM
            {0x01FFFFDC, 5, 0x200000, 0x800, true, 0},
            {0x300002, 5, 0x200000, 0x800, false, -1}, // unaligned block
            {0, 5, 0x200000, 0x800, false, -1},
            {0x300000, 5, 0x70003000, 0x2000, false, -1}, // stack past the scratchpad
            {0x300000, 5, 0x70003000, 0x1000, true, 0},
            {0x300000, 5, 0x200000, 0x80000000, false, -1}, // negative stack size
        };
        for (const Case& k : cases) {
            // Block 0 is the null case: nothing is written for it, and the refusal has to come
            // from the address alone.
            if (k.block) threadBlock(k.block, 0x2000, k.stack, k.size, k.prio);
            const int32_t r = host.sys(c, 32, {k.block});
            // Id 1 belongs to the main thread, so a created thread has an id of 2 or more. The
            // exact id depends on the rows accepted before.
            if (k.ok)
                EXPECT_GE(r, 2) << std::hex << k.block;
            else
                EXPECT_EQ(r, k.error) << std::hex << k.block << " prio " << std::dec << k.prio;
        }
    });
}

// Ids 2 to 255 make 254 threads next to main's id 1. With all of them taken, the next create
// fails; after deleting 100 that is the sole free id, so the following create must return it. The
// threads are never started, which keeps them dormant and therefore deletable.
TEST_F(ThreadSyscallTest, IdsRunOutAfter254LiveThreadsAndComeBack) {
    runMain([&](R5900Context& c) {
        std::vector<int32_t> ids;
        for (int i = 0; i < 254; ++i)
            ids.push_back(create(c, 0x2000, 10));
        EXPECT_EQ(ids.front(), 2);
        EXPECT_EQ(ids.back(), 255);
        EXPECT_EQ(create(c, 0x2000, 10), -1);
        EXPECT_EQ(host.sys(c, 33, {100}), 100); // DeleteThread answers the id
        EXPECT_EQ(create(c, 0x2000, 10), 100);
        for (uint32_t refused : {1u, 0u, 300u})
            EXPECT_EQ(host.sys(c, 33, {refused}), -1) << refused;
    });
}

TEST_F(ThreadSyscallTest, ResultCodesOfThreadCalls) {
    spin(0x2000);
    runMain([&](R5900Context& c) {
        const int32_t t = create(c, 0x2000, 10);
        struct Case {
            int32_t number;
            uint32_t a0;
            int32_t expected;
        };
        // The thread calls answer -1 for every refusal, as the console's kernel does.
        const Case dormant[] = {
            {37, static_cast<uint32_t>(t), -1}, // TerminateThread of a dormant thread
            {37, 0, -1},                        // ... of 0
            {37, 1, -1},                        // ... of the caller
            {37, 999, -1},                      // ... of an unknown thread
            {55, static_cast<uint32_t>(t), -1}, // SuspendThread of a dormant thread
            {55, 0, -1},                        // ... of 0
            {55, 1, 1},                         // ... of the caller by its id: marked so, it runs on
            {55, 1, -1},                        // ... again
            {55, 999, -1},
            {57, static_cast<uint32_t>(t), -1}, // ResumeThread: not suspended
            {57, 0, -1},
            {57, 999, -1},
            {51, static_cast<uint32_t>(t), -1}, // WakeupThread of a dormant thread
            {51, 1, -1},
            {51, 999, -1},
            {33, 999, -1},                        // DeleteThread of an unknown thread
            {34, 0, -1},                          // StartThread of 0
            {45, static_cast<uint32_t>(t), -416}, // ReleaseWaitThread: not waiting
            {45, 0, -406},
            {-54, 0, -406}, // iCancelWakeupThread of 0
            {53, 999, -407},
            {43, 128, -403}, // RotateThreadReadyQueue
        };
        for (const Case& k : dormant)
            EXPECT_EQ(host.sys(c, k.number, {k.a0}), k.expected) << k.number;
        EXPECT_EQ(host.sys(c, 41, {static_cast<uint32_t>(t), 0}), -403);
        EXPECT_EQ(host.sys(c, 41, {999, 5}), -407);
        // A dormant thread accepts a new priority. This also makes 20 the current priority with
        // which the thread is started next.
        EXPECT_EQ(host.sys(c, 41, {static_cast<uint32_t>(t), 20}), 10); // returns the old priority
        EXPECT_EQ(host.sys(c, 34, {static_cast<uint32_t>(t), 7}), t);
        // A thread that has been started is no longer dormant, so both a second start and a delete
        // are refused until it ends.
        EXPECT_EQ(host.sys(c, 34, {static_cast<uint32_t>(t), 7}), -1);
        EXPECT_EQ(host.sys(c, 33, {static_cast<uint32_t>(t)}), -1);
        EXPECT_EQ(host.sys(c, 34, {999, 0}), -1);
        EXPECT_EQ(host.sys(c, 47), 1);
        // The table made main suspend itself by its id, yet its state must still be Run.
        EXPECT_EQ(s.findThread(1)->state, EeThreadState::Run);
    });
}

// Suspension does not nest: the refused second call leaves suspendCount at 1, so a single
// ResumeThread is enough. Main has the better priority throughout, which keeps the thread from
// running between the checks.
TEST_F(ThreadSyscallTest, ASuspendedThreadIsNotSuspendedAgainAndOneResumeMakesItReady) {
    spin(0x2000);
    runMain([&](R5900Context& c) {
        const int32_t t = create(c, 0x2000, 10);
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
        EXPECT_EQ(host.sys(c, 55, {static_cast<uint32_t>(t)}), t);
        EXPECT_EQ(host.sys(c, 55, {static_cast<uint32_t>(t)}), -1);
        EXPECT_EQ(s.findThread(t)->state, EeThreadState::Suspend);
        EXPECT_EQ(s.findThread(t)->suspendCount, 1u);
        EXPECT_EQ(host.sys(c, 57, {static_cast<uint32_t>(t)}), t);
        EXPECT_EQ(s.findThread(t)->state, EeThreadState::Ready);
        EXPECT_EQ(host.sys(c, 37, {static_cast<uint32_t>(t)}), t);
    });
}

// An ended thread's current priority is its initial one again, however it ended.
TEST_F(ThreadSyscallTest, AThreadThatEndsIsBackAtItsInitialPriority) {
    // Declared outside the lambdas because two of them use it: the first main lambda stores the
    // id, and the one at 0x1004 looks the thread up after it has exited.
    int32_t exits = 0;
    host.fn(0x2000, [&](R5900Context& c) {
        host.sys(c, 41, {0, 20}); // ChangeThreadPriority of itself
        host.sys(c, 35);          // ExitThread
    });
    spin(0x3000);
    host.fn(0x1000, [&](R5900Context& c) {
        s.ensureCurrentThread(&c, host.ram);
        int32_t old = 0;
        // Main steps back to 50 so that the new thread at 30 preempts it. The thread then moves
        // itself to 20 and exits, and the lambda at 0x1004 must find 30 again, not 20.
        s.changePriority(0, 50, false, old);
        exits = create(c, 0x2000, 30);
        set_pc(c, 0x1004);
        host.sys(c, 34, {static_cast<uint32_t>(exits), 0}); // runs it at once: it is the better
    });
    host.fn(0x1004, [&](R5900Context& c) {
        set_pc(c, 0);
        EXPECT_EQ(s.findThread(exits)->state, EeThreadState::Dormant);
        EXPECT_EQ(s.findThread(exits)->currentPriority, 30);
        // Now the forced end. At 60 the thread is worse than main at 50, so it stays ready while
        // its priority goes to 70, and TerminateThread must bring it back to 60.
        const int32_t ended = create(c, 0x3000, 60);
        host.sys(c, 34, {static_cast<uint32_t>(ended), 0});
        EXPECT_EQ(host.sys(c, 41, {static_cast<uint32_t>(ended), 70}), 60);
        EXPECT_EQ(s.findThread(ended)->currentPriority, 70);
        EXPECT_EQ(host.sys(c, 37, {static_cast<uint32_t>(ended)}), ended); // TerminateThread
        EXPECT_EQ(s.findThread(ended)->currentPriority, 60);
        host.log.push_back("checked");
    });
    host.clock.onWait = [this] { s.requestStop(); };
    host.start(0x1000);
    // Proves that the lambda at 0x1004 ran to its end. Without it, a main thread that never came
    // back would skip the expectations and the test would still pass.
    EXPECT_EQ(host.log, std::vector<std::string>{"checked"});
}

// WakeupThread on a thread that is not asleep adds to its count. Two wakeups make
// CancelWakeupThread answer 2 and clear the count, so the next cancel answers 0.
TEST_F(ThreadSyscallTest, WakeupsCountAndSleepConsumesThem) {
    spin(0x2000);
    runMain([&](R5900Context& c) {
        const int32_t t = create(c, 0x2000, 10);
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
        EXPECT_EQ(host.sys(c, 51, {static_cast<uint32_t>(t)}), t);
        EXPECT_EQ(host.sys(c, 51, {static_cast<uint32_t>(t)}), t);
        EXPECT_EQ(host.sys(c, 53, {static_cast<uint32_t>(t)}), 2);
        EXPECT_EQ(host.sys(c, 53, {static_cast<uint32_t>(t)}), 0);
        // The caller's own count: a later SleepThread returns at once with its id.
        s.findThread(1)->wakeupCount = 1;
        // Puts a value in v0 that cannot be mistaken for the expected id 1.
        set_gpr_u64(c, kV0, 77);
        EXPECT_EQ(host.sys(c, 50), 1);
        EXPECT_EQ(s.findThread(1)->wakeupCount, 0u);
        host.sys(c, 37, {static_cast<uint32_t>(t)});
    });
}

TEST_F(ThreadSyscallTest, HigherPriorityThreadPreemptsAndPreemptedGoesToTheFront) {
    // Main (prio 0) starts L1 and L2 at 20; L1 starts H at 5, which runs at once; then L1 continues before
    // L2.
    host.fn(0x2000, [&](R5900Context& c) { // L1
        host.log.push_back("L1");
        // The start below switches to H at once, so the place where L1 continues has to be set
        // before it.
        set_pc(c, 0x2004);
        host.sys(c, 34, {static_cast<uint32_t>(create(c, 0x3000, 5)), 0});
    });
    host.fn(0x2004, [&](R5900Context& c) {
        host.log.push_back("L1 again");
        set_pc(c, 0);
    });
    host.fn(0x2100, [&](R5900Context& c) {
        host.log.push_back("L2");
        set_pc(c, 0);
    });
    host.fn(0x3000, [&](R5900Context& c) {
        host.log.push_back("H");
        set_pc(c, 0);
    });
    runMain([&](R5900Context& c) {
        // At priority 0 main is better than both threads, so they only queue up, L1 ahead of L2,
        // and run after this body has returned.
        host.sys(c, 34, {static_cast<uint32_t>(create(c, 0x2000, 20)), 0});
        host.sys(c, 34, {static_cast<uint32_t>(create(c, 0x2100, 20)), 0});
    });
    // The third entry is the point of the test. Had the preempted L1 gone to the back of the queue
    // for 20, L2 would come before "L1 again".
    EXPECT_EQ(host.log, (std::vector<std::string>{"L1", "H", "L1 again", "L2"}));
}

// A block with stack 0 and size 0x4000 asks for a stack from the heap. The first context must have
// sp at the top of it, the gp of the caller although the block says 0, and the start argument in
// a0.
TEST_F(ThreadSyscallTest, StartThreadGivesStackFromHeapAndCallersGp) {
    host.fn(0x2000, [&](R5900Context& c) { set_pc(c, 0); });
    runMain([&](R5900Context& c) {
        set_gpr_u64(c, kGp, 0x123450);
        const int32_t t = create(c, 0x2000, 10, 0, 0x4000);
        EXPECT_EQ(host.sys(c, 34, {static_cast<uint32_t>(t), 0x99}), t);
        GuestThread* th = s.findThread(t);
        EXPECT_TRUE(th->ownsStack);
        EXPECT_EQ(gpr_u32(th->context, kSp), th->stack + 0x4000);
        EXPECT_EQ(gpr_u32(th->context, kGp), 0x123450u);
        EXPECT_EQ(gpr_u32(th->context, kA0), 0x99u);
        const uint32_t stack = th->stack;
        host.sys(c, 37, {static_cast<uint32_t>(t)});
        EXPECT_EQ(host.freed, std::vector<uint32_t>{stack}); // TerminateThread gives the stack back
        // A thread of stack size 0 would share its creator's stack (or write below its own): refused.
        EXPECT_EQ(create(c, 0x2000, 10, 0, 0), -1);
        EXPECT_EQ(create(c, 0x2000, 10, 0x200000, 0), -1);
        // The entry must be a guest function.
        const int32_t v = create(c, 0x9000, 10);
        EXPECT_EQ(host.sys(c, 34, {static_cast<uint32_t>(v), 0}), -1);
    });
}

// A priority changed while the thread is dormant holds when it starts; its end takes it back.
TEST_F(ThreadSyscallTest, AStartedThreadKeepsAPriorityGivenWhileDormantUntilItEnds) {
    host.fn(0x2000, [&](R5900Context& c) { set_pc(c, 0); });
    runMain([&](R5900Context& c) {
        const int32_t t = create(c, 0x2000, 10);
        host.sys(c, 41, {static_cast<uint32_t>(t), 30});
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
        EXPECT_EQ(s.findThread(t)->currentPriority, 30);
        host.sys(c, 37, {static_cast<uint32_t>(t)});
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
        EXPECT_EQ(s.findThread(t)->currentPriority, 10);
        EXPECT_EQ(s.findThread(t)->initialPriority, 10);
    });
}

TEST_F(ThreadSyscallTest, ReferThreadStatusReportsStateAndWait) {
    host.fn(0x2000, [&](R5900Context& c) {
        set_pc(c, 0x2004);
        // The semaphore id travels through guest memory at 0x310000. Main stores it there before
        // it starts the thread, and the status check later compares the wait id with the same
        // word.
        host.sys(c, 68, {static_cast<uint32_t>(host.read32(0x310000))}); // WaitSema blocks
    });
    host.fn(0x2004, [&](R5900Context& c) { set_pc(c, 0); });
    runMain([&](R5900Context& c) {
        const uint32_t sema[6] = {0, 1, 0, 0, 0, 0};
        for (int i = 0; i < 6; ++i)
            host.write32(0x320000 + 4 * i, sema[i]);
        const int32_t sid = host.sys(c, 64, {0x320000});
        host.write32(0x310000, static_cast<uint32_t>(sid));
        const int32_t t = create(c, 0x2000, 10);
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
        EXPECT_EQ(host.sys(c, 48, {static_cast<uint32_t>(t), 0x330000}), 2); // answers the status
        EXPECT_EQ(host.read32(0x330000), 2u);    // ready
        EXPECT_EQ(host.read32(0x330014), 10u);   // initial priority
        EXPECT_EQ(host.read32(0x33001C), 0x11u); // attribute
        set_pc(c, 0x1004);
        // Registered while main is running, as it needs the id. It takes t by value because the
        // enclosing body, and its local t, are gone by the time this lambda runs.
        host.fn(0x1004, [&, t](R5900Context& c2) {
            EXPECT_EQ(host.sys(c2, 48, {static_cast<uint32_t>(t), 0x330000}), 4);
            EXPECT_EQ(host.read32(0x330000), 4u);                    // waiting
            EXPECT_EQ(host.read32(0x330024), 2u);                    // wait type: semaphore
            EXPECT_EQ(host.read32(0x330028), host.read32(0x310000)); // its id
            EXPECT_EQ(host.sys(c2, 48, {0, 0x330000}), 1);
            EXPECT_EQ(host.read32(0x330000), 1u); // the caller runs
            // A marker for the calls that follow: a null record, a misaligned one and an unknown
            // thread must leave this word as it is.
            host.write32(0x330000, 0xDEAD);
            EXPECT_EQ(host.sys(c2, 48, {static_cast<uint32_t>(t), 0}), 4); // no record: only the status
            EXPECT_EQ(host.sys(c2, -49, {0, 0}), 1);
            EXPECT_EQ(host.sys(c2, 48, {static_cast<uint32_t>(t), 0x330002}), -1);
            EXPECT_EQ(host.sys(c2, 48, {999, 0x330000}), -1);
            EXPECT_EQ(host.read32(0x330000), 0xDEADu);
            host.sys(c2, 37, {static_cast<uint32_t>(t)});
            set_pc(c2, 0);
        });
        // Moves main from 0 to 50, behind the thread at 10. That thread runs until WaitSema blocks
        // it, and main then continues at 0x1004.
        host.sys(c, 41, {0, 50}); // let the new thread run and block
    });
}

TEST_F(ThreadSyscallTest, ExitHandlersRunInOrderThenTheThreadEnds) {
    host.fn(0x2000, [&](R5900Context& c) {
        host.call(ps2_syscalls::RegisterExitHandler, c, {0x4000, 1});
        host.call(ps2_syscalls::RegisterExitHandler, c, {0x9990, 9}); // not a guest function: skipped
        host.call(ps2_syscalls::RegisterExitHandler, c, {0x4000, 2});
        EXPECT_EQ(host.call(ps2_syscalls::RegisterExitHandler, c, {0, 3}), -1);
        // No function is registered at 0x2008. ExitThread must run the handlers and end the thread
        // without coming back here.
        set_pc(c, 0x2008);
        host.sys(c, 35); // ExitThread
    });
    host.fn(0x4000, [&](R5900Context& c) {
        host.log.push_back("handler " + std::to_string(arg_u32(c, 0)));
        // A handler needs a stack of its own to run on, so sp must not be 0.
        EXPECT_NE(gpr_u32(c, kSp), 0u);
        set_pc(c, 0);
    });
    int32_t t = 0;
    runMain([&](R5900Context& c) {
        t = create(c, 0x2000, 10);
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
    });
    EXPECT_EQ(host.log, (std::vector<std::string>{"handler 1", "handler 2"}));
    EXPECT_EQ(s.findThread(t)->state, EeThreadState::Dormant);
    // Running the handlers must leave no saved continuation behind on the dormant thread.
    EXPECT_EQ(s.findThread(t)->continuations.size(), 0u);
}

// ExitDeleteThread normally removes the thread, but the main thread's record has to survive. The
// pointer is asserted first because the next line reads through it.
TEST_F(ThreadSyscallTest, ExitDeleteThreadOfThreadOneLeavesItDormant) {
    runMain([&](R5900Context& c) {
        set_pc(c, 0);
        host.sys(c, 36);
    });
    ASSERT_NE(s.findThread(1), nullptr);
    EXPECT_EQ(s.findThread(1)->state, EeThreadState::Dormant);
}

TEST_F(ThreadSyscallTest, DeleteThreadDropsExitHandlersWithoutRunningThem) {
    runMain([&](R5900Context& c) {
        const int32_t t = create(c, 0x2000, 10);
        host.addThreadExitHandler(t, 0x4000, 1);
        EXPECT_EQ(host.sys(c, 33, {static_cast<uint32_t>(t)}), t);
        // Ids are given out again after a delete, so an entry left under t would pass to the next
        // thread with that id.
        EXPECT_EQ(host.exitHandlers.count(t), 0u);
    });
}

} // namespace

namespace {

// Two conditions hold the thread back, and each is lifted by its own call. The state goes from
// WaitSuspend to Suspend when the semaphore is signalled, and the thread runs only after
// ResumeThread. Its v0 must then hold the semaphore id, the result of the WaitSema it was blocked
// in.
TEST_F(ThreadSyscallTest, ReleasedWhileSuspendedWaitsForResume) {
    int32_t sema = 0, t = 0;
    host.fn(0x2000, [&](R5900Context& c) {
        set_pc(c, 0x2004);
        host.sys(c, 68, {static_cast<uint32_t>(sema)});
    });
    host.fn(0x2004, [&](R5900Context& c) {
        host.log.push_back("released v0=" + std::to_string(static_cast<int32_t>(gpr_u32(c, kV0))));
        set_pc(c, 0);
    });
    host.fn(0x1000, [&](R5900Context& c) {
        s.ensureCurrentThread(&c, host.ram);
        sema = s.createSema(0, 1, 0, 0);
        t = create(c, 0x2000, 10);
        set_pc(c, 0x1004);
        int32_t old = 0;
        s.changePriority(0, 50, false, old);
        host.sys(c, 34, {static_cast<uint32_t>(t), 0}); // runs t, which blocks
    });
    host.fn(0x1004, [&](R5900Context& c) {
        EXPECT_EQ(host.sys(c, 55, {static_cast<uint32_t>(t)}), t);
        EXPECT_EQ(s.findThread(t)->state, EeThreadState::WaitSuspend);
        EXPECT_EQ(host.sys(c, 66, {static_cast<uint32_t>(sema)}), sema);
        EXPECT_EQ(s.findThread(t)->state, EeThreadState::Suspend);
        EXPECT_TRUE(host.log.empty());
        // The resumed thread at 10 preempts main at 50, so main's check of the log has to sit in
        // the next lambda.
        set_pc(c, 0x1008);
        host.sys(c, 57, {static_cast<uint32_t>(t)}); // now it runs
    });
    host.fn(0x1008, [&](R5900Context& c) {
        EXPECT_EQ(host.log, std::vector<std::string>{"released v0=" + std::to_string(sema)});
        set_pc(c, 0);
    });
    host.clock.onWait = [this] { s.requestStop(); };
    host.start(0x1000);
    EXPECT_EQ(host.log.size(), 1u);
}

// The console marks a thread that suspends itself by its id as suspended and lets it run on; the next wait
// (here a file write, which waits for the IOP's answer on the console) ends the suspension.
TEST_F(ThreadSyscallTest, AThreadThatSuspendsItselfRunsOnUntilItsNextWait) {
    int32_t t = 0;
    host.fn(0x2000, [&](R5900Context& c) {
        set_pc(c, 0x2004);
        const int32_t by_zero = host.sys(c, 55, {0});
        const int32_t by_id = host.sys(c, 55, {static_cast<uint32_t>(t)});
        const int32_t again = host.sys(c, 55, {static_cast<uint32_t>(t)});
        const int32_t status = host.sys(c, 48, {0, 0});
        host.log.push_back("t suspends itself: " + std::to_string(by_zero) + " " + std::to_string(by_id) +
                           " " + std::to_string(again) + ", status " + std::to_string(status));
        // The self-inflicted suspension is not entered in suspendCount, unlike that of another
        // thread.
        EXPECT_EQ(s.findThread(t)->suspendCount, 0u);
        s.passWaitPoint();
        host.log.push_back("after a wait: status " + std::to_string(host.sys(c, 48, {0, 0})));
    });
    host.fn(0x2004, [&](R5900Context& c) {
        host.log.push_back("t goes on");
        set_pc(c, 0);
    });
    host.fn(0x1000, [&](R5900Context& c) {
        s.ensureCurrentThread(&c, host.ram);
        t = create(c, 0x2000, 10);
        int32_t old = 0;
        s.changePriority(0, 50, false, old);
        set_pc(c, 0x1004);
        host.sys(c, 34, {static_cast<uint32_t>(t), 0});
    });
    host.fn(0x1004, [&](R5900Context& c) {
        host.log.push_back("main");
        set_pc(c, 0);
    });
    host.clock.onWait = [this] { s.requestStop(); };
    host.start(0x1000);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"t suspends itself: -1 " + std::to_string(t) + " -1, status 8",
                                        "after a wait: status 1", "t goes on", "main"}));
}

TEST_F(ThreadSyscallTest, NestedCallsAtOneDepthReuseOneStack) {
    int runs = 0;
    host.fn(0x5000, [&](R5900Context& c) {
        ++runs;
        set_pc(c, 0);
    });
    const uint32_t before = host.stackTop;
    host.fn(0x1000, [&](R5900Context& c) {
        host.sys(c, 24, {1, 0x5000, 0});
        host.sys(c, 24, {2, 0x5000, 0});
        host.sys(c, 24, {3, 0x5000, 0});
        set_pc(c, 0);
    });
    // Lets the clock wait for the alarms and stops only after the third callback. A stop at the
    // first wait would end the run too early.
    host.clock.onWait = [&] {
        if (runs == 3) s.requestStop();
    };
    host.start(0x1000);
    EXPECT_EQ(runs, 3);
    // stackTop moves down by one stack size for each stack handed out. The three alarms fire one
    // after another, so a drop of three sizes would mean that stacks are not reused.
    EXPECT_EQ(before - host.stackTop, kInvocationStackSize); // one callback thread, one depth, one stack
}

} // namespace
