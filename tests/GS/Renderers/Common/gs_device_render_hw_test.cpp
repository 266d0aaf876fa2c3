// The headless device's answer to a hardware draw: nothing drawn, nothing counted, one warning.
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the base GSDevice where a real renderer would do work: RenderHW, which here drops the
// draw, and the statistics block that AddPerfCount writes to. The first test shows that a dropped
// draw leaves pixels and counters untouched. The second follows the block through being set,
// counted into and released. The device refers to a block owned by the caller, so both tests
// detach it before it goes out of scope.
TEST(GSDeviceBase, AHardwareDrawIsDroppedAndReportedOnce) {
    GSDevice device;
    ASSERT_TRUE(device.Create(0, false));
    GSPerfCounters perf;
    device.SetPerfCounters(&perf);
    std::unique_ptr<GSTexture> rt(device.CreateRenderTarget(4, 4, GSTexture::Format::Color, false));
    ASSERT_TRUE(rt);
    auto* cpu = static_cast<GSTextureCPU*>(rt.get());
    // A known colour in every pixel makes a stray write visible in the comparison below.
    cpu->Fill(0x11223344u);
    GSHWDrawConfig c;
    c.rt = rt.get();
    c.scissor = c.drawarea = {0, 0, 4, 4};
    c.colormask = 0xF;

    // Capture starts after the setup, so it holds only what the draws log.
    LogCapture log;
    // Three draws separate the two rules: the warning comes once, while the dropped count rises
    // with each draw.
    for (int i = 0; i < 3; ++i) device.RenderHW(c);
    int warnings = 0;
    for (const std::string& line : log.texts())
        warnings += line.find("no hardware draw on this device") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(device.GetDroppedHWDrawCount(), 3u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(cpu->Row32(y)[x], 0x11223344u) << x << "," << y;
    for (double v : perf.counters) EXPECT_EQ(v, 0.0);
    device.SetPerfCounters(nullptr);
    device.Destroy();
}

TEST(GSDeviceBase, CountsGoToTheStatisticsBlockWhileItIsSet) {
    GSDevice device;
    GSPerfCounters a, b;
    device.AddPerfCount(GSPerfCounters::Readbacks); // no block: dropped
    device.SetPerfCounters(&a);
    device.AddPerfCount(GSPerfCounters::Readbacks);
    device.AddPerfCount(GSPerfCounters::DrawCalls, 3);
    device.ReleasePerfCounters(&b); // not the block in use: kept
    device.AddPerfCount(GSPerfCounters::Barriers);
    device.ReleasePerfCounters(&a);
    device.AddPerfCount(GSPerfCounters::Barriers);
    EXPECT_EQ(a.counters[GSPerfCounters::Readbacks], 1.0);
    EXPECT_EQ(a.counters[GSPerfCounters::DrawCalls], 3.0);
    // Barriers were counted twice, but the second came after the release, so one remains.
    EXPECT_EQ(a.counters[GSPerfCounters::Barriers], 1.0);
    for (double v : b.counters) EXPECT_EQ(v, 0.0);
    EXPECT_STREQ(GSPerfCounters::GetCounterName(GSPerfCounters::TextureCopies, true), "TextureCopies");
    EXPECT_STREQ(GSPerfCounters::GetCounterName(GSPerfCounters::RenderPasses, true), "RenderPasses");
    EXPECT_STREQ(GSPerfCounters::GetCounterName(GSPerfCounters::TextureUploads, true), "TextureUploads");
    // A counter may have an empty name in this form, so callers cannot rely on getting text.
    EXPECT_STREQ(GSPerfCounters::GetCounterName(GSPerfCounters::OrderedAccessDraws, true), "");
}

} // namespace
