/*
 * Drives the performance metrics with a clock that moves only when a test says so, which makes
 * rates and averages exact. The fixture installs clock_now and on_publish, and its vsync()
 * advances g_now before calling Update. Once half a second of that time has gathered, the metrics
 * publish, and the tests then read the results through the getters. Metrics and configuration are
 * global, so the fixture clears or restores what it touches around each test.
 */
#include "core/PerformanceMetrics/PerformanceMetrics.h"

#include "GS/Renderers/SW/Rasterizer/GSSWThreadMetrics.h"
#include "common/Config.h"

#include <gtest/gtest.h>

namespace {

namespace PM = PerformanceMetrics;

u64 g_now = 0;
u64 clock_now() {
    return g_now;
}
u32 g_publications = 0;
void on_publish() {
    ++g_publications;
}

class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1'000'000'000;
        g_publications = 0;
        // Installed before Clear, so any time read while clearing comes from the test clock.
        PM::Internal::SetClock(clock_now);
        // About 59.94 Hz, the rate that counts as 100 percent speed in these tests.
        PM::Internal::SetVerticalFrequency(60000.0 / 1001.0);
        PM::SetPublishHook(on_publish);
        PM::Clear();
    }
    void TearDown() override {
        PM::SetPublishHook(nullptr);
        PM::Internal::SetClock(nullptr);
        EmuConfig.Gamefixes.Set(16, false); // BlitInternalFPSHack
    }
    // One vsync after `ns` nanoseconds.
    void vsync(u64 ns, bool reg, bool blit, bool skip = false) {
        g_now += ns;
        PM::Update(reg, blit, skip);
    }
};

// Thirty of these make 500.5 ms and twenty-nine only 483.8 ms, so a publication falls on every
// thirtieth vsync.
constexpr u64 kNtscField = 16'683'350; // 1001/60 ms

TEST_F(MetricsTest, TwoSecondsOfNtscVsyncsPublishFourTimesAtFullSpeed) {
    for (int i = 0; i < 120; ++i)
        vsync(kNtscField, true, false);
    EXPECT_EQ(g_publications, 4u);
    EXPECT_NEAR(PM::GetVPS(), 59.94, 0.01);
    EXPECT_NEAR(PM::GetSpeed(), 100.0, 0.02);
    EXPECT_NEAR(PM::GetAverageFrameTime(), 16.683, 0.001);
    EXPECT_EQ(PM::GetInternalFPSMethod(), PM::InternalFPSMethod::GSPrivilegedRegister);
    EXPECT_NEAR(PM::GetInternalFPS(), 59.94, 0.01);
    EXPECT_EQ(PM::GetTotalFrameCount(), 120u);
    EXPECT_EQ(PM::GetCPUThreadUsage(), 0.0); // no handle for the CPU thread here
}

TEST_F(MetricsTest, FrameRateMethodFollowsWhatTheWindowSaw) {
    struct Case {
        bool reg, blit, blit_hack;
        PM::InternalFPSMethod method;
        bool zero_fps;
    };
    // A register write normally wins over a blit. With the blit hack set, the blit is used even
    // though both were seen.
    const Case cases[] = {
        {false, true, false, PM::InternalFPSMethod::DISPFBBlit, false},
        {false, false, false, PM::InternalFPSMethod::None, true},
        {true, true, true, PM::InternalFPSMethod::DISPFBBlit, false},
        {true, true, false, PM::InternalFPSMethod::GSPrivilegedRegister, false},
    };
    for (const Case& c : cases) {
        EmuConfig.Gamefixes.Set(16, c.blit_hack);
        // Starts a new window, so what an earlier case saw cannot decide this one's method.
        PM::Reset();
        // One more than the thirty vsyncs a publication needs.
        for (int i = 0; i < 31; ++i)
            vsync(kNtscField, c.reg, c.blit);
        EXPECT_EQ(PM::GetInternalFPSMethod(), c.method);
        EXPECT_EQ(PM::GetInternalFPS() == 0.0f, c.zero_fps);
    }
}

TEST_F(MetricsTest, HistoryWrapsAndSkippedSamplesOnlyCountTheVsync) {
    for (u32 i = 0; i < 149; ++i)
        vsync(1'000'000, false, false);
    EXPECT_EQ(PM::GetFrameTimeHistoryPos(), 149u);
    // The 150th sample fills the last slot, 149, and the position returns to 0.
    vsync(2'000'000, false, false);
    EXPECT_EQ(PM::GetFrameTimeHistoryPos(), 0u);
    EXPECT_FLOAT_EQ(PM::GetFrameTimeHistory()[149], 2.0f);
    // A skipped vsync raises the total to 151 but stores no sample, so the position stays.
    vsync(3'000'000, false, false, true);
    EXPECT_EQ(PM::GetFrameTimeHistoryPos(), 0u);
    EXPECT_EQ(PM::GetTotalFrameCount(), 151u);
    // The skipped vsync's time joins the next sample's.
    vsync(1'000'000, false, false);
    // 3 ms skipped plus 1 ms gives 4 ms.
    EXPECT_FLOAT_EQ(PM::GetFrameTimeHistory()[0], 4.0f);
}

TEST_F(MetricsTest, GpuTimeIsAveragedPerSampledFrame) {
    for (int i = 0; i < 30; ++i) {
        // Reported before the vsync, so that it counts towards that vsync's sample.
        PM::OnGPUFrame(2.0f, 4, 6);
        vsync(kNtscField, true, false);
    }
    ASSERT_EQ(g_publications, 1u);
    EXPECT_NEAR(PM::GetGPUAverageTime(), 2.0, 1e-4);
    // Thirty frames of 2 ms are 60 ms of GPU time in a window of 500.5 ms, about 12 percent. The
    // factor 10 turns seconds into milliseconds and the share into percent.
    EXPECT_NEAR(PM::GetGPUUsage(), 60.0 / (10.0 * 30 * kNtscField / 1e9), 1e-2);
    EXPECT_NEAR(PM::GetAverageVSI(), 4.0, 1e-9);
    EXPECT_NEAR(PM::GetAveragePSI(), 6.0, 1e-9);
}

TEST_F(MetricsTest, EmptyWorkerSlotsReportZero) {
    // Makes three slots with no threads behind them, so usage and time must read as zero.
    PerformanceMetrics::ResetSWThreadSlots(3);
    PM::Reset();
    EXPECT_EQ(PM::GetGSSWThreadCount(), 3u);
    for (int i = 0; i < 31; ++i)
        vsync(kNtscField, false, false);
    for (u32 w = 0; w < 3; ++w) {
        EXPECT_EQ(PM::GetGSSWThreadUsage(w), 0.0);
        EXPECT_EQ(PM::GetGSSWThreadAverageTime(w), 0.0);
    }
    // The slots are global, so the count goes back to zero for later tests.
    PerformanceMetrics::ResetSWThreadSlots(0);
}

} // namespace
