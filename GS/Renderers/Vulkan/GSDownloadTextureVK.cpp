/*
 * Brings texture pixels back to the CPU through a persistently mapped buffer. CopyFromTexture
 * records the GPU copy and notes the fence counter of its command buffer, Flush makes sure that
 * command buffer has finished, and Map makes the bytes visible to the CPU. The calls must come in
 * that order, since Map itself does not wait. The row pitch set by the latest copy is shared by
 * the later steps.
 */
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"

GSDownloadTextureVK::GSDownloadTextureVK(u32 width, u32 height, GSTexture::Format format, VkBuffer buffer,
                                         VKAllocation allocation, u32 size)
    : GSDownloadTexture(width, height, format), m_allocation(allocation), m_buffer(buffer), m_buffer_size(size) {
    m_map_pointer = static_cast<const u8*>(allocation->mapped);
}

GSDownloadTextureVK::~GSDownloadTextureVK() {
    // The GPU may still be writing to the buffer, so the device destroys it later.
    if (m_buffer) GSDeviceVK::GetInstance()->DeferBufferDestruction(m_buffer, m_allocation);
}

GSDownloadTextureVK* GSDownloadTextureVK::Create(u32 width, u32 height, GSTexture::Format format) {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    const u32 size = GetBufferSize(width, height, format,
                                   static_cast<u32>(dev->GetLimits().optimalBufferCopyRowPitchAlignment));
    VKAllocationCreateInfo aci;
    aci.usage = VKMemoryUsage::GpuToCpu;
    aci.mapped = true;
    // Cached memory makes CPU reads fast, at the price of the invalidation in Map.
    aci.preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    VKAllocation allocation = nullptr;
    const VkResult res = dev->GetAllocator().CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, aci, &buffer, &allocation);
    if (res != VK_SUCCESS) {
        LogVulkanError("Create", res, "vmaCreateBuffer() failed: ");
        return nullptr;
    }
    return new GSDownloadTextureVK(width, height, format, buffer, allocation, size);
}

// The last row counts without its padding: 3 rows of 100 bytes at a pitch of 256 give 2 * 256 +
// 100 = 612. m_current_pitch has to be set before the call.
void GSDownloadTextureVK::CopyRange(const GSVector4i& rc, u32* offset, u32* size) const {
    u32 copy_offset, row_bytes, rows;
    GetTransferSize(rc, &copy_offset, &row_bytes, &rows);
    *offset = copy_offset;
    *size = rows ? (rows - 1) * m_current_pitch + row_bytes : 0;
}

void GSDownloadTextureVK::CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src,
                                          u32 src_level, bool use_transfer_pitch) {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    GSTextureVK* tex = static_cast<GSTextureVK*>(stex);
    const u32 align = static_cast<u32>(dev->GetLimits().optimalBufferCopyRowPitchAlignment);
    m_current_pitch = GetTransferPitch(use_transfer_pitch ? static_cast<u32>(drc.width()) : m_width, align);
    u32 offset, size;
    CopyRange(drc, &offset, &size);

    dev->AddPerfCount(GSPerfCounters::Readbacks);
    dev->EndRenderPass();
    const VkCommandBuffer cmd = dev->GetCurrentCommandBuffer();
    // A pending clear is not in the image yet. CommitClear also changes the layout, so the old
    // layout is read after it.
    if (tex->GetState() == GSTexture::State::Cleared) tex->CommitClear(cmd);
    const GSTextureVK::Layout old = tex->GetLayout();
    // Just the copied level is moved and later moved back, so m_layout stays true. An image cannot
    // be returned to Undefined, so in that case it moves as a whole and stays in TransferSource.
    const bool temporary = old != GSTextureVK::Layout::Undefined && old != GSTextureVK::Layout::TransferSource;
    if (old == GSTextureVK::Layout::Undefined)
        tex->TransitionLayoutInCommandBuffer(cmd, GSTextureVK::Layout::TransferSource);
    else if (temporary)
        tex->TransitionSubresources(cmd, src_level, 1, old, GSTextureVK::Layout::TransferSource);

    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    copy.bufferRowLength = GSTexture::GetRowLengthForPitchOfFormat(m_format, m_current_pitch);
    copy.imageSubresource = {static_cast<VkImageAspectFlags>(tex->IsDepthStencil() ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                                   : VK_IMAGE_ASPECT_COLOR_BIT),
                             src_level, 0, 1};
    copy.imageOffset = {src.left, src.top, 0};
    copy.imageExtent = {static_cast<u32>(src.width()), static_cast<u32>(src.height()), 1};
    vkCmdCopyImageToBuffer(cmd, tex->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_buffer, 1, &copy);

    // Waiting for the fence does not by itself make transfer writes visible to the host; this
    // barrier does.
    auto b = MakeVkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.buffer = m_buffer;
    b.offset = offset;
    b.size = size;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &b, 0,
                         nullptr);
    if (temporary) tex->TransitionSubresources(cmd, src_level, 1, GSTextureVK::Layout::TransferSource, old);

    m_copy_fence_counter = dev->GetCurrentFenceCounter();
    m_needs_cache_invalidate = true;
    m_needs_flush = true;
}

bool GSDownloadTextureVK::Map(const GSVector4i& read_rc) {
    if (m_needs_cache_invalidate) {
        u32 offset, size;
        CopyRange(read_rc, &offset, &size);
        GSDeviceVK::GetInstance()->GetAllocator().Invalidate(m_allocation, offset, size);
        m_needs_cache_invalidate = false;
    }
    return true;
}

void GSDownloadTextureVK::Flush() {
    if (!m_needs_flush) return;
    m_needs_flush = false;
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    if (dev->GetCompletedFenceCounter() >= m_copy_fence_counter) return;
    // A copy in the command buffer still being recorded must be submitted, or its fence would
    // never signal. An older copy is already submitted and is just waited for.
    if (m_copy_fence_counter == dev->GetCurrentFenceCounter()) {
        dev->ExecuteCommandBufferForReadback();
    } else {
        dev->WaitForFenceCounter(m_copy_fence_counter);
    }
}
