// A device still open when the program ends is deleted by the clean-up of g_gs_device. That clean-up was
// registered before any function-local static the device made while opening (the loader's module, the shader
// cache), so it runs after theirs: they must still be there for the device to close itself.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "common/EmuFolders.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder the parent made, handed to the program it runs again for the statement.
constexpr const char* kFolderVariable = "QOR_VK_EXIT_TEST_FOLDER";

// As a game leaves it: the device open as g_gs_device, a texture of its own in the pool, and the program
// ending through exit.
[[noreturn]] void open_device_and_end_the_program(const fs::path& cache) {
    GSConfig.UseDebugDevice = false;
    EmuFolders::Resources = vk_test::shader_resources();
    EmuFolders::Cache = cache.string();
    g_gs_device = std::make_unique<GSDeviceVK>();
    if (!g_gs_device->Create(0, false)) std::_Exit(3);
    if (GSTexture* t = g_gs_device->CreateTexture(64, 64, 1, GSTexture::Format::Color)) g_gs_device->Recycle(t);
    std::exit(0);
}

bool vulkan_device_available() {
    VKDeviceCore probe;
    const bool ok = probe.OpenHeadless("", false);
    probe.Close();
    return ok;
}

} // namespace

TEST(VulkanDeviceAtExit, DeviceLeftOpenClosesItselfWhenTheProgramEnds) {
    // The statement runs in a fresh run of this program: nothing of an earlier test is loaded there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!vulkan_device_available()) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
    std::optional<qor_test::TempDir> made;
    fs::path folder;
    if (const char* inherited = std::getenv(kFolderVariable)) {
        folder = inherited;
    } else {
        made.emplace("qor-vk-exit");
        folder = made->path();
        ASSERT_EQ(setenv(kFolderVariable, folder.c_str(), 1), 0);
    }
    EXPECT_EXIT(open_device_and_end_the_program(folder), ::testing::ExitedWithCode(0), "");
    unsetenv(kFolderVariable);
    // The device's Destroy writes the pipeline cache last thing before the device goes.
    EXPECT_TRUE(fs::exists(folder / "vulkan_pipelines.bin")) << "the device was not closed at exit";
}
