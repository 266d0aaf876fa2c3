/*
 * Opens one Vulkan device on first use and keeps it until the program ends, so the tests share its
 * error count. A guard notes that count when it is made and compares it when it goes. Log
 * recorders nest: the newest takes the lines, and each one puts back the one before it.
 */
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"

#include "common/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace vk_test {

namespace {

// The newest live recorder's list, not owned here; null when there is none, and then lines are
// dropped.
std::vector<std::string>* g_sink = nullptr;

void record(LogLevel, LogColour, std::string_view message) {
    if (g_sink) g_sink->emplace_back(message);
}



} // namespace

VKDeviceCore* device() {
    // A failed open is kept as null, so later calls give null at once and don't try again.
    static std::unique_ptr<VKDeviceCore> core = [] {
        auto c = std::make_unique<VKDeviceCore>();
        if (!c->OpenHeadless("", true)) c.reset();
        return c;
    }();
    return core.get();
}

// Taking the count as it stands keeps errors from earlier tests from failing this one.
ValidationGuard::ValidationGuard() : errors_at_start_(device() ? device()->debug_error_count : 0) {
    if (VKDeviceCore* core = device(); core && validation_layer_installed())
        EXPECT_TRUE(core->debug && core->debug_messenger) << "the validation layer is installed but not active";
}

ValidationGuard::~ValidationGuard() {
    if (VKDeviceCore* core = device())
        EXPECT_EQ(core->debug_error_count, errors_at_start_) << "the validation layer reported errors";
}

bool validation_layer_installed() {
    // The entry point is a pointer that stays null until the Vulkan library is loaded.
    if (!vkEnumerateInstanceLayerProperties) return false;
    u32 count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkLayerProperties> layers(count);
    // A list that grew since the count was read gives VK_INCOMPLETE, which counts as not
    // installed.
    if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS) return false;
    for (const VkLayerProperties& l : layers)
        if (std::string_view(l.layerName) == "VK_LAYER_KHRONOS_validation") return true;
    return false;
}

LogLines::LogLines() : outer_(g_sink) {
    g_sink = &lines;
    SetHostLogCallback(LogLevel::Info, record);
}

LogLines::~LogLines() {
    // A failing test shows what the code under test logged.
    if (::testing::Test::HasFailure())
        for (const std::string& l : lines) std::fprintf(stderr, "log: %s\n", l.c_str());
    // Recorders must end in reverse order of creation; the callback is removed only with the
    // outermost.
    g_sink = outer_;
    if (!outer_) SetHostLogCallback(LogLevel::None, nullptr);
}

bool LogLines::Has(const std::string& text) const {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::string shader_resources() { return QOR_VK_SHADER_RESOURCES; }

} // namespace vk_test

void vk_test::expect_every_utility_pipeline(const VKUtilityPipelines& p) {
    for (size_t k = 0; k < p.convert_pipelines.size(); ++k) EXPECT_NE(p.convert_pipelines[k], VK_NULL_HANDLE) << k;
    for (VkPipeline x : p.convert_to_unorm8_pipelines) EXPECT_NE(x, VK_NULL_HANDLE);
    for (VkPipeline x : p.colclip_init_pipelines) EXPECT_NE(x, VK_NULL_HANDLE);
    for (VkPipeline x : p.colclip_resolve_pipelines) EXPECT_NE(x, VK_NULL_HANDLE);
    for (auto& row : p.primid_init_pipelines)
        for (VkPipeline x : row) EXPECT_NE(x, VK_NULL_HANDLE);
    for (VkPipeline x : p.present_pipelines) EXPECT_NE(x, VK_NULL_HANDLE);
    for (VkPipeline x : p.interlace_pipelines) EXPECT_NE(x, VK_NULL_HANDLE);
    for (VkPipeline x : p.merge_pipelines) EXPECT_NE(x, VK_NULL_HANDLE);
    EXPECT_NE(p.fxaa_pipeline, VK_NULL_HANDLE);
    EXPECT_NE(p.shadeboost_pipeline, VK_NULL_HANDLE);
    EXPECT_NE(p.cas_upscale_pipeline, VK_NULL_HANDLE);
    EXPECT_NE(p.cas_sharpen_pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(p.cas_pipelines);
    EXPECT_NE(p.imgui_pipeline, VK_NULL_HANDLE);
}
