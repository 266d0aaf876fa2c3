#pragma once
// One process-wide table of Vulkan functions: the loader is opened at run time, never linked.

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#ifdef _WIN32
#include <vulkan/vulkan_win32.h>
#endif

#include "common/Error.h"

// Older headers know the swap-chain image release only by its extension's first name; the call is the same.
#ifndef VK_KHR_swapchain_maintenance1
typedef PFN_vkReleaseSwapchainImagesEXT PFN_vkReleaseSwapchainImagesKHR;
#endif

// Hidden: a data symbol exported under a Vulkan function's name would stand in for the loader's own function.
#if defined(__GNUC__)
#define VULKAN_TABLE_ENTRY(name) extern __attribute__((visibility("hidden"))) PFN_##name name;
#else
#define VULKAN_TABLE_ENTRY(name) extern PFN_##name name;
#endif
#define VULKAN_MODULE_ENTRY_POINT(name, required) VULKAN_TABLE_ENTRY(name)
#define VULKAN_INSTANCE_ENTRY_POINT(name, required) VULKAN_TABLE_ENTRY(name)
#define VULKAN_DEVICE_ENTRY_POINT(name, required) VULKAN_TABLE_ENTRY(name)
#include "GS/Renderers/Vulkan/VKEntryPoints.inl"
#undef VULKAN_MODULE_ENTRY_POINT
#undef VULKAN_INSTANCE_ENTRY_POINT
#undef VULKAN_DEVICE_ENTRY_POINT
#undef VULKAN_TABLE_ENTRY

namespace Vulkan {

// File name of the system's Vulkan loader on this platform.
extern const char* const kLoaderFileName;

bool LoadVulkanLibrary(Error* error);
bool LoadVulkanInstanceFunctions(VkInstance instance);
bool LoadVulkanDeviceFunctions(VkDevice device);
void UnloadVulkanLibrary();
bool IsVulkanLibraryLoaded();
void ResetVulkanLibraryFunctionPointers();

} // namespace Vulkan
