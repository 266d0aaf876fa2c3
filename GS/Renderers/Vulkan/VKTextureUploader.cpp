/*
 * Fills new or spare textures through a staging buffer and a one-shot command buffer, and hands
 * them back only when the GPU has finished the copies. Upload lays the mip levels out in staging
 * memory, copies the rows in, records one copy per level and then blocks in SubmitAndWait. The
 * pool, command buffer, fence and staging buffer are each reused by the next upload, which works
 * because no upload starts before the previous wait has ended; one uploader must therefore not run
 * two uploads at once. The graphics queue is the one object here that is shared with other
 * submitters, so its lock is taken around the submit.
 */
#include "GS/Renderers/Vulkan/VKTextureUploader.h"

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include <algorithm>
#include <vector>

namespace {

// Rounds up by division, so the alignment need not be a power of two, but it must not be zero.
// With an alignment of 16, 60 becomes 64 and 64 stays 64.
VkDeviceSize align_up(VkDeviceSize v, VkDeviceSize a) {
    return (v + a - 1) / a * a;
}

// Where each level's rows go in the staging buffer, and how the copy reads them.
struct LevelCopy {
    VkDeviceSize offset = 0;
    // Bytes from one row to the next in staging memory; at least the source pitch, and larger when
    // the device prefers a coarser alignment.
    u32 upload_pitch = 0;
    // Rows of blocks rather than of texels when the format is compressed.
    u32 rows = 0;
};

} // namespace

std::unique_ptr<GSTextureUploader> GSDeviceVK::CreateTextureUploader() {
    return VKTextureUploader::Create(*this);
}

// Each early return lets the unique_ptr destroy the half-built uploader, whose destructor releases
// what exists so far. A handle whose creation failed is set back to null first, so that the
// destructor skips it.
std::unique_ptr<VKTextureUploader> VKTextureUploader::Create(GSDeviceVK& dev) {
    std::unique_ptr<VKTextureUploader> up(new VKTextureUploader(dev));
    const VkDevice device = dev.GetDevice();
    auto pci = MakeVkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pci.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pci.queueFamilyIndex = dev.GetCore().families.graphics;
    VkResult res = vkCreateCommandPool(device, &pci, nullptr, &up->m_pool);
    if (res != VK_SUCCESS) {
        LogVulkanError("CreateTextureUploader", res, "vkCreateCommandPool failed: ");
        up->m_pool = VK_NULL_HANDLE;
        return nullptr;
    }
    auto ai = MakeVkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = up->m_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    res = vkAllocateCommandBuffers(device, &ai, &up->m_cmd);
    if (res != VK_SUCCESS) {
        LogVulkanError("CreateTextureUploader", res, "vkAllocateCommandBuffers failed: ");
        return nullptr;
    }
    // Created unsignalled, as vkQueueSubmit requires of the fence it is given.
    auto fci = MakeVkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    res = vkCreateFence(device, &fci, nullptr, &up->m_fence);
    if (res != VK_SUCCESS) {
        LogVulkanError("CreateTextureUploader", res, "vkCreateFence failed: ");
        up->m_fence = VK_NULL_HANDLE;
        return nullptr;
    }
    return up;
}

// The command buffer is not freed by itself: destroying its pool frees it.
VKTextureUploader::~VKTextureUploader() {
    const VkDevice device = m_dev.GetDevice();
    // Every submission was waited for; the buffer and the pool are idle.
    if (m_staging) m_dev.GetAllocator().DestroyBuffer(m_staging, m_staging_allocation);
    if (m_fence) vkDestroyFence(device, m_fence, nullptr);
    if (m_pool) vkDestroyCommandPool(device, m_pool, nullptr);
}

// The old buffer is destroyed before the new one is made, so its contents are lost and pointers
// into its mapping become stale; call this before writing any level. The size is zeroed at the
// same time, so that after a failed allocation the next call tries again instead of trusting a
// buffer that is gone. Sizes start at 1 MiB: a request for 3 MiB gets 4 MiB.
bool VKTextureUploader::ReserveStaging(VkDeviceSize size) {
    if (size <= m_staging_size) return true;
    if (m_staging) m_dev.GetAllocator().DestroyBuffer(m_staging, m_staging_allocation);
    m_staging = VK_NULL_HANDLE;
    m_staging_allocation = nullptr;
    m_staging_size = 0;
    // Grown by doubling, so that a pack of growing sizes reallocates a few times only.
    VkDeviceSize want = 1u << 20;
    while (want < size) want *= 2;
    VKAllocationCreateInfo aci;
    aci.usage = VKMemoryUsage::CpuToGpu;
    aci.mapped = true;
    const VkResult res = m_dev.GetAllocator().CreateBuffer(want, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, aci, &m_staging,
                                                           &m_staging_allocation);
    if (res != VK_SUCCESS) {
        LogVulkanError("Upload", res, "vmaCreateBuffer() failed: ");
        m_staging = VK_NULL_HANDLE;
        m_staging_allocation = nullptr;
        return false;
    }
    m_staging_size = want;
    return true;
}

bool VKTextureUploader::SubmitAndWait() {
    const VkDevice device = m_dev.GetDevice();
    auto si = MakeVkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.commandBufferCount = 1;
    si.pCommandBuffers = &m_cmd;
    VkResult res;
    {
        // Vulkan requires access to a queue to be serialised by the caller. The lock ends with
        // this block, before the fence wait, so other threads can submit while this one sleeps.
        std::lock_guard lock(m_dev.GetCore().queue_lock);
        res = vkQueueSubmit(m_dev.GetGraphicsQueue(), 1, &si, m_fence);
    }
    if (res != VK_SUCCESS) {
        LogVulkanError("Upload", res, "vkQueueSubmit failed: ");
        return false;
    }
    m_submits.fetch_add(1, std::memory_order_relaxed);
    res = vkWaitForFences(device, 1, &m_fence, VK_TRUE, UINT64_MAX);
    // Back to unsignalled for the next submission, whichever way the wait ended.
    vkResetFences(device, 1, &m_fence);
    if (res != VK_SUCCESS) {
        LogVulkanError("Upload", res, "vkWaitForFences failed: ");
        return false;
    }
    return true;
}

// Returns null for an empty list or a first level without area, and on any failure; a texture
// already obtained is then given to Discard. Only the first level's size is checked, and it also
// sets the size of the texture; the later levels are taken as the caller describes them.
GSTexture* VKTextureUploader::Upload(GSTexture::Format format, std::span<const Level> levels) {
    if (levels.empty() || levels[0].width <= 0 || levels[0].height <= 0) return nullptr;
    // Allocated first: nothing past the texture's creation throws.
    std::vector<LevelCopy> copies(levels.size());
    const int count_levels = static_cast<int>(levels.size());
    auto* tex = static_cast<GSTextureVK*>(TakeSpare(format, levels[0].width, levels[0].height, count_levels));
    if (!tex) tex = GSTextureVK::Create(GSTexture::Texture, format, levels[0].width, levels[0].height, count_levels);
    if (!tex) return nullptr;
    const VkPhysicalDeviceLimits& limits = m_dev.GetLimits();
    const u32 block = tex->GetCompressedBlockSize();
    // At least 16, because a copy's offset must also be a multiple of the texel block size, which
    // reaches 16 bytes in the larger compressed formats.
    const VkDeviceSize offset_align = std::max<VkDeviceSize>(limits.optimalBufferCopyOffsetAlignment, 16);
    const u32 pitch_align = static_cast<u32>(std::max<VkDeviceSize>(limits.optimalBufferCopyRowPitchAlignment, 1));
    VkDeviceSize total = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        LevelCopy& c = copies[i];
        c.upload_pitch = static_cast<u32>(align_up(static_cast<u32>(levels[i].pitch), pitch_align));
        // Rounded up so that a partial block row is kept: a height of 10 with 4-texel blocks gives
        // 3 rows.
        c.rows = (static_cast<u32>(levels[i].height) + block - 1) / block;
        // With an offset alignment of 16, a level of 3 rows at a pitch of 20 ends at byte 60 and
        // the next one starts at 64.
        c.offset = align_up(total, offset_align);
        total = c.offset + VkDeviceSize{c.upload_pitch} * c.rows;
    }
    if (!ReserveStaging(total)) {
        Discard(tex);
        return nullptr;
    }
    u8* mapped = static_cast<u8*>(m_staging_allocation->mapped);
    for (size_t i = 0; i < levels.size(); ++i)
        CopyUploadRows(mapped + copies[i].offset, copies[i].upload_pitch, static_cast<const u8*>(levels[i].data),
                       static_cast<u32>(levels[i].pitch), copies[i].rows);
    // Needed where the mapped memory is not host-coherent; without it the GPU could read stale
    // bytes.
    m_dev.GetAllocator().Flush(m_staging_allocation, 0, total);

    // The pool was created without the flag for resetting single command buffers, so the buffer is
    // recycled through its pool. This is allowed only when the buffer is no longer pending.
    vkResetCommandPool(m_dev.GetDevice(), m_pool, 0);
    auto bi = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult res = vkBeginCommandBuffer(m_cmd, &bi);
    if (res != VK_SUCCESS) {
        LogVulkanError("Upload", res, "vkBeginCommandBuffer failed: ");
        Discard(tex);
        return nullptr;
    }
    const u32 count = static_cast<u32>(levels.size());
    using Layout = GSTextureVK::Layout;
    // From Undefined also for a spare: its old texels are dropped, and its last use has completed.
    tex->TransitionSubresources(m_cmd, 0, count, Layout::Undefined, Layout::TransferDestination);
    for (u32 i = 0; i < count; ++i) {
        VkBufferImageCopy copy{};
        copy.bufferOffset = copies[i].offset;
        // Vulkan takes the row length and image height in texels, so the byte pitch is converted
        // and the block rows are multiplied back: 3 rows of 4 give 12, while the extent below
        // keeps the true height of 10.
        copy.bufferRowLength = tex->GetRowLengthForPitch(copies[i].upload_pitch);
        copy.bufferImageHeight = copies[i].rows * block;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
        copy.imageExtent = {static_cast<u32>(levels[i].width), static_cast<u32>(levels[i].height), 1};
        vkCmdCopyBufferToImage(m_cmd, m_staging, tex->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    }
    // Later submissions of the same queue see the texels: this barrier's second scope reaches them.
    tex->TransitionSubresources(m_cmd, 0, count, Layout::TransferDestination, Layout::ShaderReadOnly);
    res = vkEndCommandBuffer(m_cmd);
    if (res != VK_SUCCESS) {
        LogVulkanError("Upload", res, "vkEndCommandBuffer failed: ");
        Discard(tex);
        return nullptr;
    }
    if (!SubmitAndWait()) {
        Discard(tex);
        return nullptr;
    }
    tex->MarkFilledOffThread();
    return tex;
}

// Refuses a spare whose last use is newer than the completed counter: last use 7 with 6 completed
// is refused, and with 7 completed it is accepted. Only an accepted texture is unbound from the
// device.
bool VKTextureUploader::ReleaseForRefill(GSTexture* texture) {
    auto* tex = static_cast<GSTextureVK*>(texture);
    // A submission that reads or writes it may still be running, or not yet submitted.
    if (tex->GetLastUseFenceCounter() > m_dev.GetCompletedFenceCounter()) return false;
    m_dev.UnbindTexture(tex);
    return true;
}

// Accepts null. ReleaseUnseen must come before the delete, while the object still exists.
void VKTextureUploader::Discard(GSTexture* texture) {
    auto* tex = static_cast<GSTextureVK*>(texture);
    if (!tex) return;
    tex->ReleaseUnseen();
    delete tex;
}
