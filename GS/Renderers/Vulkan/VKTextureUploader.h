#pragma once
// Plain textures of the Vulkan device made and filled on one thread other than the GS thread: the thread
// records the copies into a command buffer of its own pool, submits it into the graphics queue (under the
// queue lock) and waits for its fence, so that a texture it returns is ready for any later draw. A spare
// from the pool is taken only once every submission that used it has completed.

#include "GS/Renderers/Common/GSTextureUploader.h"
#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"
#include "GS/Renderers/Vulkan/VKLoader.h"

#include <atomic>
#include <memory>

class GSDeviceVK;

class VKTextureUploader final : public GSTextureUploader {
public:
    // On the GS thread; null (logged) when the pool, the command buffer or the fence cannot be made.
    static std::unique_ptr<VKTextureUploader> Create(GSDeviceVK& dev);
    ~VKTextureUploader() override;
    VKTextureUploader(const VKTextureUploader&) = delete;
    VKTextureUploader& operator=(const VKTextureUploader&) = delete;

    GSTexture* Upload(GSTexture::Format format, std::span<const Level> levels) override;
    void Discard(GSTexture* texture) override;

    // Submissions made, for tests that check the fills went through this path.
    u64 SubmitCount() const { return m_submits.load(std::memory_order_relaxed); }

protected:
    bool ReleaseForRefill(GSTexture* texture) override;

private:
    explicit VKTextureUploader(GSDeviceVK& dev) : m_dev(dev) {}
    // A mapped staging buffer of at least size bytes, kept from one upload to the next.
    bool ReserveStaging(VkDeviceSize size);
    bool SubmitAndWait();

    GSDeviceVK& m_dev;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    VkCommandBuffer m_cmd = VK_NULL_HANDLE;
    VkFence m_fence = VK_NULL_HANDLE;
    VkBuffer m_staging = VK_NULL_HANDLE;
    VKAllocation m_staging_allocation = nullptr;
    VkDeviceSize m_staging_size = 0;
    std::atomic<u64> m_submits{0};
};
