#pragma once
// A read-back buffer: host-cached, persistently mapped memory that a texture's rectangle is copied into on
// the GPU and then read on the CPU after Flush and Map.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"

#include "common/Types.h"

class GSDownloadTextureVK final : public GSDownloadTexture {
public:
    ~GSDownloadTextureVK() override;

    static GSDownloadTextureVK* Create(u32 width, u32 height, GSTexture::Format format);

    void CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                         bool use_transfer_pitch = true) override;
    bool Map(const GSVector4i& read_rc) override;
    void Unmap() override {}
    void Flush() override;

    u64 GetCopyFenceCounter() const { return m_copy_fence_counter; }
    bool NeedsCacheInvalidate() const { return m_needs_cache_invalidate; }

private:
    GSDownloadTextureVK(u32 width, u32 height, GSTexture::Format format, VkBuffer buffer, VKAllocation allocation,
                        u32 size);
    // Bytes from the first to the last byte that a copy of the rectangle writes.
    void CopyRange(const GSVector4i& rc, u32* offset, u32* size) const;

    VKAllocation m_allocation = nullptr;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    u64 m_copy_fence_counter = 0;
    u32 m_buffer_size = 0;
    bool m_needs_cache_invalidate = false;
};
