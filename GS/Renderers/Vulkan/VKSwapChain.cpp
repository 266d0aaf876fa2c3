/*
 * Picks a present mode for a surface, builds a swap chain on it and hands out its images one at a
 * time. Creation, resizing, a mode change and a new surface all go through CreateSwapChain, which
 * expects the old images and semaphores to be gone already. Teardown runs from images and
 * semaphores to swap chain to surface; rebuilding on the same surface stops after the first step,
 * so the old chain can be handed to its successor. m_acquire_result records whether an image is
 * held: AcquireImage sets it, and releasing or destroying the images clears it.
 */
#include "GS/Renderers/Vulkan/VKSwapChain.h"

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKSwapChainChoice.h"

#include "common/Assertions.h"
#include "common/Console.h"

namespace {

// Dereferences the current instance unchecked, so a device must exist for as long as a swap chain
// does, its destructor included.
GSDeviceVK& device() { return *GSDeviceVK::GetInstance(); }

// Runs Vulkan's two-call enumeration: the first call asks for the count, the second fills the
// vector. An empty list is a success, so callers test for emptiness themselves.
template <typename T, typename F>
bool query_list(std::vector<T>& out, F&& call) {
    u32 count = 0;
    if (call(&count, nullptr) != VK_SUCCESS) return false;
    out.resize(count);
    // VK_INCOMPLETE is positive and passes: the list may have grown between the calls, and the
    // entries that fitted are still usable.
    if (count && call(&count, out.data()) < VK_SUCCESS) return false;
    // The second call rewrites count with the number actually written. If 3 were announced and 2
    // written, this drops the blank third entry.
    out.resize(count);
    return true;
}

} // namespace

void DestroyVulkanSurface(VkInstance instance, VkPhysicalDevice, VkSurfaceKHR surface) {
    if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
}

// Writes vsync_mode only on success. With 0 passed in and only FIFO offered, it returns FIFO,
// stores 1 and logs the warning.
std::optional<VkPresentModeKHR> SelectPresentMode(VkSurfaceKHR surface, u8* vsync_mode) {
    const VkPhysicalDevice gpu = device().GetPhysicalDevice();
    std::vector<VkPresentModeKHR> modes;
    const bool ok = query_list(modes, [&](u32* n, VkPresentModeKHR* m) {
        return vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, n, m);
    });
    // The query's own error code is not kept: a failed query is logged as a lost surface, an empty
    // list as a failed initialization.
    if (!ok || modes.empty()) {
        LogVulkanError("SelectPresentMode", ok ? VK_ERROR_INITIALIZATION_FAILED : VK_ERROR_SURFACE_LOST_KHR,
                       "vkGetPhysicalDeviceSurfacePresentModesKHR failed: ");
        return std::nullopt;
    }
    const VKPresentModeChoice c = ChoosePresentMode(static_cast<VKVSyncMode>(*vsync_mode), modes);
    if (c.warning) LogWarning("%s", c.warning);
    *vsync_mode = static_cast<u8>(c.vsync);
    return c.mode;
}

// Only stores its arguments. The Vulkan work that can fail happens in CreateSwapChain, whose
// result Create can report.
VKSwapChain::VKSwapChain(const RenderWindowInfo& window, VkSurfaceKHR surface, VkPresentModeKHR present_mode,
                         std::optional<bool> exclusive_fullscreen_control)
    : m_window_info(window), m_surface(surface), m_present_mode(present_mode),
      m_exclusive_fullscreen_control(exclusive_fullscreen_control) {}

// Vulkan requires a swap chain to be destroyed before its surface, so this order matters. Each
// step skips null handles, which lets it clean up after a creation that stopped halfway.
VKSwapChain::~VKSwapChain() {
    DestroySwapChainImages();
    DestroySwapChain();
    DestroySurface();
}

std::unique_ptr<VKSwapChain> VKSwapChain::Create(const RenderWindowInfo& window, VkSurfaceKHR surface,
                                                 VkPresentModeKHR present_mode,
                                                 std::optional<bool> exclusive_fullscreen_control) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<VKSwapChain> sc(new VKSwapChain(window, surface, present_mode, exclusive_fullscreen_control));
    if (!sc->CreateSwapChain()) return nullptr; // the destructor releases what was made, surface included
    return sc;
}

VkFormat VKSwapChain::GetImageFormat() const {
    return m_images.empty() ? VK_FORMAT_UNDEFINED : m_images[m_current_image]->GetVkFormat();
}

// Builds the chain, its textures and its semaphores from m_surface, m_present_mode and
// m_window_info. A chain still in m_swap_chain is replaced. On false, some of the new objects may
// remain in the members; the callers or the destructor release them.
bool VKSwapChain::CreateSwapChain() {
    GSDeviceVK& dev = device();
    const VkPhysicalDevice gpu = dev.GetPhysicalDevice();
    const VKDeviceCore& core = dev.GetCore();

    std::vector<VkSurfaceFormatKHR> formats;
    const bool formats_ok = query_list(formats, [&](u32* n, VkSurfaceFormatKHR* f) {
        return vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, m_surface, n, f);
    });
    if (!formats_ok || formats.empty()) {
        LogVulkanError("SelectSurfaceFormat", formats_ok ? VK_ERROR_FORMAT_NOT_SUPPORTED : VK_ERROR_SURFACE_LOST_KHR,
                       "vkGetPhysicalDeviceSurfaceFormatsKHR failed: ");
        return false;
    }
    const VkFormat format = SwapChainFormat(formats[0].format);

    VkSurfaceCapabilitiesKHR caps{};
    VkResult res = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, m_surface, &caps);
    if (res != VK_SUCCESS) {
        LogVulkanError("CreateSwapChain", res, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed: ");
        return false;
    }
    const u32 image_count = SwapChainImageCount(m_present_mode, caps);
    LogDev("Creating a swap chain with %u images in present mode %s", image_count, PresentModeName(m_present_mode));
    // The stored window size matters only when the surface leaves the extent open; otherwise the
    // surface's own extent wins.
    const VkExtent2D extent = SwapChainExtent(caps, m_window_info.surface_width, m_window_info.surface_height);
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Both usage bits must be present, hence the comparison with usage rather than a test for
    // nonzero.
    if ((caps.supportedUsageFlags & usage) != usage) {
        LogError("Vulkan: Swap chain does not support usage as color attachment");
        return false;
    }

    // Some drivers cannot hand over to a new swap chain under the maintenance extension: drop the old one first.
    VkSwapchainKHR old = m_swap_chain;
    // Cleared before the old chain is destroyed on either path below, so the member never keeps a
    // dead handle.
    m_swap_chain = VK_NULL_HANDLE;
    const VKOptionalExtensions& ext = core.optional_extensions;
    if (old && core.device_properties.vendorID == 0x1002 && ext.vk_swapchain_maintenance1) {
        vkDestroySwapchainKHR(core.device, old, nullptr);
        old = VK_NULL_HANDLE;
    }

    auto ci = MakeVkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    ci.surface = m_surface;
    ci.minImageCount = image_count;
    ci.imageFormat = format;
    ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    ci.imageUsage = usage;
    ci.preTransform = SwapChainTransform(caps);
    ci.compositeAlpha = SwapChainCompositeAlpha(caps);
    ci.presentMode = m_present_mode;
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = old;
    // Must stay in scope until vkCreateSwapchainKHR, because the create info only points at it.
    // The same goes for modes_info.
    const u32 families[] = {core.families.graphics, core.families.present};
    // Concurrent sharing needs distinct family indices. Graphics 0 with present 1 lists both; 0
    // and 0 is a single family and stays exclusive.
    if (families[0] != families[1]) {
        ci.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        ci.queueFamilyIndexCount = 2;
        ci.pQueueFamilyIndices = families;
    } else {
        ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    auto modes_info = MakeVkStruct<VkSwapchainPresentModesCreateInfoEXT>(
        VK_STRUCTURE_TYPE_SWAPCHAIN_PRESENT_MODES_CREATE_INFO_EXT);
    if (ext.vk_swapchain_maintenance1) {
        // The list holds just the mode in ci.presentMode, so a different mode requires a new
        // chain, which is what ChangePresentMode makes.
        modes_info.presentModeCount = 1;
        modes_info.pPresentModes = &m_present_mode;
        AddToPNextChain(&ci, &modes_info);
    }
    // Exclusive fullscreen belongs to another window system: the request is noted and creation goes on.
    if (m_exclusive_fullscreen_control.has_value() && !ext.vk_ext_full_screen_exclusive)
        LogError("Exclusive fullscreen control requested, but VK_EXT_full_screen_exclusive is not supported.");

    res = vkCreateSwapchainKHR(core.device, &ci, nullptr, &m_swap_chain);
    // Runs whether or not creation succeeded: passing a chain as oldSwapchain retires it even on
    // failure, so it could not be used again.
    if (old) vkDestroySwapchainKHR(core.device, old, nullptr);
    if (res != VK_SUCCESS) {
        m_swap_chain = VK_NULL_HANDLE;
        LogVulkanError("CreateSwapChain", res, "vkCreateSwapchainKHR failed: ");
        return false;
    }
    // Stores the size the chain really has, which may differ from the requested one after
    // clamping. The textures below are made with it.
    m_window_info.surface_width = std::max(extent.width, 1u);
    m_window_info.surface_height = std::max(extent.height, 1u);

    std::vector<VkImage> images;
    if (!query_list(images, [&](u32* n, VkImage* i) { return vkGetSwapchainImagesKHR(core.device, m_swap_chain, n, i); })) {
        LogVulkanError("CreateSwapChain", VK_ERROR_INITIALIZATION_FAILED, "vkGetSwapchainImagesKHR failed: ");
        return false;
    }
    // The new chain may have fewer images than the old one, so an index left from before could be
    // out of range.
    m_current_image = 0;
    // The textures use the same format as the chain. A failure here leaves the earlier ones in
    // m_images for the caller's cleanup.
    for (VkImage image : images) {
        std::unique_ptr<GSTextureVK> t(GSTextureVK::Adopt(image, GSTexture::RenderTarget, GSTexture::Format::Color,
                                                          static_cast<int>(m_window_info.surface_width),
                                                          static_cast<int>(m_window_info.surface_height), 1, format));
        if (!t) return false;
        m_images.push_back(std::move(t));
    }
    return CreateSemaphores();
}

// Fills the pairs in order and stops at the first failure. If the third pair fails, the first two
// stay valid for DestroySwapChainImages and the rest are null.
bool VKSwapChain::CreateSemaphores() {
    const VkDevice dev = device().GetDevice();
    m_current_semaphore = 0;
    const auto si = MakeVkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    for (SemaphorePair& p : m_semaphores) {
        VkResult res = vkCreateSemaphore(dev, &si, nullptr, &p.available);
        if (res == VK_SUCCESS) {
            res = vkCreateSemaphore(dev, &si, nullptr, &p.finished);
            if (res != VK_SUCCESS) {
                // The half-made pair is undone here because both handles are nulled below, after
                // which no cleanup could find this semaphore.
                vkDestroySemaphore(dev, p.available, nullptr);
                p.available = VK_NULL_HANDLE;
            }
        }
        if (res != VK_SUCCESS) {
            p.available = p.finished = VK_NULL_HANDLE;
            LogVulkanError("CreateSwapChain", res, "vkCreateSemaphore failed: ");
            return false;
        }
    }
    return true;
}

// Leaves m_swap_chain alone so that CreateSwapChain can pass it on as the old chain. Handles are
// nulled as they go, so a second call does nothing more.
void VKSwapChain::DestroySwapChainImages() {
    for (auto& t : m_images) t->ReleaseObjects(false);
    m_images.clear();
    const VkDevice dev = device().GetDevice();
    for (SemaphorePair& p : m_semaphores) {
        for (VkSemaphore* s : {&p.available, &p.finished}) {
            if (*s) vkDestroySemaphore(dev, *s, nullptr);
            *s = VK_NULL_HANDLE;
        }
    }
    // The acquired index and its semaphore no longer mean anything, so the next AcquireImage must
    // ask the new chain.
    m_acquire_result.reset();
}

void VKSwapChain::DestroySwapChain() {
    if (!m_swap_chain) return;
    vkDestroySwapchainKHR(device().GetDevice(), m_swap_chain, nullptr);
    m_swap_chain = VK_NULL_HANDLE;
    // The size goes back to 0 with the chain, so code that wants a particular size for the next
    // one must store it after this call.
    m_window_info.surface_width = 0;
    m_window_info.surface_height = 0;
}

void VKSwapChain::DestroySurface() {
    if (!m_surface) return;
    DestroyVulkanSurface(device().GetVulkanInstance(), device().GetPhysicalDevice(), m_surface);
    m_surface = VK_NULL_HANDLE;
}

// Failures are remembered as well: the same error comes back until the result is cleared or the
// images are destroyed. Having no chain at all is reported without being stored.
VkResult VKSwapChain::AcquireImage() {
    if (m_acquire_result.has_value()) return *m_acquire_result;
    if (!m_swap_chain) return VK_ERROR_SURFACE_LOST_KHR;
    // Advances before use, so the first acquire after a rebuild takes pair 1, and pair 3 is
    // followed by pair 0. Rendering and present then use the same pair through
    // m_current_semaphore.
    m_current_semaphore = (m_current_semaphore + 1) % kSemaphorePairs;
    const VkResult res = vkAcquireNextImageKHR(device().GetDevice(), m_swap_chain, UINT64_MAX,
                                               m_semaphores[m_current_semaphore].available, VK_NULL_HANDLE,
                                               &m_current_image);
    m_acquire_result = res;
    m_image_available_waited = false;
    return res;
}

const VkSemaphore* VKSwapChain::TakeImageAvailableWait() {
    // A suboptimal acquire still hands over an image and signals the semaphore. An empty result
    // equals neither value, so it counts as not held.
    const bool held = m_acquire_result == VK_SUCCESS || m_acquire_result == VK_SUBOPTIMAL_KHR;
    if (!held || m_image_available_waited) return nullptr;
    m_image_available_waited = true;
    return &m_semaphores[m_current_semaphore].available;
}

// Gives an unpresented image back to the chain. Without the maintenance extension there is no call
// for that, so only the stored result is dropped.
void VKSwapChain::ReleaseCurrentImage() {
    const VKDeviceCore& core = device().GetCore();
    const bool held = m_acquire_result == VK_SUCCESS || m_acquire_result == VK_SUBOPTIMAL_KHR;
    if (held && core.optional_extensions.vk_swapchain_maintenance1) {
        {
            // vkDeviceWaitIdle needs every queue of the device externally synchronized, hence the
            // lock. The wait ensures the GPU has finished with the image before it is released.
            std::lock_guard lock(core.queue_lock);
            vkDeviceWaitIdle(core.device);
        }
        auto ri = MakeVkStruct<VkReleaseSwapchainImagesInfoEXT>(VK_STRUCTURE_TYPE_RELEASE_SWAPCHAIN_IMAGES_INFO_EXT);
        ri.swapchain = m_swap_chain;
        ri.imageIndexCount = 1;
        ri.pImageIndices = &m_current_image;
        const auto release = core.optional_extensions.vk_khr_swapchain_maintenance1 ? vkReleaseSwapchainImagesKHR
                                                                                    : vkReleaseSwapchainImagesEXT;
        const VkResult res = release ? release(core.device, &ri) : VK_ERROR_EXTENSION_NOT_PRESENT;
        if (res != VK_SUCCESS) LogVulkanError("ReleaseCurrentImage", res, "vkReleaseSwapchainImages() failed: ");
    }
    m_acquire_result.reset();
}

// On failure only the surface survives, and AcquireImage reports it as lost until a later rebuild
// succeeds.
bool VKSwapChain::Resize(u32 new_width, u32 new_height, float new_scale) {
    // Must come first: it needs the acquire result that DestroySwapChainImages resets.
    ReleaseCurrentImage();
    DestroySwapChainImages();
    // One zero is enough to keep the old size: 0 x 600 changes neither dimension. The scale is
    // stored regardless.
    if (new_width != 0 && new_height != 0) {
        m_window_info.surface_width = new_width;
        m_window_info.surface_height = new_height;
    }
    m_window_info.surface_scale = new_scale;
    if (CreateSwapChain()) return true;
    DestroySwapChainImages();
    DestroySwapChain();
    return false;
}

bool VKSwapChain::ChangePresentMode(VkPresentModeKHR present_mode) {
    if (present_mode == m_present_mode) return true;
    // Set before the rebuild because CreateSwapChain reads it for the image count as well as for
    // the mode.
    m_present_mode = present_mode;
    LogInfo("Recreating swap chain to change present mode.");
    ReleaseCurrentImage();
    DestroySwapChainImages();
    if (CreateSwapChain()) return true;
    DestroySwapChainImages();
    DestroySwapChain();
    return false;
}

bool VKSwapChain::RecreateSurface(const RenderWindowInfo& window) {
    GSDeviceVK& dev = device();
    DestroySwapChainImages();
    DestroySwapChain();
    DestroySurface();
    // Copied after DestroySwapChain, which would otherwise zero the new size.
    m_window_info = window;
    m_surface = CreateVulkanSurface(dev.GetVulkanInstance(), dev.GetPhysicalDevice(), m_window_info);
    if (!m_surface) return false;
    VkBool32 supported = VK_FALSE;
    // Support for presenting belongs to a queue family and surface together, so a new surface has
    // to be checked again. If the check fails, the surface stays in m_surface and the destructor
    // frees it.
    const VkResult res = vkGetPhysicalDeviceSurfaceSupportKHR(dev.GetPhysicalDevice(),
                                                              dev.GetCore().families.present, m_surface, &supported);
    if (res != VK_SUCCESS) {
        LogVulkanError("RecreateSurface", res, "vkGetPhysicalDeviceSurfaceSupportKHR failed: ");
        return false;
    }
    if (!supported) {
        ReportAssertionFailure("GS/Renderers/Vulkan/VKSwapChain", __LINE__, "RecreateSurface",
                               "Recreated surface does not support presenting.");
        return false;
    }
    if (CreateSwapChain()) return true;
    DestroySwapChainImages();
    DestroySwapChain();
    return false;
}
