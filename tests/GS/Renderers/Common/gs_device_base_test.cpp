// The device base's own rules: presentation pacing, the copy area of a draw that samples its target, mip
// level counts, deferred depth clears and discards, the full-screen mode setting and the API names.
#include "GS/Renderers/Common/GSDevice.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "common/Timer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The headless device with its window's refresh rate and its render API set by the test.
class PacedDevice : public GSDevice {
public:
    // Tests may change this on a live device; the override below hands it to the base class.
    RenderAPI api = RenderAPI::None;
    RenderAPI GetRenderAPI() const override { return api; }
    void SetRefreshRate(float hz) { m_window_info.surface_refresh_rate = hz; }
};

TEST(DevicePacing, PeriodsAndSlotsOnTicks) {
    // The period is the tick frequency divided by the rate, cut to whole ticks: 1,000,000,000 / 60
    // gives 16,666,666. A negative rate counts as unknown too, hence 600 / 60 = 10 on the next
    // line.
    EXPECT_EQ(GSDevice::RefreshPeriodTicks(0.0f, 1'000'000'000), 16'666'666u) << "an unknown rate paces at 60 Hz";
    EXPECT_EQ(GSDevice::RefreshPeriodTicks(-5.0f, 600), 10u);
    EXPECT_EQ(GSDevice::RefreshPeriodTicks(50.0f, 1'000'000'000), 20'000'000u);

    u64 last = 1000;
    // 99 ticks of a 100-tick period have passed, so this is early. At exactly 100 the present is
    // accepted, and only then does last move.
    EXPECT_TRUE(GSDevice::PresentTooEarlyAt(1099, last, 100));
    EXPECT_EQ(last, 1000u) << "a skipped present keeps the period running";
    EXPECT_FALSE(GSDevice::PresentTooEarlyAt(1100, last, 100));
    EXPECT_EQ(last, 1100u);

    const struct {
        const char* what;
        u64 now, last, want;
    } slots[] = {
        {"on time: one period after the last slot", 1050, 1000, 1100},
        {"two periods late: still from the last slot", 1200, 1000, 1100},
        {"after a long pause: from now", 1201, 1000, 1301},
        {"a slot far ahead of now: from now", 1000, 1201, 1100},
    };
    // The period is 100. At 1200 the last slot is exactly two periods old and the answer is still
    // 1000 + 100, although that has already passed. In the final two rows now and last are 201
    // apart, one tick too many in either direction, and the schedule restarts at now + 100.
    for (const auto& s : slots) EXPECT_EQ(GSDevice::NextPresentSlotAt(s.now, s.last, 100), s.want) << s.what;
}

TEST(DevicePacing, OnlyFifoWithThrottlingSkipsPresents) {
    for (u8 mode : {u8{0}, u8{2}}) {
        PacedDevice d;
        ASSERT_TRUE(d.Create(mode, true));
        // One refresh per 1000 seconds: if these modes were paced, the second call straight after
        // the first would have to report too early.
        d.SetRefreshRate(0.001f);
        EXPECT_FALSE(d.IsPresentTooEarly());
        EXPECT_FALSE(d.IsPresentTooEarly());
        EXPECT_EQ(d.GetLastPresentTicks(), 0u) << "mode " << int(mode) << " leaves the pacing alone";
    }
    PacedDevice unthrottled;
    // Mode 1 with the second argument false: the mode alone must not start the skipping.
    ASSERT_TRUE(unthrottled.Create(1, false));
    unthrottled.SetRefreshRate(0.001f);
    EXPECT_FALSE(unthrottled.IsPresentTooEarly());
    EXPECT_FALSE(unthrottled.IsPresentTooEarly());

    // A refresh every 1000 seconds: the first present is accepted, the next one comes too early.
    PacedDevice d;
    ASSERT_TRUE(d.Create(1, true));
    d.SetRefreshRate(0.001f);
    EXPECT_FALSE(d.IsPresentTooEarly());
    const u64 accepted = d.GetLastPresentTicks();
    EXPECT_NE(accepted, 0u);
    EXPECT_TRUE(d.IsPresentTooEarly());
    EXPECT_EQ(d.GetLastPresentTicks(), accepted);
    // Turning throttling off through the vsync setting stops the skipping.
    d.SetVSyncMode(1, false);
    EXPECT_FALSE(d.IsPresentTooEarly());
}

TEST(DevicePacing, WaitingForTheNextSlotSleepsUntilIt) {
    PacedDevice d;
    // Mode 0 never skips presents, but waiting for a slot works in it all the same.
    ASSERT_TRUE(d.Create(0, true));
    d.SetRefreshRate(1000.0f);
    const u64 before = GetCurrentTicks();
    d.WaitForNextPresentSlot();
    // The first slot is scheduled from now (the stale slot 0 lies far behind), and the wait ends in it.
    EXPECT_GE(d.GetLastPresentTicks(), before + GSDevice::RefreshPeriodTicks(1000.0f, GetTickFrequency()));
    EXPECT_GE(GetCurrentTicks(), d.GetLastPresentTicks());
    const u64 first = d.GetLastPresentTicks();
    d.WaitForNextPresentSlot();
    // Only a later slot is asserted, not one exactly a period on, because a test thread held up
    // for more than two periods gets a slot counted from now.
    EXPECT_GT(d.GetLastPresentTicks(), first);
    EXPECT_GE(GetCurrentTicks(), d.GetLastPresentTicks());
}

TEST(DeviceCopyArea, DrawRectanglesWidenToFoursInsideTheTarget) {
    const GSVector4i t64{0, 0, 64, 64};
    // Left and top round down to a multiple of 4, right and bottom round up, then the target
    // clamps the result: in the 62 x 62 target 57 becomes 56, while 61 becomes 64 and is cut to
    // 62. A draw of 95 x 100 in 100 x 100 reaches 95% and takes the whole target; 94 x 100 is only
    // rounded. Empty and inverted rectangles come back without rounding, so callers must still
    // expect them.
    const struct {
        const char* what;
        GSVector4i target, draw, want;
    } cases[] = {
        {"small draw", t64, {5, 6, 9, 10}, {4, 4, 12, 12}},
        {"already on fours", t64, {8, 4, 16, 12}, {8, 4, 16, 12}},
        {"at the edge", {0, 0, 62, 62}, {57, 57, 61, 61}, {56, 56, 62, 62}},
        {"95% of the target", {0, 0, 100, 100}, {0, 0, 95, 100}, {0, 0, 100, 100}},
        {"just below 95%", {0, 0, 100, 100}, {1, 0, 95, 100}, {0, 0, 96, 100}},
        {"empty draw unchanged", t64, {9, 9, 9, 20}, {9, 9, 9, 20}},
        {"inverted draw unchanged", t64, {30, 30, 10, 40}, {30, 30, 10, 40}},
        {"outside on the left", t64, {-7, 2, 6, 5}, {0, 0, 8, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(GSDevice::ComputeCopyArea(c.target, c.draw), c.want) << c.what;
}

TEST(DeviceMipLevels, LogOfTheLongerSideAtMostSeven) {
    const struct {
        // The count is the whole part of log2 of the longer side, plus one: 63 gives 5 + 1 = 6 and
        // 64 gives 6 + 1 = 7. 1024 would give 11 and is held at 7.
        int w, h, levels;
    } cases[] = {{1, 1, 1}, {2, 1, 2}, {1, 3, 2}, {32, 32, 6}, {63, 2, 6}, {64, 8, 7}, {640, 448, 7}, {1024, 1024, 7}};
    for (const auto& c : cases) EXPECT_EQ(GSDevice::CountMipLevels(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(DeviceClears, DepthClearsAndDiscardsWaitForTheNextUse) {
    PacedDevice d;
    std::unique_ptr<GSTexture> depth(d.CreateSurface(GSTexture::DepthStencilTarget, 8, 8, 1, GSTexture::Format::DepthStencil));
    ASSERT_TRUE(depth);
    d.ClearDepth(depth.get(), 0.75f);
    EXPECT_EQ(depth->GetState(), GSTexture::State::Cleared);
    EXPECT_EQ(depth->GetClearDepth(), 0.75f);
    // A discard replaces the pending clear, so the later of the two calls sets the state.
    d.InvalidateRenderTarget(depth.get());
    EXPECT_EQ(depth->GetState(), GSTexture::State::Invalidated);
    // Null is accepted by both calls; the test passes here by simply getting through.
    d.ClearDepth(nullptr, 1.0f);
    d.InvalidateRenderTarget(nullptr);
}

TEST(DeviceFullscreenMode, TheSettingReadsBackAsItIsWritten) {
    // Six decimals are printed, so 59.94f appears as 59.939999, which is close enough to read back
    // as the same float.
    EXPECT_EQ(GSDevice::FormatFullscreenMode(1920, 1080, 59.94f), "1920 x 1080 @ 59.939999 Hz");
    // Text between the height and the @ is skipped, as "(native)" shows, but a leading blank or a
    // missing number fails. 4294967295 is the largest u32; one more must be refused, not wrapped
    // to 0.
    const struct {
        const char* text;
        bool ok;
        u32 w, h;
        float hz;
    } cases[] = {
        {"1920 x 1080 @ 59.939999 Hz", true, 1920, 1080, 59.939999f},
        {"1920x1080@59.94", true, 1920, 1080, 59.94f},
        {"640 x 480 (native) @ 60", true, 640, 480, 60.0f},
        {"", false, 0, 0, 0},
        {"1920 x 1080", false, 0, 0, 0},
        {" 1920 x 1080 @ 60", false, 0, 0, 0},
        {"1920 x @ 60", false, 0, 0, 0},
        {"1920 x 1080 @ Hz", false, 0, 0, 0},
        {"4294967296 x 1080 @ 60", false, 0, 0, 0},
        {"4294967295 x 1 @ 1", true, 4294967295u, 1, 1.0f},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that a failed parse still writes all three outputs, setting them
        // to 0.
        u32 w = 7, h = 7;
        float hz = 7;
        EXPECT_EQ(GSDevice::ParseFullscreenMode(c.text, &w, &h, &hz), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(hz, c.hz) << c.text;
    }

    MemorySettingsInterface game;
    game.SetStringValue("VizIroz/GS", "FullscreenMode", GSDevice::FormatFullscreenMode(1280, 720, 50.0f).c_str());
    {
        // The inner block gives up the settings lock before GetConfiguredFullscreenMode reads the
        // layer.
        auto lock = Host::LockSettings();
        Host::SetGameSettingsLayer(&game, lock);
    }
    u32 w = 0, h = 0;
    float hz = 0;
    EXPECT_TRUE(GSDevice::GetConfiguredFullscreenMode(&w, &h, &hz));
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    EXPECT_EQ(hz, 50.0f);
    auto lock = Host::LockSettings();
    // The layer was set by pointer to the local game object, so it is taken out before that object
    // dies. The checks above use EXPECT, which does not return early and so cannot skip this.
    Host::SetGameSettingsLayer(nullptr, lock);
}

TEST(DeviceQueries, NamesOriginAndFullscreen) {
    EXPECT_STREQ(GSDevice::GetRenderAPIName(RenderAPI::None), "None");
    EXPECT_STREQ(GSDevice::GetRenderAPIName(RenderAPI::Vulkan), "Vulkan");
    EXPECT_STREQ(GSDevice::GetRenderAPIName(static_cast<RenderAPI>(6)), "Unknown");
    PacedDevice d;
    EXPECT_FALSE(d.SupportsExclusiveFullscreen());
    EXPECT_FALSE(d.UsesBottomLeftOrigin());
    // The origin follows the API reported at the time of the call, so changing it on an existing
    // device is enough.
    d.api = RenderAPI::OpenGL;
    EXPECT_TRUE(d.UsesBottomLeftOrigin());
    // Debug annotations have no effect on a device without a debugger interface.
    d.PushDebugGroup("draw %d", 3);
    d.InsertDebugMessage(GSDevice::DebugMessageCategory::Message, "%s", "marker");
    d.PopDebugGroup();
}

} // namespace
