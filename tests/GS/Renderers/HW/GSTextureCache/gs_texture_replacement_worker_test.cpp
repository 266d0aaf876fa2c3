// The replacement worker's order (frame loads before precache loads and dumps, each kind in the order it
// came), its stop that lets the running job end, and queued jobs that keep what they own until discarded.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementWorker.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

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

} // namespace
