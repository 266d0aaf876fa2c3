// The renderer's snapshot on the Vulkan device: the merged picture lives on the GPU, so the snapshot must
// come back through the device's own read-back buffers and hold the circuit's colour.
#include "GS/GSRenderer/GSRenderer.h"
#include "GS/GSState/GSConfig.h"
#include "common/Config.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <cstring>
#include <vector>

namespace {

u64 display(u32 dw, u32 dh, u32 magh) {
    return static_cast<u64>(magh) << 23 | static_cast<u64>(dw) << 32 | static_cast<u64>(dh) << 44;
}

// Circuit 0 is a GPU render target cleared to one colour.
class GpuCircuitRenderer final : public GSRenderer {
public:
    u32 colour = 0;
    void Draw() override {}
    GSTexture* GetOutput(int, float& scale, int& y_offset) override {
        scale = 1.0f;
        y_offset = 0;
        if (!g_gs_device->ResizeTexture(&m_tex, 640, 448)) return nullptr;
        g_gs_device->ClearRenderTarget(m_tex, colour);
        return m_tex;
    }
    ~GpuCircuitRenderer() override { delete m_tex; }

private:
    GSTexture* m_tex = nullptr;
};

class VulkanSnapshotTest : public VulkanDeviceTest {};

TEST_F(VulkanSnapshotTest, SnapshotPixelsAreTheMergedPictureReadFromTheGpu) {
    EmuConfig.CurrentAspectRatio = 1;
    std::vector<u8> regs(0x2000);
    const auto set = [&](u32 offset, u64 v) { std::memcpy(regs.data() + offset, &v, 8); };
    set(0x00, 1 | 1ull << 5 | 255ull << 8); // circuit 0 alone, alpha from ALP
    set(0x10, 4ull << 3 | 2ull << 13);      // NTSC
    set(0x20, 1);                           // interlaced, frame mode
    set(0x70, 10ull << 9);                  // DISPFB1: FBW 10, PSMCT32
    set(0x80, display(2559, 447, 3));

    struct Case {
        u32 colour;
    };
    for (const Case c : {Case{0xFF2040E0u}, Case{0x80C0A060u}}) {
        GpuCircuitRenderer r;
        r.SetRegsMem(regs.data());
        r.colour = c.colour;
        r.UpdatePCRTC();
        r.m_pcrtc.CheckSameSource();
        r.VSync(0, true, false);
        ASSERT_TRUE(g_gs_device->GetCurrent());
        for (int shot = 0; shot < 2; ++shot) { // the pooled target is reused by the second shot
            std::vector<u32> pixels;
            u32 w = 0, h = 0;
            ASSERT_TRUE(r.RenderSnapshotPixels(0, 0, false, true, &w, &h, &pixels));
            ASSERT_EQ(w, 640u);
            ASSERT_EQ(h, 448u);
            for (const u32 at : {0u, 320u * 448u + 320u, 640u * 448u - 1u})
                EXPECT_EQ(pixels[at], 0xFF000000u | (c.colour & 0xFFFFFFu))
                    << std::hex << c.colour << " at " << std::dec << at << ", shot " << shot;
        }
    }
}

} // namespace
