/*
 * Makes one Vulkan device per test, takes it down again with checks, and reads textures back to
 * the CPU. SetUp publishes the device in g_gs_device before Create, and clears it again if Create
 * fails, so the test is skipped and TearDown returns early. The read-back functions work on that
 * live device and need it created first.
 */
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "common/EmuFolders.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"

#include <cstring>
#include <memory>

void VulkanDeviceTest::SetUp() {
    GSConfig.UseDebugDevice = true;
    EmuFolders::Resources = vk_test::shader_resources();
    EmuFolders::Cache = cache_dir_.path().string();
    auto device = std::make_unique<GSDeviceVK>();
    BeforeCreate(*device);
    g_gs_device = std::move(device);
    if (!g_gs_device->Create(0, false)) {
        g_gs_device->Destroy();
        g_gs_device.reset();
        GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    }
    // A device that fell back without the layer would count no errors at all.
    if (vk_test::validation_layer_installed())
        EXPECT_TRUE(dev()->IsDebugDevice() && dev()->GetCore().debug_messenger)
            << "the validation layer is installed but the device runs without it";
}

void VulkanDeviceTest::TearDown() {
    GSDeviceVK* d = dev();
    if (!d) return;
    // Destroy runs before the counts are taken, so what they still show was left behind. The
    // object itself must outlive the checks, which is why the reset comes last.
    d->Destroy();
    EXPECT_EQ(d->GetDebugErrorCount(), 0u) << "the validation layer reported errors";
    EXPECT_EQ(d->GetAllocator().GetAllocationCount(), 0u) << "device memory left allocated";
    EXPECT_EQ(d->GetAllocator().GetDeviceMemoryCount(), 0u) << "memory blocks left after Destroy";
    g_gs_device.reset();
}

std::vector<u64> vk_read_back_wide_texels(GSTexture* t, int width, int height, u32 texel_bytes) {
    GSDeviceVK::GetInstance()->EndRenderPass();
    std::unique_ptr<GSDownloadTextureVK> dl(GSDownloadTextureVK::Create(width, height, t->GetFormat()));
    EXPECT_TRUE(dl);
    if (!dl) return {};
    const GSVector4i all{0, 0, width, height};
    dl->CopyFromTexture(all, t, all, 0, true);
    dl->Flush();
    EXPECT_TRUE(dl->Map(all));
    std::vector<u64> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Starts at zero because the copy fills only texel_bytes of it: a 4-byte texel leaves
            // the upper half zero. More than 8 bytes per texel would overrun it.
            u64 v = 0;
            std::memcpy(&v, dl->GetMapPointer() + static_cast<size_t>(y) * dl->GetMapPitch() + x * texel_bytes,
                        texel_bytes);
            out.push_back(v);
        }
    return out;
}

std::vector<u32> vk_read_back_texels(GSTextureVK* t, int width, int height, u32 texel_bytes) {
    const std::vector<u64> wide = vk_read_back_wide_texels(t, width, height, texel_bytes);
    // Keeps the low 32 bits of each value, so texels wider than 4 bytes lose their upper half
    // here.
    return std::vector<u32>(wide.begin(), wide.end());
}
