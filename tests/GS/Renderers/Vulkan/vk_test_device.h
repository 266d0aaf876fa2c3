#pragma once
// A headless device on the CPU driver, opened once per test program, and a log recorder.

#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKUtilityPipelines.h"

#include <string>
#include <vector>

namespace vk_test {

// Null when no usable Vulkan GPU exists (the tests then skip). It runs under the validation layer when that
// is installed.
VKDeviceCore* device();

// Fails the running test for every error the layer reports on the shared device while it lives, and when the
// layer is installed but the device runs without it. Needs a loaded Vulkan library to see the layers.
class ValidationGuard {
public:
    ValidationGuard();
    ~ValidationGuard();

private:
    u32 errors_at_start_;
};

// VK_LAYER_KHRONOS_validation is among the loader's instance layers.
bool validation_layer_installed();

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
    if (!core) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";            \
    const vk_test::ValidationGuard validation_guard
