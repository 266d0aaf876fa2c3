/*
 * Checks the functions that settle a swap chain's format, present mode, image count, extent,
 * composite alpha and transform. Inputs are hand-made Vulkan values and tables of expected
 * results, so no instance, device or surface is created and the cases need no GPU. A new rule for
 * a choice is covered by adding a row to the matching table.
 */
#include "GS/Renderers/Vulkan/VKSwapChainChoice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fields not named here stay zero from the braces. A max_images of 0 is Vulkan's way of saying
// there is no upper limit.
VkSurfaceCapabilitiesKHR caps(u32 min_images, u32 max_images, VkExtent2D current, VkExtent2D lo, VkExtent2D hi) {
    VkSurfaceCapabilitiesKHR c{};
    c.minImageCount = min_images;
    c.maxImageCount = max_images;
    c.currentExtent = current;
    c.minImageExtent = lo;
    c.maxImageExtent = hi;
    return c;
}

TEST(SwapChainChoice, FirstFormatIsUsedWithSrgbMadeLinear) {
    struct Case { VkFormat in, out; } cases[] = {
        {VK_FORMAT_UNDEFINED, VK_FORMAT_R8G8B8A8_UNORM},       {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM},
        {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM},   {VK_FORMAT_B8G8R8_SRGB, VK_FORMAT_B8G8R8_UNORM},
        {VK_FORMAT_R8_SRGB, VK_FORMAT_R8_UNORM},               {VK_FORMAT_R8G8_SRGB, VK_FORMAT_R8G8_UNORM},
        {VK_FORMAT_R8G8B8_SRGB, VK_FORMAT_R8G8B8_UNORM},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    };
    for (const Case& c : cases) EXPECT_EQ(SwapChainFormat(c.in), c.out) << c.in;
}

TEST(SwapChainChoice, PresentModeFallsBackWithItsWarning) {
    const VkPresentModeKHR imm = VK_PRESENT_MODE_IMMEDIATE_KHR, mb = VK_PRESENT_MODE_MAILBOX_KHR,
                           fifo = VK_PRESENT_MODE_FIFO_KHR;
    // A fallback changes both results: Off with only FIFO and mailbox offered gives the mailbox
    // mode and turns the vsync setting into Mailbox. The order of the offered list does not
    // decide, as the FIFO row lists it last. The value 7 is no named setting: it takes mailbox and
    // comes back unchanged, without a warning.
    struct Case {
        VKVSyncMode asked;
        std::vector<VkPresentModeKHR> offered;
        VkPresentModeKHR mode;
        VKVSyncMode after;
        const char* warning;
    } cases[] = {
        {VKVSyncMode::Off, {fifo, imm}, imm, VKVSyncMode::Off, nullptr},
        {VKVSyncMode::Off, {fifo, mb}, mb, VKVSyncMode::Mailbox, "Immediate not supported for vsync-disabled, using mailbox."},
        {VKVSyncMode::Off, {fifo}, fifo, VKVSyncMode::FIFO, "Mailbox not supported for vsync-disabled, using FIFO."},
        {VKVSyncMode::FIFO, {imm, mb, fifo}, fifo, VKVSyncMode::FIFO, nullptr},
        {VKVSyncMode::Mailbox, {fifo, mb}, mb, VKVSyncMode::Mailbox, nullptr},
        {VKVSyncMode::Mailbox, {fifo, imm}, fifo, VKVSyncMode::FIFO, "Mailbox not supported for vsync-mailbox, using FIFO."},
        {static_cast<VKVSyncMode>(7), {mb}, mb, static_cast<VKVSyncMode>(7), nullptr},
    };
    for (const Case& c : cases) {
        const VKPresentModeChoice got = ChoosePresentMode(c.asked, c.offered);
        EXPECT_EQ(got.mode, c.mode);
        EXPECT_EQ(got.vsync, c.after);
        // Two null pointers compare equal here, so a nullptr row demands that no warning is given.
        EXPECT_STREQ(got.warning, c.warning);
    }
}

TEST(SwapChainChoice, ImageCountExtentAndComposition) {
    const VkExtent2D any{0xFFFFFFFFu, 0xFFFFFFFFu}, lo{1, 1}, hi{4096, 4096};
    // Mailbox gets three images where the limits allow it, but a maximum of 2 cuts that to 2. A
    // maximum of 0 must not be used as a cap, or the row with a minimum of 4 would end at 0.
    struct Count { VkPresentModeKHR mode; u32 min, max, want; } counts[] = {
        {VK_PRESENT_MODE_MAILBOX_KHR, 2, 8, 3}, {VK_PRESENT_MODE_FIFO_KHR, 2, 8, 2},
        {VK_PRESENT_MODE_FIFO_KHR, 4, 0, 4},    {VK_PRESENT_MODE_MAILBOX_KHR, 1, 2, 2},
        {VK_PRESENT_MODE_IMMEDIATE_KHR, 1, 0, 2},
    };
    for (const Count& c : counts) EXPECT_EQ(SwapChainImageCount(c.mode, caps(c.min, c.max, any, lo, hi)), c.want);

    // A definite current extent wins over the window's size. Otherwise each side is clamped on its
    // own: 1920x100 within 800x600 to 1280x720 gives 1280x600.
    struct Extent { VkExtent2D current, lo, hi; u32 ww, wh; VkExtent2D want; } extents[] = {
        {{640, 480}, lo, hi, 1920, 1080, {640, 480}},
        {any, lo, hi, 1920, 1080, {1920, 1080}},
        {any, {800, 600}, {1280, 720}, 1920, 100, {1280, 600}},
        {any, {0, 0}, hi, 0, 0, {0, 0}},
    };
    for (const Extent& e : extents) {
        const VkExtent2D got = SwapChainExtent(caps(2, 0, e.current, e.lo, e.hi), e.ww, e.wh);
        EXPECT_EQ(got.width, e.want.width);
        EXPECT_EQ(got.height, e.want.height);
    }

    VkSurfaceCapabilitiesKHR c{};
    c.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    EXPECT_EQ(SwapChainCompositeAlpha(c), VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    // With both bits offered, opaque is preferred to inherit.
    c.supportedCompositeAlpha |= VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    EXPECT_EQ(SwapChainCompositeAlpha(c), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    c.supportedTransforms = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    c.currentTransform = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    EXPECT_EQ(SwapChainTransform(c), VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR);
    EXPECT_STREQ(PresentModeName(VK_PRESENT_MODE_FIFO_RELAXED_KHR), "VK_PRESENT_MODE_FIFO_RELAXED_KHR");
    EXPECT_STREQ(PresentModeName(static_cast<VkPresentModeKHR>(99)), "UNKNOWN_VK_PRESENT_MODE");
}

} // namespace
