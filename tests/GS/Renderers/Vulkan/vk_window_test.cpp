// The device with a window: run under a private X server of its own, the inner test opens an X window and
// the device on it.
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKSwapChainChoice.h"

#include "tests/support/command.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include "tests/GS/Renderers/Vulkan/vk_x_window.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Path of this executable, set in main before any test runs, so that the outer test can start it
// again.
std::string g_self;

using XWindow = VkTestXWindow;

TEST(VulkanWindow, InnerDeviceOpensOnAnXWindowWithAPresentQueue) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside VulkanWindow.UnderAPrivateXServer";
    XWindow x(320, 240);
    ASSERT_TRUE(x.window) << "no X window";
    // Both rounds use the same X window, so the first device must have given up its surface before
    // the second opens.
    for (bool debug : {false, true}) {
        VKDeviceCore core;
        if (!core.OpenWithWindow("", debug, {x.display, x.window, 320, 240})) GTEST_SKIP() << "no Vulkan GPU";
        ASSERT_NE(core.surface, VK_NULL_HANDLE);
        EXPECT_NE(core.present_queue, VK_NULL_HANDLE);
        VkSurfaceCapabilitiesKHR caps{};
        ASSERT_EQ(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core.physical_device, core.surface, &caps), VK_SUCCESS);
        const VkExtent2D e = SwapChainExtent(caps, 320, 240);
        EXPECT_EQ(e.width, 320u);
        EXPECT_EQ(e.height, 240u);
        u32 n = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(core.physical_device, core.surface, &n, nullptr);
        std::vector<VkPresentModeKHR> modes(n);
        vkGetPhysicalDeviceSurfacePresentModesKHR(core.physical_device, core.surface, &n, modes.data());
        // Vulkan requires FIFO of every surface that can present, so this holds on any driver.
        EXPECT_EQ(ChoosePresentMode(VKVSyncMode::FIFO, modes).mode, VK_PRESENT_MODE_FIFO_KHR);
        core.Close();
        // Asking for debug does not ensure it; core.debug tells whether it was obtained. The count
        // is read after Close to take in teardown errors.
        if (debug && core.debug) {
            EXPECT_EQ(core.debug_error_count, 0u);
        }
    }
}

TEST(VulkanWindow, UnderAPrivateXServer) {
    if (std::getenv("DISPLAY")) GTEST_SKIP() << "the inner run";
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb (install xvfb)";
    int code = -1;
    // The filter leaves this outer test out, since in the child it would skip itself and trip the
    // check below.
    const std::string out = qor_test::run_self_under_x_server(g_self, "VulkanWindow.Inner*:SwapChainTest.*:DeviceLossTest.*", &code);
    EXPECT_EQ(code, 0) << out;
    // A skipped test still exits with 0, so the output is searched as well.
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace

int main(int argc, char** argv) {
    g_self = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
