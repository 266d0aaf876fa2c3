// Draws whose shader reads and writes the colour target itself through a storage image, in primitive order
// under the fragment-shader interlock. Where the device has no interlock (the CPU driver) the variant is not
// made: the images are still bound for ordered access and the draw itself is skipped.

#include "tests/GS/Renderers/Vulkan/vk_draw_fixture.h"

#include "GS/Renderers/Vulkan/VKTFXShaders.h"

namespace {

using namespace vk_draw;

TEST_F(DeviceDraw, AnOrderedAccessDrawBlendsInTheShaderOrIsSkippedWithoutInterlock) {
    const bool rov = dev()->Features().rov;
    const u32 dst = 0xFF204080, src = 0x40C86432;
    // (Cs - Cd) * As + Cd with As = 64, one half: each channel lands on a whole value; alpha is the source's.
    u32 blended = src & 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch) {
        const int s = (src >> (8 * ch)) & 0xFF, d = (dst >> (8 * ch)) & 0xFF;
        blended |= static_cast<u32>((s - d) / 2 + d) << (8 * ch);
    }
    double storage_barriers[2] = {};
    for (const bool self_barriers : {false, true}) {
        SCOPED_TRACE(self_barriers ? "with self barriers" : "without self barriers");
        GSConfig.HWROVBarriersVK = self_barriers;
        std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget | GSTexture::RWTexture,
                                                            Format::Color, kW, kH, 1));
        ASSERT_TRUE(rt);
        rt->SetClearColor(dst);
        const std::vector<Vertex> v = quad(0, 0, kW, kH, src);
        Config c = base_config(rt.get(), v, kQuadIndices);
        c.ps.rov_color = 1;
        blend_in_shader(c, 0, 1, 0, 1);
        TFXPipelineSelector sel;
        FillPipelineSelector(c, dev()->Features().texture_barrier, &sel);
        EXPECT_EQ(sel.rt, 0u) << "no colour attachment: the shader writes the image";
        EXPECT_EQ(dev()->LookupTFXPipeline(sel) != VK_NULL_HANDLE, rov);
        GSPerfCounters perf;
        dev()->SetPerfCounters(&perf);
        dev()->RenderHW(c);
        dev()->SetPerfCounters(nullptr);
        storage_barriers[self_barriers] = perf.counters[GSPerfCounters::StorageBarriers];
        EXPECT_EQ(rt->GetLayout(), GSTextureVK::Layout::FragmentStorage);
        // Without the interlock the target keeps its clear, committed when it was bound.
        ExpectPixels(ReadBack(rt.get()), [&](int, int) { return rov ? blended : dst; });
    }
    GSConfig.HWROVBarriersVK = false;
    EXPECT_EQ(storage_barriers[1], storage_barriers[0] + 1) << "one self barrier on the colour image";
}

} // namespace
