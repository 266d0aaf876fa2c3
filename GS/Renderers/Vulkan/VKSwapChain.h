#pragma once
// The window's surface, the swap chain made on it with one texture per image, and the four semaphore pairs
// that order acquire, rendering and present. Rebuilt on resize, on a present-mode change and when the
// surface is lost. Used on the GS thread of the live Vulkan device.

#include "GS/Renderers/Vulkan/VKLoader.h"

#include "common/RenderWindow.h"
#include "common/Types.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class GSTextureVK;

// A surface for a window of this platform's type; null for any other window (nothing reported) or on failure.
VkSurfaceKHR CreateVulkanSurface(VkInstance instance, VkPhysicalDevice gpu, const RenderWindowInfo& window);
void DestroyVulkanSurface(VkInstance instance, VkPhysicalDevice gpu, VkSurfaceKHR surface);

// The live device's present mode for a vsync mode (0 off, 1 FIFO, 2 mailbox) on the surface; the mode may
// fall back to another, which is written back. Empty when the surface's modes cannot be read.
std::optional<VkPresentModeKHR> SelectPresentMode(VkSurfaceKHR surface, u8* vsync_mode);

class VKSwapChain {
public:
    static constexpr u32 kSemaphorePairs = 4;

    ~VKSwapChain();
    VKSwapChain(const VKSwapChain&) = delete;
    VKSwapChain& operator=(const VKSwapChain&) = delete;

    // Takes the surface: on failure it is destroyed with the rest.
    static std::unique_ptr<VKSwapChain> Create(const RenderWindowInfo& window, VkSurfaceKHR surface,
                                               VkPresentModeKHR present_mode,
                                               std::optional<bool> exclusive_fullscreen_control);

    const RenderWindowInfo& GetWindowInfo() const { return m_window_info; }
    u32 GetWidth() const { return m_window_info.surface_width; }
    u32 GetHeight() const { return m_window_info.surface_height; }
    VkSurfaceKHR GetSurface() const { return m_surface; }
    VkSwapchainKHR GetSwapChain() const { return m_swap_chain; }
    const VkSwapchainKHR* GetSwapChainPtr() const { return &m_swap_chain; }
    VkPresentModeKHR GetPresentMode() const { return m_present_mode; }
    u32 GetImageCount() const { return static_cast<u32>(m_images.size()); }
    u32 GetCurrentImageIndex() const { return m_current_image; }
    const u32* GetCurrentImageIndexPtr() const { return &m_current_image; }
    GSTextureVK* GetCurrentTexture() const { return m_images[m_current_image].get(); }
    u32 GetCurrentSemaphoreIndex() const { return m_current_semaphore; }
    VkSemaphore GetImageAvailableSemaphore() const { return m_semaphores[m_current_semaphore].available; }
    const VkSemaphore* GetImageAvailableSemaphorePtr() const { return &m_semaphores[m_current_semaphore].available; }
    VkSemaphore GetRenderingFinishedSemaphore() const { return m_semaphores[m_current_semaphore].finished; }
    const VkSemaphore* GetRenderingFinishedSemaphorePtr() const {
        return &m_semaphores[m_current_semaphore].finished;
    }
    // The current image's format; UNDEFINED without images.
    VkFormat GetImageFormat() const;
    const std::optional<VkResult>& GetAcquireResult() const { return m_acquire_result; }
    // The acquired image's semaphore for the first submission that touches the image, null after that:
    // a semaphore is waited on once per signal.
    const VkSemaphore* TakeImageAvailableWait();

    // The next image; while one is held, the result of acquiring it.
    VkResult AcquireImage();
    void ClearAcquireResult() { m_acquire_result.reset(); }
    void ReleaseCurrentImage();

    // 0 x 0 keeps the window's size.
    bool Resize(u32 new_width, u32 new_height, float new_scale);
    bool ChangePresentMode(VkPresentModeKHR present_mode);
    bool RecreateSurface(const RenderWindowInfo& window);

private:
    struct SemaphorePair {
        VkSemaphore available = VK_NULL_HANDLE; // signalled by the acquire
        VkSemaphore finished = VK_NULL_HANDLE;  // signalled by the submit, waited on by the present
    };

    VKSwapChain(const RenderWindowInfo& window, VkSurfaceKHR surface, VkPresentModeKHR present_mode,
                std::optional<bool> exclusive_fullscreen_control);

    bool CreateSwapChain();
    bool CreateSemaphores();
    void DestroySwapChainImages();
    void DestroySwapChain();
    void DestroySurface();

    RenderWindowInfo m_window_info;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
    VkSwapchainKHR m_swap_chain = VK_NULL_HANDLE;
    std::vector<std::unique_ptr<GSTextureVK>> m_images;
    std::array<SemaphorePair, kSemaphorePairs> m_semaphores{};
    u32 m_current_image = 0;
    u32 m_current_semaphore = 0;
    VkPresentModeKHR m_present_mode;
    std::optional<VkResult> m_acquire_result;
    bool m_image_available_waited = false;
    std::optional<bool> m_exclusive_fullscreen_control;
};
