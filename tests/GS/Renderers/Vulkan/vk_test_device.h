#pragma once
// A headless device on the CPU driver, opened once per test program, and a log recorder.

#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKUtilityPipelines.h"

#include <string>
#include <vector>

namespace vk_test {

// Null when no usable Vulkan GPU exists (the tests then skip).
VKDeviceCore* device();

// Every log line written while it lives.
class LogLines {
public:
    LogLines();
    ~LogLines();
    bool Has(const std::string& text) const;
    std::vector<std::string> lines;

private:
    std::vector<std::string>* outer_;
};

// The source folder whose "shaders/" holds the device's shader files.
std::string shader_resources();

// Fails the test for each fixed pipeline that was not made.
void expect_every_utility_pipeline(const VKUtilityPipelines& p);

} // namespace vk_test

#define VK_TEST_DEVICE_OR_SKIP()                                                                               \
    VKDeviceCore* core = vk_test::device();                                                                    \
    if (!core) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)"
