// The queue through which a host that boots the core takes the work handed to its CPU thread: posting
// order, work posted by work, a blocking post from another thread, and the drop when the queue goes away.
#include "common/HostCPUThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(CPUThreadQueue, RunsWorkInPostingOrderWithTheWorkItPosts) {
    Host::CPUThreadQueue q;
    std::vector<int> ran;
    q.Post([&] { ran.push_back(1); q.Post([&] { ran.push_back(3); }, false); }, false);
    q.Post([&] { ran.push_back(2); }, false);
    EXPECT_EQ(q.PendingCount(), 2u);
    EXPECT_EQ(q.RunPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.RunPending(), 0u);
}

TEST(CPUThreadQueue, ABlockingPostWaitsUntilTheDrainingThreadRanIt) {
    Host::CPUThreadQueue q;
    q.SetDrainingThread();
    std::atomic<bool> ran{false}, answered{false};
    bool result = false;
    std::thread poster([&] {
        result = q.Post([&] { ran = true; }, true);
        answered = true;
    });
    // The poster can only be answered once the work ran here.
    while (!q.WaitForWork()) {}
    EXPECT_FALSE(answered);
    EXPECT_EQ(q.RunPending(), 1u);
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(result);
    // From the draining thread itself a blocking post runs at once instead of waiting on itself.
    bool inline_ran = false;
    EXPECT_TRUE(q.Post([&] { inline_ran = true; }, true));
    EXPECT_TRUE(inline_ran);
}

TEST(CPUThreadQueue, WorkLeftWhenTheQueueGoesIsDroppedAndABlockedPosterToldSo) {
    auto q = std::make_unique<Host::CPUThreadQueue>();
    Host::InstallCPUThreadQueue(q.get());
    std::atomic<bool> ran{false};
    bool result = true;
    std::thread poster([&] { result = Host::PostToInstalledCPUThreadQueue([&] { ran = true; }, true); });
    while (q->PendingCount() == 0) std::this_thread::yield();
    q.reset();
    poster.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    // Gone from the hook with it.
    EXPECT_EQ(Host::GetCPUThreadQueue(), nullptr);
    EXPECT_FALSE(Host::PostToInstalledCPUThreadQueue([] {}, false));
}

TEST(CPUThreadQueue, StopEndsTheWait) {
    Host::CPUThreadQueue q;
    std::thread stopper([&] { q.Stop(); });
    EXPECT_FALSE(q.WaitForWork());
    stopper.join();
}

} // namespace
