#pragma once
// A live Vulkan device on the CPU driver as g_gs_device, with the validation layer when it is installed:
// every error the layer reports fails the test that made the device. Its shaders come from the source tree.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GSDeviceVK* dev() const { return GSDeviceVK::GetInstance(); }
    // Every texel of the texture through a read-back buffer, widened to 64 bits.
    static std::vector<u64> ReadBackTexels(GSTexture* t, u32 texel_bytes);

private:
    // The device's shader cache files live here, not in a shared folder.
    qor_test::TempDir cache_dir_{"qor-vk-device"};
};
