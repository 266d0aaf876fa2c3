// The replacement worker's order (frame loads before precache loads and dumps, each kind in the order it
// came), its stop that lets the running job end, queued jobs that keep what they own until discarded, and
// its rest while the renderer draws a frame, with the bound that frames without a gap put on it.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementWorker.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits for a state of the worker, never for a time. A wait for the worker to be held also ends when the
// job it should hold has run, so that a fault fails the test rather than hangs it.
template <typename State>
void wait_until(State state) {
    while (!state()) std::this_thread::yield();
}

// Jobs that note their names in the order they ran; the promise of a name is kept when it has run.
struct RunLog {
    std::mutex lock;
    std::vector<std::string> ran;
    // A deque: the jobs keep pointers to their promises.
    std::deque<std::pair<std::string, std::promise<void>>> done;
    GSTextureReplacementWorker::Job Job(const std::string& name) {
        done.emplace_back(name, std::promise<void>());
        std::promise<void>* kept = &done.back().second;
        return [this, name, kept] {
            {
                std::lock_guard g(lock);
                ran.push_back(name);
            }
            kept->set_value();
        };
    }
    void WaitFor(const std::string& name) {
        for (auto& [n, p] : done)
            if (n == name) return p.get_future().wait();
        FAIL() << name << " was never queued";
    }
    std::vector<std::string> Ran() {
        std::lock_guard g(lock);
        return ran;
    }
};

TEST(ReplacementWorker, FrameJobsOvertakeTheRestInTheirOrder) {
    GSTextureReplacementWorker worker;
    std::mutex lock;
    std::vector<std::string> ran;
    const auto job = [&](std::string name) {
        return [&, name] {
            std::lock_guard g(lock);
            ran.push_back(name);
        };
    };
    // Queued before the thread exists: they wait for it.
    worker.Queue(job("L1"), false);
    worker.Queue(job("L2"), false);
    worker.Queue(job("A"), true);
    worker.Queue(job("B"), true);
    worker.Queue(job("C"), true);
    worker.Start();
    worker.Start(); // a second start makes no second thread
    worker.WaitUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C", "L1", "L2"}));
    worker.Stop();
    worker.Stop(); // without a thread it returns at once
    EXPECT_FALSE(worker.Running());
}

// Jobs small enough to be held in place and larger ones held apart, moved as the queue grows: each runs once,
// in its priority's order, and what it captured is released when it has run or is discarded.
TEST(ReplacementWorker, JobsOfEverySizeRunOnceInOrderAndReleaseWhatTheyOwn) {
    GSTextureReplacementWorker worker;
    std::mutex lock;
    std::vector<int> ran;
    auto owned = std::make_shared<int>(0);
    const auto queue = [&](int i) {
        const bool high = i % 3 == 0;
        if (i % 2) {
            worker.Queue([&, i, owned] {
                std::lock_guard g(lock);
                ran.push_back(i);
            }, high);
        } else {
            std::array<int, 100> big{};
            big.fill(i);
            worker.Queue([&, big, owned] {
                std::lock_guard g(lock);
                ran.push_back(big[0] == big[99] ? big[50] : -1);
            }, high);
        }
    };
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i) queue(i);
    for (int i = 0; i < 300; i += 3) expected.push_back(i);
    for (int i = 0; i < 300; ++i)
        if (i % 3) expected.push_back(i);
    EXPECT_EQ(owned.use_count(), 301);
    worker.DiscardQueued();
    EXPECT_EQ(owned.use_count(), 1) << "discarded jobs of both sizes release what they own";
    for (int i = 0; i < 300; ++i) queue(i);
    worker.Start();
    worker.WaitUntilIdle();
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(owned.use_count(), 1) << "a job that ran releases what it owns";
    worker.Stop();
}

// Woken at a frame's end, the worker never takes the core of the GS thread that woke it.
TEST(ReplacementWorker, RunsJobsWithoutPreemptingTheThreadThatWakesIt) {
    GSTextureReplacementWorker worker;
    std::promise<int> policy;
    worker.Queue([&] { policy.set_value(sched_getscheduler(0)); }, true);
    worker.Start();
    EXPECT_EQ(policy.get_future().get(), SCHED_BATCH);
    worker.Stop();
}

TEST(ReplacementWorker, IsIdleOnlyWithNothingQueuedOrRunning) {
    GSTextureReplacementWorker worker;
    EXPECT_TRUE(worker.Idle()) << "no thread: nothing will run";
    std::promise<void> release, started;
    std::shared_future<void> go = release.get_future().share();
    worker.Queue([&] { started.set_value(); go.wait(); }, true);
    worker.Queue([] {}, false);
    worker.Start();
    started.get_future().wait();
    EXPECT_FALSE(worker.Idle()) << "a job runs and one is queued";
    release.set_value();
    worker.WaitUntilIdle();
    EXPECT_TRUE(worker.Idle());
    worker.Stop();
}

TEST(ReplacementWorker, StopLetsTheRunningJobEndAndLeavesTheQueueUnrun) {
    GSTextureReplacementWorker worker;
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    bool later_ran = false, first_done = false;
    auto owned = std::make_shared<int>(1);
    worker.Queue([&] { started.set_value(); released.wait(); first_done = true; }, true);
    worker.Queue([&, owned] { later_ran = true; }, false);
    worker.Start();
    started.get_future().wait();
    std::thread stopper([&] { worker.Stop(); });
    // The stop cannot end before the job it waits for does; release it whether or not the stop was seen yet.
    release.set_value();
    stopper.join();
    EXPECT_TRUE(first_done);
    EXPECT_FALSE(worker.Running());
    if (!later_ran) {
        EXPECT_EQ(owned.use_count(), 2) << "a queued job keeps what it owns until discarded";
        worker.DiscardQueued();
        EXPECT_EQ(owned.use_count(), 1);
    }
}

// A frame started while a job runs lets that job end; the next ones, and those queued during the frame, wait
// for its end and then run in their order. Between frames a job runs at once.
TEST(ReplacementWorker, StartsNoJobWhileAFrameIsDrawn) {
    RunLog log; // outlives the worker's thread
    GSTextureReplacementWorker worker;
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    worker.Queue([&] { started.set_value(); go.wait(); }, true);
    worker.Start();
    started.get_future().wait();
    worker.BeginFrame();
    worker.Queue(log.Job("L1"), false);
    worker.Queue(log.Job("A"), true);
    release.set_value();
    wait_until([&] { return worker.HeldByFrame() || !log.Ran().empty(); });
    EXPECT_TRUE(log.Ran().empty());
    EXPECT_FALSE(worker.Idle());
    worker.Queue(log.Job("B"), true);
    worker.BeginFrame(); // the frame's later draws change nothing
    EXPECT_TRUE(worker.HeldByFrame());
    EXPECT_TRUE(log.Ran().empty());
    worker.EndFrame();
    log.WaitFor("L1");
    EXPECT_EQ(log.Ran(), (std::vector<std::string>{"A", "B", "L1"}));
    worker.EndFrame(); // no frame is open: nothing
    worker.Queue(log.Job("C"), false);
    log.WaitFor("C");
    EXPECT_FALSE(worker.HeldByFrame());
    worker.Stop();
}

// A GS thread whose frames follow each other without a gap holds the worker back for kFramesHeldAtMost frame
// ends; then the worker runs beside the frame until its queue is empty, and the next job waits again. The
// worker is stopped while the frames turn over, so that it cannot run in the short gap between them.
TEST(ReplacementWorker, FramesWithoutAGapHoldItBackForTwoFrameEndsAtMost) {
    static_assert(GSTextureReplacementWorker::kFramesHeldAtMost == 2);
    RunLog log; // outlives the worker's thread
    GSTextureReplacementWorker worker;
    worker.BeginFrame();
    worker.Queue(log.Job("A"), true);
    worker.Queue(log.Job("L"), false);
    for (unsigned ends = 0; ends < GSTextureReplacementWorker::kFramesHeldAtMost; ++ends) {
        worker.Start();
        wait_until([&] { return worker.HeldByFrame() || !log.Ran().empty(); });
        EXPECT_TRUE(log.Ran().empty()) << ends << " frame ends";
        worker.Stop();
        worker.EndFrame();
        worker.BeginFrame();
    }
    worker.Start();
    wait_until([&] { return worker.HeldByFrame() || log.Ran().size() == 2; });
    ASSERT_EQ(log.Ran(), (std::vector<std::string>{"A", "L"})) << "still held inside the third frame";
    log.WaitFor("L");
    // Its queue ran empty: a job of the same frame waits again.
    worker.Queue(log.Job("B"), true);
    wait_until([&] { return worker.HeldByFrame() || log.Ran().size() > 2; });
    EXPECT_EQ(log.Ran().size(), 2u);
    // A thread waiting for the worker draws nothing meanwhile: the hold is lifted while it waits.
    worker.WaitUntilIdle();
    EXPECT_EQ(log.Ran(), (std::vector<std::string>{"A", "L", "B"}));
    worker.Queue(log.Job("C"), true);
    wait_until([&] { return worker.HeldByFrame() || log.Ran().size() > 3; });
    EXPECT_EQ(log.Ran().size(), 3u);
    worker.WaitForEmptyQueue();
    log.WaitFor("C");
    worker.Queue(log.Job("D"), true);
    wait_until([&] { return worker.HeldByFrame() || log.Ran().size() > 4; });
    EXPECT_EQ(log.Ran().size(), 4u);
    worker.EndFrame();
    log.WaitFor("D");
    EXPECT_EQ(log.Ran(), (std::vector<std::string>{"A", "L", "B", "C", "D"}));
    worker.Stop();
}

// A job whose step after its start waits out the frame: queued, it runs till Release, then waits in
// WaitOutFrame; WentOn once past it.
struct PausingJob {
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    std::atomic<bool> went_on{false};
    void QueueOn(GSTextureReplacementWorker& worker) {
        worker.Queue([this, &worker] {
            started.set_value();
            go.wait();
            worker.WaitOutFrame();
            went_on = true;
        }, true);
    }
    bool WentOn() const { return went_on.load(); }
};

// A job's later step waits out a frame begun while the job ran, until the frame's end, a thread that waits
// for the worker, or the stop; without a frame it goes on at once.
TEST(ReplacementWorker, JobStepWaitsOutAFrameBegunWhileTheJobRan) {
    enum class End { NoFrame, FrameEnd, Waiter, Stop };
    for (const End end : {End::NoFrame, End::FrameEnd, End::Waiter, End::Stop}) {
        SCOPED_TRACE(static_cast<int>(end));
        PausingJob job; // outlives the worker's thread
        GSTextureReplacementWorker worker;
        job.QueueOn(worker);
        worker.Start();
        job.started.get_future().wait();
        if (end != End::NoFrame) worker.BeginFrame();
        job.release.set_value();
        if (end == End::NoFrame) {
            wait_until([&] { return job.WentOn(); });
            worker.Stop();
            continue;
        }
        wait_until([&] { return worker.PausedByFrame() || job.WentOn(); });
        EXPECT_FALSE(job.WentOn()) << "went on inside the frame";
        switch (end) {
        case End::FrameEnd: worker.EndFrame(); break;
        case End::Waiter: worker.WaitUntilIdle(); break;
        default: worker.Stop(); break;
        }
        wait_until([&] { return job.WentOn(); });
        EXPECT_FALSE(worker.PausedByFrame());
        worker.Stop();
    }
}

// After a job ran or was queued, the worker looks for work and frame ends itself for its polling window, so
// that neither queueing nor a frame's end has to wake it; past the window (here none at all) both wake it.
// Either way a job held back by a frame runs at its end, one queued outside a frame runs, and a job step
// paused by a frame goes on at its end.
TEST(ReplacementWorker, PollsForWorkInItsWindowAndIsWokenPastIt) {
    for (const bool polls : {false, true}) {
        SCOPED_TRACE(polls);
        RunLog log; // both outlive the worker's thread
        PausingJob job;
        GSTextureReplacementWorker worker(polls ? std::chrono::hours(1) : std::chrono::milliseconds(0));
        worker.Start();
        worker.Queue(log.Job("A"), true);
        log.WaitFor("A");
        wait_until([&] { return worker.Idle(); });
        if (polls) wait_until([&] { return worker.Polling(); });
        else EXPECT_FALSE(worker.Polling());

        worker.BeginFrame();
        worker.Queue(log.Job("B"), true);
        wait_until([&] { return worker.HeldByFrame() || log.Ran().size() > 1; });
        EXPECT_EQ(log.Ran().size(), 1u) << "ran inside the frame";
        EXPECT_EQ(worker.Polling(), polls);
        worker.EndFrame();
        log.WaitFor("B");
        worker.Queue(log.Job("C"), false);
        log.WaitFor("C");
        EXPECT_EQ(log.Ran(), (std::vector<std::string>{"A", "B", "C"}));

        job.QueueOn(worker);
        job.started.get_future().wait();
        worker.BeginFrame();
        job.release.set_value();
        wait_until([&] { return worker.PausedByFrame() || job.WentOn(); });
        EXPECT_FALSE(job.WentOn()) << "went on inside the frame";
        EXPECT_EQ(worker.Polling(), polls);
        worker.EndFrame();
        wait_until([&] { return job.WentOn(); });
        worker.Stop();
    }
}

} // namespace

// A job of parts: the part after its first waits as a job's start does (out of a frame begun while the first
// part ran, till the frame's end); on the stop it is told so at once and queues its rest, which runs when the
// worker starts again.
TEST(ReplacementWorker, JobPartWaitsOutTheFrameAndHearsOfTheStop) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "frame ended");
        RunLog log; // outlives the worker's thread
        std::promise<void> started, release;
        std::shared_future<void> go = release.get_future().share();
        std::atomic<bool> waits_told{false};
        GSTextureReplacementWorker::Job second = log.Job("second part"), rest = log.Job("rest");
        GSTextureReplacementWorker worker;
        worker.Queue([&] {
            started.set_value();
            go.wait();
            if (worker.WaitToStartPart()) return second();
            waits_told = true;
            worker.Queue(std::move(rest), true);
        }, true);
        worker.Start();
        started.get_future().wait();
        worker.BeginFrame();
        release.set_value();
        wait_until([&] { return worker.PausedByFrame() || !log.Ran().empty(); });
        EXPECT_TRUE(log.Ran().empty()) << "went on inside the frame";
        if (stop) {
            worker.Stop();
            EXPECT_TRUE(waits_told);
            EXPECT_TRUE(log.Ran().empty());
            worker.EndFrame();
            worker.Start();
            log.WaitFor("rest");
        } else {
            worker.EndFrame();
            log.WaitFor("second part");
        }
        worker.Stop();
    }
}
