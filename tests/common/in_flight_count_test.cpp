#include "common/InFlightCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Steps of (added, done) with the count after each: totals that pass 2^32 keep the right difference.
TEST(InFlightCount, TheCountIsWhatWasAddedAndNotYetDone) {
    struct Step {
        s32 add, done, in_flight;
    };
    const std::vector<Step> steps = {
        {48, 0, 48}, {16, 0, 64}, {0, 48, 16}, {0, 16, 0}, {0x7FFFFFF0, 0, 0x7FFFFFF0}, {0, 0x7FFFFFF0, 0},
        {0x7FFFFFF0, 0x7FFFFFF0, 0}, {0x40, 0, 0x40}, {0x7FFFFFF0, 0x40, 0x7FFFFFF0}, {0, 0x7FFFFFF0, 0},
    };
    InFlightCount count;
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE(i);
        if (steps[i].add) count.Add(steps[i].add);
        if (steps[i].done) count.Done(steps[i].done);
        EXPECT_EQ(count.load(), steps[i].in_flight);
    }
    count.Add(32);
    count.Clear();
    EXPECT_EQ(count.load(), 0);
}

// One thread hands chunks over, another finishes them: the count the adder sees never shows less than the
// chunks the finisher had not yet taken up, the finisher never sees it below zero, and it is zero once all
// are done.
TEST(InFlightCount, AnAdderAndAFinisherOnTwoThreadsSettleToZero) {
    constexpr u32 kChunks = 200000;
    const auto size = [](u32 i) { return static_cast<s32>(i % 7 + 1); };
    std::vector<s64> before(kChunks + 1, 0); // bytes of the chunks before each
    for (u32 i = 0; i < kChunks; i++) before[i + 1] = before[i] + size(i);
    InFlightCount count;
    std::atomic<u32> handed{0}, taken{0};
    std::atomic<bool> below{false};
    std::thread finisher([&] {
        for (u32 i = 0; i < kChunks; i++) {
            while (handed.load(std::memory_order_acquire) == i) std::this_thread::yield();
            taken.store(i + 1, std::memory_order_relaxed);
            count.Done(size(i));
            if (count.load() < 0) below = true;
        }
    });
    for (u32 i = 0; i < kChunks; i++) {
        count.Add(size(i));
        handed.store(i + 1, std::memory_order_release);
        // What the count shows done had been taken up before it was done, so the later look at taken covers it.
        const s32 seen = count.load();
        const u32 t = taken.load(std::memory_order_relaxed);
        if (seen < before[i + 1] - before[t]) below = true;
    }
    finisher.join();
    EXPECT_FALSE(below.load());
    EXPECT_EQ(count.load(), 0);
}

} // namespace
