#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "GS/GSState/GSConfig.h"
#include "common/EmuFolders.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"

void VulkanDeviceTest::SetUp() {
    GSConfig.UseDebugDevice = true;
    EmuFolders::Resources = vk_test::shader_resources();
    EmuFolders::Cache = cache_dir_.path().string();
    g_gs_device = std::make_unique<GSDeviceVK>();
    if (!g_gs_device->Create(0, false)) {
        g_gs_device->Destroy();
        g_gs_device.reset();
        GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    }
}

void VulkanDeviceTest::TearDown() {
    GSDeviceVK* d = dev();
    if (!d) return;
    d->Destroy();
    EXPECT_EQ(d->GetDebugErrorCount(), 0u) << "the validation layer reported errors";
    EXPECT_EQ(d->GetAllocator().GetAllocationCount(), 0u) << "device memory left allocated";
    g_gs_device.reset();
}
