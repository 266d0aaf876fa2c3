#pragma once
// A live Vulkan device on the CPU driver as g_gs_device, with the validation layer when it is installed:
// every error the layer reports fails the test that made the device. Its shaders come from the source tree.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

class GSTextureVK;

class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GSDeviceVK* dev() const { return GSDeviceVK::GetInstance(); }
    // Runs on the new device before it is created.
    virtual void BeforeCreate(GSDeviceVK&) {}
    const std::filesystem::path& CacheFolder() const { return cache_dir_.path(); }

private:
    // The device's shader cache files live here, not in a shared folder.
    qor_test::TempDir cache_dir_{"qor-vk-device"};
    // A failing test prints what the device logged, the validation layer's messages among it.
    vk_test::LogLines log_;
};

// A texture's texels read back through the device, each widened to 32 or 64 bits, row by row.
std::vector<u32> vk_read_back_texels(GSTextureVK* t, int width, int height, u32 texel_bytes);
std::vector<u64> vk_read_back_wide_texels(GSTexture* t, int width, int height, u32 texel_bytes);
