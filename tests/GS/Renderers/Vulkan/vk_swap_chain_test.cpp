// The device on an X window (inside the private X server of VulkanWindow.UnderAPrivateXServer): the swap
// chain it makes, frames presented into the window and read back from the X server, resize, present-mode
// changes and surface loss. Every device here runs with the validation layer when it is installed.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKSwapChain.h"

#include "common/EmuFolders.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/GS/Renderers/Vulkan/vk_x_window.h"
#undef None // Xlib's, against the device's wait mode of that name

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr u32 kW = 320, kH = 240;

// Gives each test its own X window and a device made on it, reached through the global
// g_gs_device. Tests run only when SetUp got both; TearDown also turns validation errors and
// leftover device memory into failures, so a test that passes its own checks can still fail there.
class SwapChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest runs TearDown after a skip too, so TearDown has to cope with a missing device
        // and window.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside VulkanWindow.UnderAPrivateXServer";
        x_ = std::make_unique<VkTestXWindow>(kW, kH);
        ASSERT_TRUE(x_->display) << "no X display";
        display_ = x_->display;
        window_ = x_->window;
        // Stored before Create, because the device takes its window from here: with nothing stored
        // it ends up without a surface.
        Host::StoreRenderWindow(WindowInfo(kW, kH));
        GSConfig.UseDebugDevice = true;
        EmuFolders::Resources = vk_test::shader_resources();
        EmuFolders::Cache = cache_dir_.path().string();
        g_gs_device = std::make_unique<GSDeviceVK>();
        // A device that could not be created is removed at once, so TearDown finds none and the
        // test counts as skipped rather than failed.
        if (!g_gs_device->Create(1, false)) {
            g_gs_device->Destroy();
            g_gs_device.reset();
            GTEST_SKIP() << "no Vulkan GPU that presents to X (install mesa-vulkan-drivers)";
        }
    }

    void TearDown() override {
        // Destroy comes first so that errors raised while tearing down are counted and only real
        // leftovers remain allocated. The object itself must live until both counters are read.
        // The X window goes last, after the surface made on it.
        if (GSDeviceVK* d = dev()) {
            d->Destroy();
            std::string reports;
            for (const std::string& l : log_.lines)
                if (l.find("Validation Error") != std::string::npos) reports += l + "\n";
            EXPECT_EQ(d->GetDebugErrorCount(), 0u) << "the validation layer reported errors:\n" << reports;
            EXPECT_EQ(d->GetAllocator().GetAllocationCount(), 0u) << "device memory left allocated";
            g_gs_device.reset();
        }
        Host::StoreRenderWindow(std::nullopt);
        x_.reset();
    }

    RenderWindowInfo WindowInfo(u32 w, u32 h) const { return x_->Info(w, h); }

    GSDeviceVK* dev() const { return GSDeviceVK::GetInstance(); }
    VKSwapChain* chain() const { return dev()->GetSwapChain(); }

    // One frame of the picture drawn 1:1 at the window's top left.
    void PresentPicture(GSTextureCPU& picture) {
        // A failed ASSERT leaves only this helper; the calling test carries on and reads whatever
        // the window shows.
        ASSERT_EQ(dev()->BeginPresent(false), GSDevice::PresentResult::OK);
        const GSVector4 dst(0.0f, 0.0f, static_cast<float>(picture.GetWidth()), static_cast<float>(picture.GetHeight()));
        dev()->PresentRect(&picture, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), nullptr, dst, 0, 0.0f, false);
        dev()->EndPresent();
        dev()->WaitForDeviceIdle();
    }

    // The window's top-left pixel after a frame of one colour (0xAABBGGRR) is presented.
    u32 ShownAfterPresenting(u32 colour) {
        GSTextureCPU picture(GSTexture::Texture, 4, 4, 1, GSTexture::Format::Color);
        picture.Fill(colour);
        PresentPicture(picture);
        const std::vector<u32> p = WindowPixels(1, 1);
        // No test expects 0xBAD as a colour, so a failed read shows up as a mismatch.
        return p.empty() ? 0xBAD : p[0];
    }

    // The window's pixels as 0xRRGGBB.
    std::vector<u32> WindowPixels(u32 w, u32 h) {
        XSync(display_, False);
        std::vector<u32> out;
        // A failed read returns an empty vector, so callers check the size before they index. The
        // mask drops the top byte of each pixel, leaving 24 bits of colour.
        XImage* img = XGetImage(display_, window_, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!img) return out;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) out.push_back(static_cast<u32>(XGetPixel(img, x, y)) & 0xFFFFFF);
        XDestroyImage(img);
        return out;
    }

    std::unique_ptr<VkTestXWindow> x_;
    // Plain copies of the handles in x_, usable only while x_ lives.
    Display* display_ = nullptr;
    Window window_ = 0;

private:
    // Members outlive TearDown, so the cache directory is still there while the device is
    // destroyed.
    qor_test::TempDir cache_dir_{"qor-vk-swap"};
    vk_test::LogLines log_;
};

TEST_F(SwapChainTest, CreateWithAWindowMakesTheSwapChainAtTheWindowsSize) {
    ASSERT_TRUE(dev()->HasSurface());
    VKSwapChain* sc = chain();
    EXPECT_EQ(sc->GetWidth(), kW);
    EXPECT_EQ(sc->GetHeight(), kH);
    EXPECT_EQ(dev()->GetWindowWidth(), static_cast<s32>(kW));
    EXPECT_EQ(sc->GetPresentMode(), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_GE(sc->GetImageCount(), 2u);
    // sRGB formats are replaced by their linear twins.
    const VkFormat f = sc->GetImageFormat();
    EXPECT_TRUE(f == VK_FORMAT_B8G8R8A8_UNORM || f == VK_FORMAT_R8G8B8A8_UNORM) << f;
    // The blank frame was presented and the next image is already acquired.
    ASSERT_TRUE(sc->GetAcquireResult().has_value());
    EXPECT_EQ(*sc->GetAcquireResult(), VK_SUCCESS);
}

TEST_F(SwapChainTest, AcquireWhileAnImageIsHeldReturnsTheStoredResult) {
    VKSwapChain* sc = chain();
    // A second acquire without a present in between would take another image and move to other
    // semaphores. Both indices are kept to show that the repeated calls changed neither.
    const u32 pair = sc->GetCurrentSemaphoreIndex();
    const u32 image = sc->GetCurrentImageIndex();
    EXPECT_EQ(sc->AcquireImage(), VK_SUCCESS);
    EXPECT_EQ(sc->AcquireImage(), VK_SUCCESS);
    EXPECT_EQ(sc->GetCurrentSemaphoreIndex(), pair);
    EXPECT_EQ(sc->GetCurrentImageIndex(), image);
}

TEST_F(SwapChainTest, APresentedPictureReachesTheWindowPixelForPixel) {
    GSTextureCPU picture(GSTexture::Texture, 64, 48, 1, GSTexture::Format::Color);
    // No channel overflows its byte: red reaches 252 and green 235. Neighbouring pixels differ, so
    // a shifted, flipped or filtered picture is noticed.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.Row32(y)[x] = 0xFF000000u | static_cast<u32>(x * 4) | static_cast<u32>(y * 5) << 8 |
                                  static_cast<u32>((x ^ y) & 0xFF) << 16;
    // Several frames: every image of the swap chain is drawn and shown in turn.
    for (int frame = 0; frame < 4; ++frame) PresentPicture(picture);
    const std::vector<u32> shown = WindowPixels(kW, kH);
    ASSERT_EQ(shown.size(), size_t{kW} * kH);
    int wrong = 0;
    for (u32 y = 0; y < kH; ++y) {
        for (u32 x = 0; x < kW; ++x) {
            u32 want = 0; // the rest of the image is cleared to black
            if (x < 64 && y < 48) {
                const u32 c = picture.Row32(static_cast<int>(y))[x];
                // Swaps red and blue, since the picture keeps red in the low byte and the window's
                // pixels keep it in the high one. At x 3, y 2 the picture holds 0xFF010A0C and the
                // window must show 0x0C0A01.
                want = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
            }
            // The count goes up only on a mismatch, and just the first five are printed, so a
            // wholly wrong frame does not flood the log.
            if (shown[y * kW + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown[y * kW + x] << " != " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SwapChainTest, ResizeRebuildsAtTheNewSizeAndTheSameSizeKeepsTheSwapChain) {
    const VkSwapchainKHR before = chain()->GetSwapChain();
    // The size is unchanged, so only the scale is taken over and the swap chain handle must stay
    // the same.
    dev()->ResizeWindow(kW, kH, 2.0f);
    EXPECT_EQ(chain()->GetSwapChain(), before);
    EXPECT_EQ(dev()->GetWindowInfo().surface_scale, 2.0f);

    // The X window itself is resized first, and XSync waits until the server has done it. An X
    // surface reports the window's real size, so resizing the device earlier could still find the
    // old one.
    XResizeWindow(display_, window_, 200, 150);
    XSync(display_, False);
    dev()->ResizeWindow(200, 150, 1.0f);
    ASSERT_TRUE(dev()->HasSurface());
    EXPECT_EQ(chain()->GetWidth(), 200u);
    EXPECT_EQ(chain()->GetHeight(), 150u);
    EXPECT_EQ(dev()->GetWindowWidth(), 200);
    EXPECT_EQ(ShownAfterPresenting(0xFF0000FFu), 0xFF0000u);
}

TEST_F(SwapChainTest, VsyncChangesFollowTheOfferedModes) {
    const VkSwapchainKHR before = chain()->GetSwapChain();
    // Asking for the mode already in use succeeds without a rebuild.
    EXPECT_TRUE(chain()->ChangePresentMode(chain()->GetPresentMode()));
    EXPECT_EQ(chain()->GetSwapChain(), before);

    std::vector<VkPresentModeKHR> modes(8);
    // On input n is the room in the array, on return the number of modes written. With more than
    // eight modes the call gives VK_INCOMPLETE, which is positive and passes the check, while
    // Vulkan's errors are negative.
    u32 n = static_cast<u32>(modes.size());
    ASSERT_GE(vkGetPhysicalDeviceSurfacePresentModesKHR(dev()->GetPhysicalDevice(), chain()->GetSurface(), &n,
                                                        modes.data()), VK_SUCCESS);
    modes.resize(n);
    const auto offered = [&](VkPresentModeKHR m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    dev()->SetVSyncMode(0, true);
    ASSERT_TRUE(dev()->HasSurface());
    // What is expected depends on the driver: immediate first, then mailbox, then FIFO, which is
    // the order ChoosePresentMode is tested for with vsync off.
    const VkPresentModeKHR want = offered(VK_PRESENT_MODE_IMMEDIATE_KHR) ? VK_PRESENT_MODE_IMMEDIATE_KHR
                                  : offered(VK_PRESENT_MODE_MAILBOX_KHR) ? VK_PRESENT_MODE_MAILBOX_KHR
                                                                         : VK_PRESENT_MODE_FIFO_KHR;
    EXPECT_EQ(chain()->GetPresentMode(), want);
    EXPECT_TRUE(dev()->IsPresentThrottleAllowed());
    EXPECT_EQ(ShownAfterPresenting(0xFF00FF00u), 0x00FF00u);
}

TEST_F(SwapChainTest, ALostSurfaceIsRecreatedFromTheDevicesWindowAtTheNextPresent) {
    VKSwapChain* sc = chain();
    // A window of another system gives no surface and leaves the swap chain without one.
    RenderWindowInfo none;
    dev()->WaitForDeviceIdle(); // the caller's part: the semaphores go with the swap chain
    EXPECT_FALSE(sc->RecreateSurface(none));
    EXPECT_EQ(sc->GetSurface(), VK_NULL_HANDLE);
    EXPECT_EQ(sc->GetSwapChain(), VK_NULL_HANDLE);
    EXPECT_EQ(sc->AcquireImage(), VK_ERROR_SURFACE_LOST_KHR);
    // Drops the stored surface-lost result before the next present. That present has to build a
    // new surface from the window the device still knows, not from the empty one passed above.
    sc->ClearAcquireResult();
    EXPECT_EQ(ShownAfterPresenting(0xFFFF0000u), 0x0000FFu);
    EXPECT_NE(sc->GetSwapChain(), VK_NULL_HANDLE);
}

TEST_F(SwapChainTest, UpdateWindowWithoutAWindowLeavesNoSurfaceAndSkipsFrames) {
    Host::StoreRenderWindow(std::nullopt);
    // Having no window is not a failure: the call returns true, and frames are then skipped
    // whether or not the caller asked for a skip.
    EXPECT_TRUE(dev()->UpdateWindow());
    EXPECT_FALSE(dev()->HasSurface());
    EXPECT_EQ(dev()->BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
    EXPECT_EQ(dev()->BeginPresent(true), GSDevice::PresentResult::FrameSkipped);
    // And back onto the window.
    Host::StoreRenderWindow(WindowInfo(kW, kH));
    EXPECT_TRUE(dev()->UpdateWindow());
    ASSERT_TRUE(dev()->HasSurface());
    EXPECT_EQ(ShownAfterPresenting(0xFFFFFFFFu), 0xFFFFFFu);
}

// A submission in the middle of the present pass (a stream buffer ran full) keeps what the pass drew and
// lets it go on into the same image; the image's acquire is waited for once.
TEST_F(SwapChainTest, ASubmissionInsideThePresentPassKeepsTheImageAndGoesOn) {
    GSTextureCPU red(GSTexture::Texture, 4, 4, 1, GSTexture::Format::Color), blue(GSTexture::Texture, 4, 4, 1, GSTexture::Format::Color);
    red.Fill(0xFF0000FFu);
    blue.Fill(0xFFFF0000u);
    // Runs once without and once with waiting for the submission, as the pass must resume in both
    // cases.
    for (const bool wait : {false, true}) {
        ASSERT_EQ(dev()->BeginPresent(false), GSDevice::PresentResult::OK);
        const u32 submits = dev()->GetSubmitCount();
        const GSVector4 all(0.0f, 0.0f, 1.0f, 1.0f);
        // Red covers columns 0 to 159 before the submission, blue 160 to 319 after it. Were the
        // image cleared when the pass resumes, the red half would be lost.
        dev()->PresentRect(&red, all, nullptr, GSVector4(0.0f, 0.0f, kW / 2.0f, kH), 0, 0.0f, false);
        dev()->ExecuteCommandBufferForReason(wait, "a full stream buffer");
        EXPECT_EQ(dev()->GetSubmitCount(), submits + 1);
        ASSERT_TRUE(dev()->InPresent());
        dev()->PresentRect(&blue, all, nullptr, GSVector4(kW / 2.0f, 0.0f, kW, kH), 0, 0.0f, false);
        dev()->EndPresent();
        dev()->WaitForDeviceIdle();
        const std::vector<u32> p = WindowPixels(kW, kH);
        ASSERT_EQ(p.size(), size_t(kW) * kH);
        // Samples the middle row at columns 10 and 310, well away from the seam at 160.
        EXPECT_EQ(p[(kH / 2) * kW + 10], 0xFF0000u) << "wait " << wait;
        EXPECT_EQ(p[(kH / 2) * kW + kW - 10], 0x0000FFu) << "wait " << wait;
    }
}

// A present brings the overlay's textures up to date before the overlay would draw: a new record gets
// its texture with the record's pixels, a pending update rectangle goes up at the next present.
TEST_F(SwapChainTest, APresentUploadsTheOverlaysPendingTextures) {
    using namespace ImGuiManager;
    CreateTextureContext();
    TextureData& t = GetTextureContext()->Create(16, 8, 4);
    auto fill = [&](u32 seed) {
        // The multiplier is odd, so the 128 texels all get different values and one that lands in
        // the wrong place is noticed. The seed changes the whole picture between fills.
        for (int i = 0; i < t.width * t.height; ++i) {
            const u32 v = (static_cast<u32>(i) * 0x01030507u) ^ seed;
            std::memcpy(t.pixels.data() + static_cast<size_t>(i) * 4, &v, 4);
        }
    };
    auto shown_texels = [&] {
        auto* tex = static_cast<GSTextureVK*>(t.backend_data);
        std::vector<u8> out;
        std::unique_ptr<GSDownloadTextureVK> dl(GSDownloadTextureVK::Create(16, 8, GSTexture::Format::Color));
        // An empty result stands for a missing texture or a failed download, and fails the
        // comparison with the record's pixels.
        if (!tex || !dl) return out;
        const GSVector4i all{0, 0, 16, 8};
        dl->CopyFromTexture(all, tex, all, 0, true);
        dl->Flush();
        if (!dl->Map(all)) return out;
        // Copied row by row because the mapped pitch may be larger than the 64 bytes of a row.
        for (int y = 0; y < 8; ++y)
            out.insert(out.end(), dl->GetMapPointer() + static_cast<size_t>(y) * dl->GetMapPitch(),
                       dl->GetMapPointer() + static_cast<size_t>(y) * dl->GetMapPitch() + 16 * 4);
        return out;
    };
    fill(0x11);
    ShownAfterPresenting(0xFF000000u);
    EXPECT_EQ(t.status, TextureStatus::OK);
    EXPECT_EQ(shown_texels(), t.pixels);

    const std::vector<u8> before = t.pixels;
    // Changes all the pixels but asks for an update of a 5 by 4 rectangle only. Texels outside it
    // must keep their old values in the texture, so an upload of too much fails as surely as one
    // of too little.
    fill(0x2200);
    const TextureRect r{3, 2, 5, 4};
    TextureContext::RequestUpdate(t, r);
    ShownAfterPresenting(0xFF000000u);
    EXPECT_EQ(t.status, TextureStatus::OK);
    std::vector<u8> want = before;
    // Builds the expected picture from the old pixels with the rectangle's rows laid over them.
    // The first copied texel, x 3 and y 2, is number 35 and starts at byte 140.
    for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(&want[(static_cast<size_t>(y) * 16 + r.x) * 4], t.PixelsAt(r.x, y), static_cast<size_t>(r.w) * 4);
    EXPECT_EQ(shown_texels(), want);

    // The textures are released while the records that point to them still exist; TearDown then
    // expects no device memory to be left.
    dev()->ReleaseImGuiTextures();
    DestroyTextureContext();
}

TEST_F(SwapChainTest, ALostDeviceReportsLostEvenWhenSkipping) {
    dev()->ForceNextEndResult(VK_ERROR_DEVICE_LOST);
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
    ASSERT_TRUE(dev()->IsDeviceLost());
    // The lost device must be reported ahead of the skip, or a caller that keeps skipping frames
    // would not learn of it.
    EXPECT_EQ(dev()->BeginPresent(true), GSDevice::PresentResult::DeviceLost);
    EXPECT_EQ(dev()->BeginPresent(false), GSDevice::PresentResult::DeviceLost);
}

} // namespace
