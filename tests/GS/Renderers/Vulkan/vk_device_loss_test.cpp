// A lost Vulkan device under the entry layer (inside the private X server of VulkanWindow.UnderAPrivateXServer):
// the next present makes a new device for the same renderer, whose picture shows in the window again; the
// hardware renderer keeps none of the lost device's textures and draws on the new one.
#include "GS/GS/GS.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/GS/gs_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/GS/Renderers/Vulkan/vk_x_window.h"
#undef None // Xlib's, against the device's wait mode of that name

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr u32 kW = 320, kH = 240;
// The software renderer on the Vulkan device: local memory is its picture, which a new device shows again.
constexpr u8 kSoftwareOnTheDevice = 13;
constexpr u8 kHardware = 14;

class DeviceLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside VulkanWindow.UnderAPrivateXServer";
        x_ = std::make_unique<VkTestXWindow>(kW, kH);
        ASSERT_TRUE(x_->display) << "no X display";
        Host::StoreRenderWindow(x_->Info(kW, kH));
        EmuFolders::Resources = vk_test::shader_resources();
        EmuFolders::Cache = cache_dir_.path().string();
        // The host hands the overlay its text font; without one the renderer does not open.
        text_font_ = FileSystem::ReadBinaryFile((EmuFolders::Resources + "/fonts/text.ttf").c_str())
                         .value_or(std::vector<u8>());
        ASSERT_FALSE(text_font_.empty()) << "no fonts/text.ttf in " << EmuFolders::Resources;
        ImGuiManager::FontInfo font;
        font.data = text_font_.data();
        font.data_size = static_cast<u32>(text_font_.size());
        ImGuiManager::SetFonts({font});
    }

    // False when no Vulkan GPU presents to X.
    bool Open(u8 renderer) {
        ZamrixConfig::GSOptions o;
        o.UseDebugDevice = true;
        o.Renderer = renderer == kHardware ? kHardware : o.Renderer;
        if (GSopen(o, renderer, regs_.data(), 1, false) && GSDeviceVK::GetInstance()) return true;
        GSclose();
        return false;
    }

    void TearDown() override {
        GSclose();
        ImGuiManager::ClearOSDMessages();
        Host::StoreRenderWindow(std::nullopt);
        x_.reset();
        for (const std::string& l : log_.lines)
            EXPECT_EQ(l.find("Validation Error"), std::string::npos) << l;
    }

    void set(u32 offset, u64 v) { std::memcpy(regs_.data() + offset, &v, 8); }

    // Circuit 1 shows a 640x448 framebuffer of one colour (bytes R, G, B, A in memory).
    void ShowFlatPicture(const u8 rgba[4]) {
        set(0x00, 1 | 1ull << 5 | 255ull << 8);
        set(0x10, 4ull << 3 | 2ull << 13);
        set(0x20, 1);
        set(0x70, 10ull << 9);
        set(0x80, 3ull << 23 | 2559ull << 32 | 447ull << 44);
        // In strips: one IMAGE packet holds at most 32767 quadwords.
        std::vector<u8> px(640 * 64 * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = rgba[i % 4];
        for (u32 y = 0; y < 448; y += 64) gs_test::send(*g_gs_renderer, gs_test::upload(0, 10, PSMCT32, 0, y, 640, 64, px));
    }

    // A sprite of one colour over the framebuffer, drawn by the renderer.
    static void DrawFlatSprite(const u8 rgba[4]) {
        using namespace gif_test;
        Gif g;
        g.regs({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 1ull << 32}, {0x40, scissor(0, 639, 0, 447)}, {0x18, 0},
                {0x47, 0}, {0x42, 0}, {0x00, 6}, {0x01, rgbaq(rgba[0], rgba[1], rgba[2], rgba[3])},
                {0x05, xyz(0, 0)}, {0x05, xyz(640, 448)}});
        gs_test::send(*g_gs_renderer, g);
    }

    // The middle of the window after a field is presented, as 0xRRGGBB.
    u32 ShownAfterAField() {
        GSvsync(0, true);
        if (GSDeviceVK* d = GSDeviceVK::GetInstance()) d->WaitForDeviceIdle();
        XSync(x_->display, False);
        XImage* img = XGetImage(x_->display, x_->window, kW / 2, kH / 2, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0xBAD;
        const u32 p = static_cast<u32>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    static void LoseTheDevice() {
        GSDeviceVK* d = GSDeviceVK::GetInstance();
        d->ForceNextEndResult(VK_ERROR_DEVICE_LOST);
        d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
        ASSERT_TRUE(d->IsDeviceLost());
    }

    std::vector<u8> regs_ = std::vector<u8>(8192);
    std::vector<u8> text_font_;
    std::unique_ptr<VkTestXWindow> x_;
    qor_test::TempDir cache_dir_{"qor-vk-loss"};
    vk_test::LogLines log_;
};

TEST_F(DeviceLossTest, TheNextPresentMakesANewDeviceForTheSameRenderer) {
    if (!Open(kSoftwareOnTheDevice)) GTEST_SKIP() << "no Vulkan GPU that presents to X (install mesa-vulkan-drivers)";
    const u8 colour[4] = {0x20, 0x80, 0xE0, 0x80};
    ShowFlatPicture(colour);
    ASSERT_EQ(ShownAfterAField(), 0x2080E0u);
    const GSRenderer* renderer = g_gs_renderer.get();
    const u64 presented = g_gs_renderer->PresentedFrames();

    LoseTheDevice();
    testing::internal::CaptureStderr();
    GSvsync(0, true); // dropped: the device is made anew
    const std::string first_reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_gs_renderer.get(), renderer);
    EXPECT_EQ(g_gs_renderer->PresentedFrames(), presented);
    ASSERT_TRUE(GSDeviceVK::GetInstance());
    EXPECT_FALSE(GSDeviceVK::GetInstance()->IsDeviceLost());
    EXPECT_TRUE(GSDeviceVK::GetInstance()->HasSurface());
    EXPECT_TRUE(log_.Has("Reopening GS with new device"));
    const auto message = ImGuiManager::GetOSDMessage("GSDeviceLost");
    ASSERT_TRUE(message);
    EXPECT_NE(message->text.find("Host GPU device encountered an error and was recovered."), std::string::npos);
    EXPECT_EQ(first_reports.find("lost too many times"), std::string::npos) << first_reports;
    // The GS memory survived: the same picture comes back.
    EXPECT_EQ(ShownAfterAField(), 0x2080E0u);

    // A second loss soon after is reported, and answered the same way.
    LoseTheDevice();
    testing::internal::CaptureStderr();
    GSvsync(0, true);
    const std::string second_reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(second_reports.find("Host GPU lost too many times, device is probably completely wedged."),
              std::string::npos) << second_reports;
    ASSERT_TRUE(GSDeviceVK::GetInstance());
    EXPECT_FALSE(GSDeviceVK::GetInstance()->IsDeviceLost());
    EXPECT_EQ(ShownAfterAField(), 0x2080E0u);
}

TEST_F(DeviceLossTest, TheHardwareRendererDrawsOnTheNewDevice) {
    if (!Open(kHardware)) GTEST_SKIP() << "no Vulkan GPU that presents to X (install mesa-vulkan-drivers)";
    const u8 memory[4] = {0x20, 0x80, 0xE0, 0x80}, drawn[4] = {0xF0, 0x40, 0x10, 0x80}, after[4] = {0x10, 0xC0, 0x30, 0x80};
    ShowFlatPicture(memory);
    ASSERT_EQ(ShownAfterAField(), 0x2080E0u);
    DrawFlatSprite(drawn);
    ASSERT_EQ(ShownAfterAField(), 0xF04010u) << "the sprite drawn on the GPU";
    const GSRenderer* renderer = g_gs_renderer.get();

    LoseTheDevice();
    GSvsync(0, true);
    EXPECT_EQ(g_gs_renderer.get(), renderer);
    ASSERT_TRUE(GSDeviceVK::GetInstance());
    EXPECT_FALSE(GSDeviceVK::GetInstance()->IsDeviceLost());
    // What the GPU alone held went with the device; the picture local memory holds is shown at once.
    EXPECT_EQ(ShownAfterAField(), 0x2080E0u) << "the picture comes back";
    DrawFlatSprite(after);
    EXPECT_EQ(ShownAfterAField(), 0x10C030u) << "draws go to the new device";
}

} // namespace
