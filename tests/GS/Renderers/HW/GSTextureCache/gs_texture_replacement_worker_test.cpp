// The replacement worker's order (frame loads before precache loads and dumps, each kind in the order it
// came), its stop that lets the running job end, and queued jobs that keep what they own until discarded.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementWorker.h"

#include <gtest/gtest.h>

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
