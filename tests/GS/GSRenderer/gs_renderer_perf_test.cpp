// The device counts into the statistics of the renderer that lives beside it, and stops when it goes.
#include "GS/GSRenderer/GSRenderer.h"
#include "GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RendererStatistics, TheDeviceCountsIntoTheLiveRenderersBlock) {
    g_gs_device = std::make_unique<GSDevice>();
    ASSERT_TRUE(g_gs_device->Create(0, false));
    auto first = std::make_unique<GSRendererNull>();
    g_gs_device->AddPerfCount(GSPerfCounters::Readbacks, 2);
    g_gs_device->AddPerfCount(GSPerfCounters::RenderPasses);
    EXPECT_EQ(first->m_perf.counters[GSPerfCounters::Readbacks], 2.0);
    EXPECT_EQ(first->m_perf.counters[GSPerfCounters::RenderPasses], 1.0);

    // A renderer made anew takes over; dropping the old one leaves the new one counted.
    auto second = std::make_unique<GSRendererNull>();
    first.reset();
    g_gs_device->AddPerfCount(GSPerfCounters::TextureUploads);
    EXPECT_EQ(second->m_perf.counters[GSPerfCounters::TextureUploads], 1.0);
    second.reset();
    g_gs_device->AddPerfCount(GSPerfCounters::TextureUploads); // no renderer: dropped, nothing touched
    g_gs_device->Destroy();
    g_gs_device.reset();
}

} // namespace
