#include "common/Threading.h"

#include "common/BriefMutex.h"

#include "common/CrashHandler.h"
#include "common/Timer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <sys/resource.h>
#include <mutex>
#include <thread>
#include <vector>

using Threading::WorkSemaphore;

TEST(WorkSemaphore, NotificationCountsAndCheck) {
    WorkSemaphore sema;
    EXPECT_FALSE(sema.CheckForWork());
    sema.NotifyOfWork();
    sema.NotifyOfWork();
    EXPECT_EQ(sema.GetState(), 4);
    EXPECT_TRUE(sema.CheckForWork());
    EXPECT_EQ(sema.GetState(), 0);
    EXPECT_FALSE(sema.CheckForWork());
}

TEST(WorkSemaphore, IdleWaitsReturnAtOnceForSleepingOrDeadWorkers) {
    WorkSemaphore sema;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load()) {
            sema.WaitForWork();
        }
    });
    while (sema.GetState() != WorkSemaphore::STATE_SLEEPING)
        std::this_thread::yield();
    EXPECT_TRUE(sema.WaitUntilIdle());
    EXPECT_TRUE(sema.WaitUntilIdleWithSpin());
    stop.store(true);
    sema.NotifyOfWork();
    worker.join();
    sema.MarkDead();
    EXPECT_FALSE(sema.WaitUntilIdle());
    EXPECT_FALSE(sema.WaitUntilIdleWithSpin());
    sema.Reset();
    EXPECT_EQ(sema.GetState(), 0);
}

TEST(WorkSemaphore, NotificationEndsASpinWithoutAPost) {
    WorkSemaphore sema;
    std::atomic<bool> woke{false};
    std::thread worker([&] {
        sema.WaitForWorkWithSpin();
        woke.store(true);
    });
    // Either the worker is still spinning (-2 turns into 0) or it already sleeps (-1 turns into 1, posted).
    while (sema.GetState() >= 0)
        std::this_thread::yield();
    sema.NotifyOfWork();
    worker.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(sema.GetState(), 0);
}

// Producers hand out numbered jobs; the worker must see every one exactly once, and a producer that
// waits for idle must find everything done. Run under ThreadSanitizer with -DQOR_TSAN=ON.
TEST(WorkSemaphore, StressManyProducersOneWorker) {
    constexpr int kProducers = 4;
    constexpr int kJobsPerProducer = 20000;
    WorkSemaphore sema;
    std::atomic<int> queued{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};

    std::thread worker([&] {
        for (;;) {
            while (done.load() < queued.load())
                done.fetch_add(1);
            if (stop.load() && done.load() == queued.load()) break;
            if ((done.load() & 1) == 0)
                sema.WaitForWorkWithSpin();
            else
                sema.WaitForWork();
        }
        sema.MarkDead();
    });

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kJobsPerProducer; i++) {
                // Everything queued up to this producer's own job must be done once the worker is idle.
                const int target = queued.fetch_add(1) + 1;
                sema.NotifyOfWork();
                if (p == 0 && i % 1000 == 999) {
                    ASSERT_TRUE(i % 2000 == 999 ? sema.WaitUntilIdle() : sema.WaitUntilIdleWithSpin());
                    EXPECT_GE(done.load(), target);
                }
            }
        });
    }
    for (std::thread& t : producers)
        t.join();
    stop.store(true);
    sema.NotifyOfWork();
    worker.join();
    EXPECT_EQ(done.load(), kProducers * kJobsPerProducer);
    EXPECT_FALSE(sema.WaitUntilIdle());
}

TEST(SpinExtension, LastsWhileItsStepsAreShortAndUpToItsLimit) {
    using Threading::SpinExtension;
    struct Case {
        const char* what;
        u64 longest, descheduled;
        std::vector<u64> step_ends; // ticks, from a start at 1000
        std::vector<bool> allowed;  // after each step
    };
    const Case cases[] = {
        {"short steps up to the limit", 100, 20, {1010, 1020, 1040, 1060, 1080, 1100}, {true, true, true, true, true, true}},
        {"past the limit it ends", 100, 20, {1010, 1020, 1040, 1060, 1080, 1100, 1101}, {true, true, true, true, true, true, false}},
        {"a long step ends it for good", 100, 20, {1010, 1031, 1040, 1050}, {true, false, false, false}},
        {"a step of exactly the lost-core length still counts as short", 100, 20, {1020, 1040}, {true, true}},
        {"a limit of 0 never extends", 0, 20, {1000, 1001}, {false, false}},
    };
    for (const Case& c : cases) {
        SpinExtension e(1000, c.longest, c.descheduled);
        EXPECT_EQ(e.Allowed(), c.longest != 0) << c.what;
        for (size_t i = 0; i < c.step_ends.size(); ++i) {
            e.Step(c.step_ends[i]);
            EXPECT_EQ(e.Allowed(), c.allowed[i]) << c.what << ", step " << i;
        }
    }
}

// A producer that asks for the spin to go on forever still lets the worker sleep once the extension's
// limit has passed, and the notification that then comes wakes it.
TEST(WorkSemaphore, AnExtendedSpinStillEndsInSleep) {
    WorkSemaphore sema;
    std::atomic<int> asked{0};
    std::thread worker([&] { sema.WaitForWorkWithSpin([&] { return ++asked > 0; }); });
    while (sema.GetState() != WorkSemaphore::STATE_SLEEPING)
        std::this_thread::yield();
    sema.NotifyOfWork();
    worker.join();
    EXPECT_EQ(sema.GetState(), 0);
}

TEST(Thread, StartJoinAndName) {
    Threading::Thread thread;
    std::atomic<int> ran{0};
    u64 cpu = 0;
    ASSERT_TRUE(thread.Start([&] {
        Threading::SetCurrentThreadName("a-very-long-thread-name");
        volatile u64 sink = 0;
        for (int i = 0; i < 1000000; i++)
            sink = sink + static_cast<u64>(i);
        cpu = Threading::ThreadHandle::GetForCallingThread().GetCPUTime();
        ran.store(1);
    }));
    EXPECT_TRUE(thread.Joinable());
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_GT(cpu, 0u);
}

// The batch policy at the same nice value: the thread's share of the processor is the ordinary one.
TEST(Thread, WithoutWakePreemptionKeepsItsShare) {
    const int policy = sched_getscheduler(0);
    std::thread t([] {
        const int nice_before = getpriority(PRIO_PROCESS, 0);
        EXPECT_TRUE(Threading::SetCurrentThreadNoWakePreemption());
        EXPECT_EQ(sched_getscheduler(0), SCHED_BATCH);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice_before);
    });
    t.join();
    EXPECT_EQ(sched_getscheduler(0), policy) << "only the calling thread";
}

TEST(Thread, MisuseIsReportedAndRefused) {
    TempDir reports;
    CrashHandler::SetWriteDirectory(reports.path().string());
    testing::internal::CaptureStderr();
    {
        Threading::Thread t;
        t.Join();
    }
    std::atomic<int> runs{0};
    {
        Threading::Thread t;
        EXPECT_TRUE(t.Start([&runs] { ++runs; }));
        EXPECT_FALSE(t.Start([&runs] { ++runs; }));
        t.Join();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Can't join without a thread"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't start an already-started thread"), std::string::npos) << log;
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadHandle, AffinityAndCopies) {
    Threading::ThreadHandle handle = Threading::ThreadHandle::GetForCallingThread();
    EXPECT_TRUE(static_cast<bool>(handle));
    EXPECT_TRUE(handle.SetAffinity(0));
    Threading::ThreadHandle copy(handle);
    EXPECT_TRUE(static_cast<bool>(copy));
    Threading::ThreadHandle moved(std::move(copy));
    EXPECT_FALSE(static_cast<bool>(copy));
    EXPECT_TRUE(moved.SetAffinity(1));
    EXPECT_TRUE(handle.SetAffinity(0));
    EXPECT_EQ(Threading::ThreadHandle().GetCPUTime(), 0u);
}

TEST(ShortSpin, SpinsAboutHalfAMicrosecond) {
    EXPECT_GE(Threading::ShortSpin(), 500u);
    EXPECT_GE(Threading::CalibrateMultiPause(), 1u);
}

TEST(SpinBudget, FollowsTheWaitsThatASpinWouldHaveEnded) {
    using Threading::SpinBudget;
    struct Case {
        const char* what;
        u32 longest;
        std::vector<u64> waits;
        u32 expect;
    };
    constexpr u32 least = SpinBudget::kLeastNanoseconds;
    const Case cases[] = {
        {"untouched", 50000, {}, 50000},
        {"a wait that outlasts the spin halves it", 50000, {60000}, 25000},
        {"long waits end at the least", 50000, std::vector<u64>(20, 1'000'000), least},
        {"a longest under the least stays", 500, {1'000'000}, 500},
        {"no spin stays none", 0, {10, 1'000'000}, 0},
        // Each wait moves a quarter of the way to twice itself and the least.
        {"a short wait", 50000, {5000}, 50000 - (50000 - 11000) / 4},
        {"short waits settle at twice their length", 50000, std::vector<u64>(60, 5000), 11000},
        {"after long waits short ones bring it back",
         50000,
         [] {
             std::vector<u64> w(20, 1'000'000);
             w.insert(w.end(), 60, 10000);
             return w;
         }(),
         21000},
    };
    for (const Case& c : cases) {
        SpinBudget b(c.longest);
        for (u64 w : c.waits) b.Record(w);
        // The quarter steps round towards the target; a few nanoseconds short of it is settled.
        EXPECT_NEAR(b.Nanoseconds(), c.expect, 4) << c.what;
    }
}

// Three threads that hold the lock by turns, each long enough for the others to spin out and sleep: every
// increment must land, and never two holders at once.
TEST(BriefMutex, ExcludesHoldersThatSpinAndThatSleep) {
    Threading::BriefMutex m;
    long count = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard lock(m);
                if (inside.fetch_add(1) != 0) overlap = true;
                ++count;
                // Now and then a hold of a few microseconds, so a waiter goes to sleep.
                if ((i + t) % 500 == 0) Threading::ShortSpin(), Threading::ShortSpin(), Threading::ShortSpin();
                inside.fetch_sub(1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(count, 60000);
    EXPECT_FALSE(overlap.load());
    // try_lock fails while it is held and succeeds once it is free.
    m.lock();
    std::thread other([&] { EXPECT_FALSE(m.try_lock()); });
    other.join();
    m.unlock();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

// A machine whose processors all have a runnable thread of ours, besides the caller, has none to spare,
// which a waiter sees within the watch's 10 ms; the caller itself is always among the runnable.
TEST(SpareProcessorWatch, NoneIsSpareWhileEveryProcessorHasABusyThread) {
    if (Threading::RunnableThreads() == 0) GTEST_SKIP() << "the system does not say how many threads are runnable";
    EXPECT_GE(Threading::RunnableThreads(), 1u);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) Threading::ShortSpin();
        });
    Threading::SpareProcessorWatch watch;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool spare = true;
    while ((spare = watch.Spare()) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    stop = true;
    for (auto& t : busy) t.join();
    EXPECT_FALSE(spare);
}

// The watch's rule through sequences of looks: "none spare" from `processors - margin` runnable threads on,
// "spare" again only below `processors - margin - hysteresis`, and never a bound below 2, so that a caller
// alone on a machine of several processors spins and one that stopped can always start again.
TEST(SpareProcessorWatch, StopsAtTheMarginAndResumesOnlyBelowTheHysteresis) {
    struct Case {
        const char* what;
        u32 processors;
        Threading::SpareRule rule;
        std::vector<u32> runnable;
        std::vector<bool> spare;
    };
    const Case cases[] = {
        {"no margin, no hysteresis: the plain threshold",
         16,
         {0, 0},
         {15, 16, 15, 16, 1},
         {true, false, true, false, true}},
        {"the margin stops it a thread sooner", 16, {1, 0}, {14, 15, 14, 15}, {true, false, true, false}},
        {"a count that moves by one at the threshold no longer flips it",
         16,
         {1, 3},
         {14, 15, 14, 13, 12, 15, 14},
         {true, false, false, false, false, false, false}},
        {"it resumes below the hysteresis and stops again at the margin",
         16,
         {1, 3},
         {15, 12, 11, 14, 15, 11},
         {false, false, true, true, false, true}},
        {"a system that does not say always has one", 16, {1, 3}, {20, 0, 20, 0}, {false, true, false, true}},
        {"two processors: the plain threshold, the caller alone spins",
         2,
         {1, 3},
         {1, 2, 3, 1},
         {true, false, false, true}},
        {"one processor: never, a spin would hold the only one", 1, {1, 3}, {1, 2, 1}, {false, false, false}},
        {"a hysteresis wider than the machine resumes for the caller alone",
         4,
         {1, 8},
         {3, 2, 1},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.runnable.size(), c.spare.size());
        bool spare = true;
        for (size_t i = 0; i < c.runnable.size(); ++i) {
            spare = Threading::SpareAfterLook(spare, c.runnable[i], c.processors, c.rule);
            EXPECT_EQ(spare, c.spare[i]) << "look " << i << " with " << c.runnable[i] << " runnable";
        }
    }
}
