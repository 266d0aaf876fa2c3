#pragma once
// A live Vulkan device on the CPU driver as g_gs_device, with the validation layer when it is installed:
// every error the layer reports fails the test that made the device.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include <gtest/gtest.h>

class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GSDeviceVK* dev() const { return GSDeviceVK::GetInstance(); }
};
