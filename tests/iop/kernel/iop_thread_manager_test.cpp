/*
 * Drives the IOP thread manager the way guest code does: arguments go into a0 to a3 of a register
 * context, an export number goes to a handler, and the result is read back from v0. The tests also
 * play the scheduler. A thread is created, started and picked, makes its blocking or exiting call
 * in its own context, and is released before the next pick. Time is just the cycle number passed
 * in, so nothing here waits for real. The fixture builds new memory and a new manager for each
 * test, so ids start again at 1.
 */
#include "iop/kernel/iop_thread_manager.h"

#include <gtest/gtest.h>

namespace kiro::iop {
namespace {

// Guest address shared by the parameter blocks of threads, semaphores and event flags. Creating a
// thread overwrites whatever block was there, so fill in a block right before the create call that
// reads it.
constexpr uint32_t kParams = 0x1000;

struct Threads : ::testing::Test {
    IopMemory memory;
    IopThreadManager tm{memory};
    IopContext caller{};

    // Takes the handler as a member pointer, so one helper serves handlers of this signature. The
    // handler's bool is dropped here; check it directly where it matters whether a number is
    // handled.
    int32_t call(bool (IopThreadManager::*handler)(uint32_t, IopContext&), uint32_t n, uint32_t a0 = 0,
                 uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        caller.gpr[reg::a0] = a0, caller.gpr[reg::a1] = a1, caller.gpr[reg::a2] = a2,
        caller.gpr[reg::a3] = a3;
        (tm.*handler)(n, caller);
        return int32_t(caller.gpr[reg::v0]);
    }
    // With no ctx the call comes from a context that belongs to no created thread. Pass
    // &t->context to make the call as a picked thread, which sleeping, waiting, delaying and
    // exiting need. An unhandled export number fails the test here, and a3 is left as it was.
    int32_t thread(uint32_t n, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, IopContext* ctx = nullptr,
                   uint64_t now = 0) {
        IopContext& c = ctx ? *ctx : caller;
        c.gpr[reg::a0] = a0, c.gpr[reg::a1] = a1, c.gpr[reg::a2] = a2;
        EXPECT_TRUE(tm.handleThreadExport(n, c, now));
        return int32_t(c.gpr[reg::v0]);
    }
    // Sets two arguments; a2 and a3 keep their old values, and the handler's bool is not checked.
    int32_t sema(uint32_t n, uint32_t a0 = 0, uint32_t a1 = 0, IopContext* ctx = nullptr) {
        IopContext& c = ctx ? *ctx : caller;
        c.gpr[reg::a0] = a0, c.gpr[reg::a1] = a1;
        tm.handleSemaphoreExport(n, c);
        return int32_t(c.gpr[reg::v0]);
    }
    // Writes the five-word block: attributes and the second word are 0, the entry is at +8, the
    // stack size at +12 and the priority at +16. Returns the new id, or the negative error code,
    // and leaves the thread dormant.
    int32_t create(uint32_t stackSize, uint32_t priority, uint32_t entry = 0x4000) {
        const uint32_t block[5] = {0, 0, entry, stackSize, priority};
        for (uint32_t i = 0; i < 5; ++i)
            memory.write32(kParams + 4 * i, block[i]);
        return thread(4, kParams);
    }
    // The thread ends up Ready, not Running; it runs once pickThread chooses it. The id is not
    // checked, so use this with arguments that create accepts.
    int32_t createStarted(uint32_t priority) {
        const int32_t id = create(0x800, priority);
        thread(6, uint32_t(id));
        return id;
    }
    // Gives a live reference, so later changes by the manager show through it. It must not be used
    // once the thread has been deleted, and at() refuses an id that is not in the table.
    IopThreadRecord& record(int32_t id) { return const_cast<IopThreadRecord&>(tm.threads().at(id)); }
};

TEST_F(Threads, CreateChecksItsArgumentsAsTheConsoleDoes) {
    struct Case {
        uint32_t attr, entry, stackSize, priority;
        int32_t result; // > 0: a new id
    };
    // The rows sit on both sides of the limits. Priority 126 passes while 0 and 127 fail; a stack
    // of 0x130 (304) passes while 300 fails; entry 3 fails for its alignment, since the far higher
    // 0xFFFFFFFC passes. The last row has valid arguments but a stack that cannot be allocated, so
    // it gets -400 instead of an argument error.
    const Case cases[] = {
        {0x02000000, 0x4000, 0x800, 10, 1},
        {0xFFFFFFFF, 0x4000, 0x800, 10, -401},
        {0x00100000, 0x4000, 0x800, 10, -401},
        {0x03000008, 0x4000, 0x800, 10, 1},
        {0, 3, 0x800, 10, -402},
        {0, 0xFFFFFFFC, 0x800, 10, 1},
        {0, 0x4000, 0x800, 0, -403},
        {0, 0x4000, 0x800, 127, -403},
        {0, 0x4000, 300, 10, -404},
        {0, 0x4000, 0x130, 126, 1},
        {0, 0x4000, 0xFFFFFFFF, 10, -400},
    };
    for (const Case& c : cases) {
        const uint32_t block[5] = {c.attr, 0, c.entry, c.stackSize, c.priority};
        for (uint32_t i = 0; i < 5; ++i)
            memory.write32(kParams + 4 * i, block[i]);
        testing::internal::CaptureStderr(); // the heap's refusal line for the huge stack
        const int32_t result = thread(4, kParams);
        testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.attr);
        // Successful rows add threads that stay in the manager, so their ids keep growing and the
        // test checks just that they are positive.
        if (c.result > 0) {
            ASSERT_GT(result, 0);
            const IopThreadRecord& t = record(result);
            // The stack block holds the requested size plus 64 bytes, rounded up to 16. For 0x800
            // that is 2048 + 64 = 2112, already a multiple of 16; for 0x130 it is 304 + 64 = 368.
            EXPECT_EQ(memory.findBlock(t.stack)->size, (c.stackSize + 64 + 15) & ~15u);
            EXPECT_EQ(t.priority, 0u); // no current priority before the start
            // StartThread is what gives the thread its current priority; t refers to the live
            // record, so the change is visible without fetching it again.
            thread(6, uint32_t(result));
            EXPECT_EQ(t.priority, c.priority);
        } else {
            EXPECT_EQ(result, c.result);
        }
    }
}

// The id is taken before the stack allocation can fail, so the failed create uses up 1 and the
// next thread gets 2.
TEST_F(Threads, FailedCreateUsesUpAnId) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(create(0x7FFFFFF0, 10), -400);
    testing::internal::GetCapturedStderr();
    const int32_t next = create(0x800, 10);
    EXPECT_EQ(next, 2);
}

// A lower number means a higher priority, and threads of equal priority run in the order they
// became ready.
TEST_F(Threads, PriorityOrderAndRotation) {
    const int32_t a = createStarted(10), b = createStarted(10), c = createStarted(5);
    // The second argument limits which priorities may be picked, and ~0u lets all of them through.
    // Thread c wins with priority 5 although it was started last.
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    EXPECT_EQ(t->id, c);
    thread(8, 0, 0, 0, &t->context); // ExitThread
    tm.releaseThread(t, kThreadExitSentinel);
    t = tm.pickThread(0, ~0u);
    EXPECT_EQ(t->id, a);
    tm.releaseThread(t, kThreadExitSentinel); // preempted: stays first of its priority
    t = tm.pickThread(0, ~0u);
    EXPECT_EQ(t->id, a);
    // An argument of 0 means the caller's own priority. It moves a behind b in the priority-10
    // queue, so the release that kept a in front a moment ago now lets b go first.
    thread(16, 0, 0, 0, &t->context); // RotateThreadReadyQueue
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(tm.pickThread(0, ~0u)->id, b);
}

// Covers the rounding in both directions: a delay rounds up to whole cycles, a conversion back to
// microseconds rounds down.
TEST_F(Threads, DelayAndClockConversions) {
    const int32_t id = createStarted(10);
    IopThreadRecord* t = tm.pickThread(100, ~0u);
    // The export gets the same time as the pick, since the wake cycle is counted from it. Even a
    // delay of 0 gives up the processor for one cycle: 100 + 1 = 101, so a pick at 100 finds
    // nothing and a pick at 101 finds the thread.
    thread(33, 0, 0, 0, &t->context, 100); // DelayThread(0)
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(record(id).wakeCycle, 101u);
    EXPECT_EQ(tm.pickThread(100, ~0u), nullptr);
    EXPECT_EQ(tm.pickThread(101, ~0u)->id, id);
    // One microsecond is 36.864 cycles, rounded up to 37 so that a delay is not cut short.
    EXPECT_EQ(iop_usec_to_cycles(1), 37u);

    // The clock value is 64 bits wide, low word first. One second gives 36864000 cycles, which
    // leaves the high word 0.
    thread(39, 1000000, 0x2000);
    EXPECT_EQ(memory.read32(0x2000), 36864000u);
    EXPECT_EQ(memory.read32(0x2004), 0u);
    // This is one second and 36 cycles. The remainder is less than the 36.864 cycles of a
    // microsecond, so the result is 1 second and 0 microseconds.
    memory.write32(0x2000, 36864036);
    thread(40, 0x2000, 0x2010, 0x2014);
    EXPECT_EQ(memory.read32(0x2010), 1u);
    EXPECT_EQ(memory.read32(0x2014), 0u);
}

// A wakeup that arrives before the sleep is not lost. The first SleepThread takes the count from 1
// to 0 and returns at once; the second finds 0 and blocks.
TEST_F(Threads, SleepConsumesAWakeup) {
    const int32_t id = createStarted(10);
    thread(25, uint32_t(id)); // WakeupThread while ready: counted
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    thread(24, 0, 0, 0, &t->context);
    EXPECT_EQ(t->state, IopThreadState::Running);
    EXPECT_EQ(t->wakeupCount, 0);
    thread(24, 0, 0, 0, &t->context);
    EXPECT_EQ(t->state, IopThreadState::Sleeping);
}

// A signal goes straight to a waiter if there is one, and raises the count only when nobody waits.
TEST_F(Threads, SemaphoreSignalWakesHighestPriorityWaiter) {
    memory.write32(kParams, 0), memory.write32(kParams + 4, 0), memory.write32(kParams + 8, 0);
    // The fourth word is the maximum count, and the third, the initial count, is 0, so both waits
    // below block.
    memory.write32(kParams + 12, 1);
    const int32_t s = sema(4, kParams);
    const int32_t low = createStarted(20), high = createStarted(10);
    // The priority-10 thread is picked and waits first, the priority-20 one second, so high leads
    // the queue by priority and by arrival alike.
    for (int i = 0; i < 2; ++i) {
        IopThreadRecord* t = tm.pickThread(0, ~0u);
        EXPECT_EQ(sema(8, uint32_t(s), 0, &t->context), 0);
        tm.releaseThread(t, kThreadExitSentinel);
    }
    sema(6, uint32_t(s));
    EXPECT_EQ(record(high).state, IopThreadState::Ready);
    EXPECT_EQ(record(low).state, IopThreadState::WaitingSemaphore);
    sema(6, uint32_t(s)); // wakes the other
    // With both waiters gone this signal takes the count from 0 to 1, which is the maximum.
    sema(6, uint32_t(s));
    sema(6, uint32_t(s)); // at maxCount: stays 1
    memory.write32(0x3000, 0);
    sema(11, uint32_t(s), 0x3000);
    // The current count is at +16 of the status block.
    EXPECT_EQ(memory.read32(0x3010), 1u);
    // The first poll takes the count from 1 to 0; the second has nothing left to take and gets
    // -419 instead of blocking.
    EXPECT_EQ(sema(9, uint32_t(s)), 0);
    EXPECT_EQ(sema(9, uint32_t(s)), -419);
}

// A waiter must not stay blocked on a semaphore that no longer exists: it gets the console's "deleted" code.
TEST_F(Threads, DeleteSemaReleasesWaitersWithAnError) {
    memory.write32(kParams + 12, 1);
    const int32_t s = sema(4, kParams);
    const int32_t id = createStarted(10);
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    sema(8, uint32_t(s), 0, &t->context);
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(sema(5, uint32_t(s)), 0);
    EXPECT_EQ(record(id).state, IopThreadState::Ready);
    // The code is written into the blocked thread's saved v0, so its WaitSema call returns it when
    // the thread next runs.
    EXPECT_EQ(int32_t(record(id).context.gpr[reg::v0]), -425);
    // The id is gone after the first delete, so a second one is an unknown id.
    EXPECT_EQ(sema(5, uint32_t(s)), -408);
}

TEST_F(Threads, EventFlagWaitersAndDelete) {
    memory.write32(kParams, 2), memory.write32(kParams + 4, 0),
        memory.write32(kParams + 8, 0); // several waiters
    IopContext c{};
    c.gpr[reg::a0] = kParams;
    tm.handleEventFlagExport(4, c);
    const int32_t flag = int32_t(c.gpr[reg::v0]);
    const int32_t first = createStarted(10), second = createStarted(10);
    // Makes the next ready thread wait for bits 0 and 1. The two threads have equal priority, so
    // the first call serves first and the second call serves second.
    auto wait = [&](uint32_t mode) {
        IopThreadRecord* t = tm.pickThread(0, ~0u);
        t->context.gpr[reg::a0] = uint32_t(flag), t->context.gpr[reg::a1] = 3, t->context.gpr[reg::a2] = mode;
        t->context.gpr[reg::a3] = 0;
        tm.handleEventFlagExport(10, t->context);
        tm.releaseThread(t, kThreadExitSentinel);
    };
    // This order matters. Setting bits 0 and 1 satisfies the first waiter, which clears them on
    // its way out, so the second waiter finds no bits and stays blocked.
    wait(0x10); // all bits, clear on success
    wait(0);
    EXPECT_TRUE(tm.setEventFlag(flag, 3));
    EXPECT_EQ(record(first).state, IopThreadState::Ready);
    EXPECT_EQ(record(second).state, IopThreadState::WaitingEventFlag);

    c.gpr[reg::a0] = uint32_t(flag), c.gpr[reg::a1] = 0, c.gpr[reg::a2] = 0, c.gpr[reg::a3] = 0;
    // The second thread is still waiting here, yet the answer is -423 and not the -422 that a
    // waiter causes, so the pattern is checked before the waiters.
    tm.handleEventFlagExport(11, c); // poll with pattern 0
    EXPECT_EQ(int32_t(c.gpr[reg::v0]), -423);
    // Deleting the flag frees the remaining waiter with -425 in its saved v0, as deleting a
    // semaphore does.
    c.gpr[reg::a0] = uint32_t(flag);
    tm.handleEventFlagExport(5, c);
    EXPECT_EQ(record(second).state, IopThreadState::Ready);
    EXPECT_EQ(int32_t(record(second).context.gpr[reg::v0]), -425);
}

// StartThread of a thread that outranks the running one ends the caller's slice; an equal or lower one
// does not.
TEST_F(Threads, StartingAHigherPriorityThreadPreemptsTheCaller) {
    const int32_t runner = createStarted(8);
    // These two are created but not started, so the pick below can only find the runner. Their
    // priorities 9 and 7 lie on either side of its 8.
    const int32_t lower = create(0x800, 9), higher = create(0x800, 7);
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    ASSERT_EQ(t->id, runner);
    thread(6, uint32_t(lower), 0, 0, &t->context);
    // StartThread does not switch threads itself. It sets this flag in the caller's context, and
    // the switch takes place at the release and the pick that follow.
    EXPECT_FALSE(t->context.yield_requested);
    thread(6, uint32_t(higher), 0, 0, &t->context);
    EXPECT_TRUE(t->context.yield_requested);
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(tm.pickThread(0, ~0u)->id, higher);
}

// PollEventFlag gives the console's codes (hardware test eventflag/poll), a waiter refusing any poll.
TEST_F(Threads, PollEventFlagAnswersAsTheConsole) {
    // Creates a flag from three words: attributes, a word of 0, and the initial bits at +8.
    auto flag = [&](uint32_t attr, uint32_t bits) {
        memory.write32(kParams, attr), memory.write32(kParams + 4, 0), memory.write32(kParams + 8, bits);
        return call(&IopThreadManager::handleEventFlagExport, 4, kParams);
    };
    // In the mode, 0 asks for all the bits of the pattern and 1 for any of them; adding 0x10
    // clears on success.
    auto poll = [&](int32_t id, uint32_t pattern, uint32_t mode) {
        return call(&IopThreadManager::handleEventFlagExport, 11, uint32_t(id), pattern, mode, 0x2000);
    };
    // With bits 0x0F set, 0x30 in any mode shares no bit and 0x1F in all mode lacks bit 4, so both
    // get -421. An unknown id gets -409.
    const int32_t f = flag(0, 0x0F);
    EXPECT_EQ(poll(f, 0x0F, 0), 0);
    EXPECT_EQ(poll(f, 0x30, 1), -421);
    EXPECT_EQ(poll(f, 0x1F, 0), -421);
    EXPECT_EQ(poll(f, 0, 1), -423);
    EXPECT_EQ(poll(f + 100, 1, 1), -409);
    EXPECT_EQ(poll(f, 0x03, 0x11), 0);
    EXPECT_EQ(poll(f, 0x03, 1), -421); // cleared by the previous poll
    // The poll is refused both for a flag with a single waiter and for one that allows several. No
    // bit is set either, so -422 instead of -421 shows that waiters are checked before the bits.
    for (uint32_t attr : {0u, 2u}) {
        const int32_t busy = flag(attr, 0);
        const int32_t waiter = createStarted(10);
        IopThreadRecord* t = tm.pickThread(0, ~0u);
        ASSERT_EQ(t->id, waiter);
        t->context.gpr[reg::a0] = uint32_t(busy), t->context.gpr[reg::a1] = ~0u,
        t->context.gpr[reg::a2] = 0x11;
        tm.handleEventFlagExport(10, t->context);
        tm.releaseThread(t, kThreadExitSentinel);
        EXPECT_EQ(poll(busy, 0x33, 0), -422) << "attr " << attr;
        // TerminateThread comes first because DeleteThread accepts a dormant thread only. Without
        // this cleanup the first round's waiter would still exist in the second.
        EXPECT_EQ(thread(10, uint32_t(waiter)), 0);
        EXPECT_EQ(thread(5, uint32_t(waiter)), 0);
    }
}

// The running thread cannot delete itself, by TH_SELF or by its id: it is not dormant, and it runs on.
TEST_F(Threads, DeletingTheRunningThreadIsRefused) {
    const int32_t id = createStarted(10);
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    // The two ways to name the running thread give different codes: its id gets -414, and 0,
    // meaning the caller itself, gets -406.
    EXPECT_EQ(thread(5, uint32_t(id), 0, 0, &t->context), -414);
    EXPECT_EQ(thread(5, 0, 0, 0, &t->context), -406);
    EXPECT_EQ(t->state, IopThreadState::Running);
    EXPECT_FALSE(t->context.stopped);
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(tm.threads().count(id), 1u);
}

// ExitDeleteThread removes the record and its stack, while ExitThread keeps both so that the
// thread can be started again.
TEST_F(Threads, ExitDeleteFreesStackExitKeepsThread) {
    const int32_t gone = createStarted(10);
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    // Save the address now: the record is gone after the release, and t must not be read again
    // until it is reassigned.
    const uint32_t stack = t->stack;
    thread(9, 0, 0, 0, &t->context);
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(tm.threads().count(gone), 0u);
    EXPECT_FALSE(memory.findBlock(stack).has_value());

    const int32_t kept = createStarted(10);
    t = tm.pickThread(0, ~0u);
    thread(8, 0, 0, 0, &t->context);
    tm.releaseThread(t, kThreadExitSentinel);
    EXPECT_EQ(record(kept).state, IopThreadState::Dormant);
    EXPECT_EQ(memory.iCtrl(), 1u);
    // The dormant thread starts again under the same id, with no new create.
    thread(6, uint32_t(kept));
    EXPECT_EQ(record(kept).state, IopThreadState::Ready);
}

// Code that turned interrupts off counts on nothing else running before it turns them on again, so
// the manager must resume that same thread.
TEST_F(Threads, ThreadPreemptedWithInterruptsOffRunsNext) {
    createStarted(20);
    const int32_t high = createStarted(5);
    (void)high;
    IopThreadRecord* t = tm.pickThread(0, 10); // only the priority-5 thread qualifies
    ASSERT_NE(t, nullptr);
    const int32_t id = t->id;
    memory.setICtrl(0);
    tm.releaseThread(t, kThreadExitSentinel);
    // A limit of 1 would normally shut out a priority-5 thread, so getting it back shows that the
    // preference overrides the limit.
    EXPECT_EQ(tm.pickThread(0, 1)->id, id); // preferred whatever the limit
}

TEST_F(Threads, ReferStatusOfDelayedThread) {
    const int32_t id = createStarted(10);
    IopThreadRecord* t = tm.pickThread(0, ~0u);
    thread(33, 100, 0, 0, &t->context);
    tm.releaseThread(t, kThreadExitSentinel);
    // The thread is still inside its delay, so the state word at +8 reads 4 and the wait type at
    // +36 reads 2. An id that does not exist gets -407 from both status exports.
    EXPECT_EQ(thread(22, uint32_t(id), 0x3000), 0);
    EXPECT_EQ(memory.read32(0x3000 + 8), 4u);
    EXPECT_EQ(memory.read32(0x3000 + 36), 2u);
    EXPECT_EQ(thread(22, 99, 0x3000), -407);
    EXPECT_EQ(thread(23, 99, 0x3000), -407);
}

// Returning false tells the caller that the number is not handled. The handlers are called
// directly because the thread helper treats false as a failure.
TEST_F(Threads, UnhandledExports) {
    IopContext c{};
    EXPECT_FALSE(tm.handleThreadExport(3, c, 0));
    EXPECT_FALSE(tm.handleThreadExport(42, c, 0));
    EXPECT_FALSE(tm.handleSemaphoreExport(10, c));
    EXPECT_FALSE(tm.handleEventFlagExport(12, c));
}

} // namespace
} // namespace kiro::iop
