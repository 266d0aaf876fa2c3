/*
 * Pure functions that turn what a surface reports into swap chain settings. They call no Vulkan
 * functions and keep no state, so each result depends on the arguments alone.
 */
#include "GS/Renderers/Vulkan/VKSwapChainChoice.h"

#include <algorithm>

// Formats outside these cases pass through unchanged, including ones that are already linear.
VkFormat SwapChainFormat(VkFormat f) {
    switch (f) {
        case VK_FORMAT_UNDEFINED:
        case VK_FORMAT_R8G8B8A8_SRGB: return VK_FORMAT_R8G8B8A8_UNORM;
        case VK_FORMAT_R8_SRGB: return VK_FORMAT_R8_UNORM;
        case VK_FORMAT_R8G8_SRGB: return VK_FORMAT_R8G8_UNORM;
        case VK_FORMAT_R8G8B8_SRGB: return VK_FORMAT_R8G8B8_UNORM;
        case VK_FORMAT_B8G8R8_SRGB: return VK_FORMAT_B8G8R8_UNORM;
        case VK_FORMAT_B8G8R8A8_SRGB: return VK_FORMAT_B8G8R8A8_UNORM;
        default: return f;
    }
}

// FIFO is returned without looking it up, since Vulkan requires every presentable surface to
// support it. The returned vsync value describes the mode really chosen, so the caller's setting
// can follow a fallback.
VKPresentModeChoice ChoosePresentMode(VKVSyncMode requested, const std::vector<VkPresentModeKHR>& offered) {
    const auto has = [&](VkPresentModeKHR m) { return std::find(offered.begin(), offered.end(), m) != offered.end(); };
    switch (requested) {
        case VKVSyncMode::Off:
            if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return {VK_PRESENT_MODE_IMMEDIATE_KHR, VKVSyncMode::Off, nullptr};
            if (has(VK_PRESENT_MODE_MAILBOX_KHR))
                return {VK_PRESENT_MODE_MAILBOX_KHR, VKVSyncMode::Mailbox,
                        "Immediate not supported for vsync-disabled, using mailbox."};
            return {VK_PRESENT_MODE_FIFO_KHR, VKVSyncMode::FIFO,
                    "Mailbox not supported for vsync-disabled, using FIFO."};
        case VKVSyncMode::FIFO: return {VK_PRESENT_MODE_FIFO_KHR, VKVSyncMode::FIFO, nullptr};
        // Takes Mailbox and any value outside the enum, which a cast from u8 can produce. Such a
        // value is kept if mailbox is offered and becomes FIFO if not.
        default:
            if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return {VK_PRESENT_MODE_MAILBOX_KHR, requested, nullptr};
            return {VK_PRESENT_MODE_FIFO_KHR, VKVSyncMode::FIFO, "Mailbox not supported for vsync-mailbox, using FIFO."};
    }
}

// Mailbox with a minimum of 2 and no maximum gives 3; with a maximum of 2 it gives 2. FIFO with a
// minimum of 4 gives 4.
u32 SwapChainImageCount(VkPresentModeKHR mode, const VkSurfaceCapabilitiesKHR& caps) {
    const u32 wanted = mode == VK_PRESENT_MODE_MAILBOX_KHR ? 3 : 2;
    u32 count = std::max(caps.minImageCount, wanted);
    // Comparing with wanted is enough: a surface's minimum never exceeds its maximum, so only
    // wanted can push count over it.
    if (caps.maxImageCount != 0 && caps.maxImageCount < wanted) count = caps.maxImageCount;
    return count;
}

VkExtent2D SwapChainExtent(const VkSurfaceCapabilitiesKHR& caps, u32 window_width, u32 window_height) {
    VkExtent2D e = caps.currentExtent;
    // This width is Vulkan's marker for a surface that takes its size from the swap chain. Height
    // carries the same marker, so testing one suffices.
    if (e.width == 0xFFFFFFFFu) e = {window_width, window_height};
    // A window 5000 wide on a surface limited to 4096 gets 4096; a width of 0 rises to the
    // minimum.
    const auto fit = [](u32 v, u32 lo, u32 hi) { return v > hi ? hi : std::max(v, lo); };
    return {fit(e.width, caps.minImageExtent.width, caps.maxImageExtent.width),
            fit(e.height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

// Inherit is used only when opaque is not offered and inherit is.
VkCompositeAlphaFlagBitsKHR SwapChainCompositeAlpha(const VkSurfaceCapabilitiesKHR& caps) {
    if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) &&
        (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR))
        return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// Identity is preferred; otherwise the surface's current transform is kept.
VkSurfaceTransformFlagBitsKHR SwapChainTransform(const VkSurfaceCapabilitiesKHR& caps) {
    return (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                                                                              : caps.currentTransform;
}

// Returns string literals, so the result needs no freeing and is never null.
const char* PresentModeName(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return "VK_PRESENT_MODE_IMMEDIATE_KHR";
        case VK_PRESENT_MODE_MAILBOX_KHR: return "VK_PRESENT_MODE_MAILBOX_KHR";
        case VK_PRESENT_MODE_FIFO_KHR: return "VK_PRESENT_MODE_FIFO_KHR";
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "VK_PRESENT_MODE_FIFO_RELAXED_KHR";
        case VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR: return "VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR";
        case VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR: return "VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR";
        default: return "UNKNOWN_VK_PRESENT_MODE";
    }
}
