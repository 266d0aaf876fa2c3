#pragma once
// What a swap chain is made with, chosen from what the surface offers: format, present mode, image count,
// extent and composition. Kept apart from the swap chain so each rule can be checked on its own.

#include "GS/Renderers/Vulkan/VKLoader.h"

#include "common/Types.h"

#include <vector>

// The device's vertical-sync setting.
enum class VKVSyncMode : u8 { Off = 0, FIFO = 1, Mailbox = 2 };

// The first reported format with sRGB replaced by its linear twin; UNDEFINED becomes RGBA8.
VkFormat SwapChainFormat(VkFormat first_reported);

struct VKPresentModeChoice {
    VkPresentModeKHR mode;
    VKVSyncMode vsync;       // the setting afterwards
    const char* warning;     // logged when the request could not be met; null otherwise
};
VKPresentModeChoice ChoosePresentMode(VKVSyncMode requested, const std::vector<VkPresentModeKHR>& offered);

// Three images for mailbox, two otherwise, within the surface's limits (a maximum of 0 means none).
u32 SwapChainImageCount(VkPresentModeKHR mode, const VkSurfaceCapabilitiesKHR& caps);

// The surface's extent, or the window's size when the surface leaves it to the swap chain; clamped.
VkExtent2D SwapChainExtent(const VkSurfaceCapabilitiesKHR& caps, u32 window_width, u32 window_height);

VkCompositeAlphaFlagBitsKHR SwapChainCompositeAlpha(const VkSurfaceCapabilitiesKHR& caps);
VkSurfaceTransformFlagBitsKHR SwapChainTransform(const VkSurfaceCapabilitiesKHR& caps);

const char* PresentModeName(VkPresentModeKHR mode);
