// The GPU timing and statistics rings over a recording context whose query results the test releases.
#include "GS/Renderers/DX11/D3D11GPUQueries.h"

#include "tests/GS/Renderers/DX11/d3d11_recording_context.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace d3d11_test;

// Five sets of three queries make the fifteen; the second enable adds none.
TEST(GPUTimingTest, EnablingTwiceMakesTheQueriesOnceAndFiveSetsAtMostAreInFlight) {
    RecordingContext ctx;
    GPUTiming timing(ctx);
    ASSERT_TRUE(timing.SetEnabled(true));
    ASSERT_TRUE(timing.SetEnabled(true));
    EXPECT_EQ(ctx.count("CreateQuery"), 15u);
    // SetEnabled begins set 0, and rounds 0 to 3 each end the open set and begin the next, up to
    // set 4. Round 4 ends set 4, which leaves all five waiting for results, so BeginNext has no
    // free set from there on.
    for (int frame = 0; frame < 6; ++frame) {
        timing.Poll();
        timing.BeginNext();
    }
    EXPECT_EQ(timing.InFlight(), 5u);
    EXPECT_FALSE(timing.Active());
    EXPECT_EQ(ctx.count("Begin"), 5u); // no sixth set
    ASSERT_TRUE(timing.SetEnabled(false));
    EXPECT_TRUE(ctx.balanced());
}

TEST(GPUTimingTest, FinishedSetsAddTheirTimeAndADisjointIntervalResetsTheRing) {
    RecordingContext ctx;
    GPUTiming timing(ctx);
    ASSERT_TRUE(timing.SetEnabled(true));
    timing.Poll(); // ends set 0
    timing.BeginNext();
    // Set 0: queries 0-2 (disjoint, start, end), 1 MHz, 2500 ticks apart.
    for (int i = 0; i < 3; ++i) ctx.queries[size_t(i)].ready = true;
    ctx.queries[1].ticks = 1000;
    ctx.queries[2].ticks = 3500;
    timing.Poll();
    // 2500 ticks at 1 MHz are 2.5 ms. Reading also clears the sum, so the second read gives zero.
    EXPECT_FLOAT_EQ(timing.GetAndResetAccumulatedMs(), 2.5f);
    EXPECT_FLOAT_EQ(timing.GetAndResetAccumulatedMs(), 0.0f);
    EXPECT_EQ(timing.ReadIndex(), 1u);
    timing.BeginNext();
    // Set 1 disjoint.
    ctx.queries[3].ready = true;
    // Queries 4 and 5 stay unfinished, so the reset must come from the disjoint result alone,
    // without waiting for the timestamps.
    ctx.queries[3].disjoint = true;
    LogCapture log(LogLevel::Dev);
    timing.Poll();
    EXPECT_TRUE(log.contains("D3D11: GPU timing disjoint, resetting."));
    // The reset also drops set 2, begun just before and still without results.
    EXPECT_EQ(timing.InFlight(), 0u);
    EXPECT_EQ(timing.WriteIndex(), 0u);
    ctx.calls.clear();
    timing.BeginNext();
    // The ring starts over with the queries of set 0 and creates nothing.
    EXPECT_EQ(ctx.calls, (std::vector<std::string>{"Begin 0", "End 1"}));
}

TEST(GPUTimingTest, AFailedStartLeavesNoQueriesAndTheNextEnableTriesAgain) {
    RecordingContext ctx;
    GPUTiming timing(ctx);
    // Seven is no multiple of three, so creation stops inside the third set, and the whole sets
    // before it must go too.
    ctx.fail_query_after = 7;
    EXPECT_FALSE(timing.SetEnabled(true));
    EXPECT_FALSE(timing.Enabled());
    EXPECT_TRUE(ctx.balanced());
    ctx.calls.clear();
    timing.Poll();
    timing.BeginNext();
    EXPECT_TRUE(ctx.calls.empty());
    ctx.fail_query_after = -1;
    EXPECT_TRUE(timing.SetEnabled(true));
    // The calls were cleared after the failure, so fifteen means that nothing was kept from the
    // first attempt.
    EXPECT_EQ(ctx.count("CreateQuery"), 15u);
    EXPECT_TRUE(timing.Active());
}

TEST(GPUStatsTest, FinishedQueriesAddBothCountersAndTheRingHoldsFive) {
    RecordingContext ctx;
    GPUStats stats(ctx);
    ASSERT_TRUE(stats.SetEnabled(true));
    for (int frame = 0; frame < 7; ++frame) {
        stats.Poll();
        stats.BeginNext();
    }
    EXPECT_EQ(stats.InFlight(), 5u);
    // Only the two oldest of the five finish: 30 + 31 = 61 and 1000 + 2000 = 3000.
    for (size_t i = 0; i < 2; ++i) {
        ctx.queries[i].ready = true;
        ctx.queries[i].vs = 30 + i;
        ctx.queries[i].ps = 1000 * (i + 1);
    }
    stats.Poll();
    EXPECT_EQ(stats.GetAndReset(), (std::array<u64, 2>{61, 3000}));
    EXPECT_EQ(stats.GetAndReset(), (std::array<u64, 2>{0, 0}));
    ctx.fail_query_after = 2;
    // Unlike the timing ring, enabling this one while it is on creates queries again, which is why
    // the call can fail here.
    EXPECT_FALSE(stats.SetEnabled(true));
    EXPECT_TRUE(ctx.balanced());
}

} // namespace
