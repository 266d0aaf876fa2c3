#pragma once
// A device texture on the Vulkan device: one 2D image with its memory and view, the layout every level is
// known to be in, and the framebuffers it takes part in. It records its own uploads, clears and transitions.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"
#include "GS/Renderers/Vulkan/VKLoader.h"

#include "common/Types.h"

#include <algorithm>
#include <climits>
#include <vector>

class GSTextureVK final : public GSTexture {
public:
    enum class Layout : u32 {
        Undefined, Preinitialized, ColorAttachment, DepthStencilAttachment, ShaderReadOnly, ClearDestination,
        TransferSource, TransferDestination, TransferSelfCopy, PresentSource, FeedbackLoop, FragmentStorage,
        ComputeStorage, General,
    };

    struct FramebufferEntry {
        bool depth_sampling;
        bool feedback_loop;
        VkFramebuffer framebuffer;
        GSTextureVK* linked;
    };

    ~GSTextureVK() override;

    static GSTextureVK* Create(u8 type, Format format, int width, int height, int levels);
    static GSTextureVK* Adopt(VkImage image, u8 type, Format format, int width, int height, int levels,
                              VkFormat vk_format);
    static VkFramebuffer CreateAttachmentlessFramebuffer(u32 width, u32 height);
    static VkImageLayout ToVkLayout(Layout layout, bool feedback_loop_layout);

    void* GetNativeHandle() const override { return const_cast<GSTextureVK*>(this); }
    bool Update(const GSVector4i& r, const void* data, int pitch, int level = 0) override;
    bool Map(u8*& bits, int& pitch, const GSVector4i* r = nullptr, int level = 0) override;
    void Unmap() override;
    void GenerateMipmap() override;
    bool CheckLayoutFlag() const override { return m_layout == Layout::FragmentStorage; }

    VkImage GetImage() const { return m_image; }
    VkImageView GetView() const { return m_view; }
    // The view framebuffers take: with the stencil aspect too for a depth-stencil format, unswizzled for an
    // 8-bit target.
    VkImageView AttachmentView() const { return m_attachment_view ? m_attachment_view : m_view; }
    VkFormat GetVkFormat() const { return m_vk_format; }
    Layout GetLayout() const { return m_layout; }
    VkImageLayout GetImageLayout() const;
    bool OwnsMemory() const { return m_allocation != nullptr; }
    u64 GetUseFenceCounter() const { return m_use_fence_counter; }
    // The last submission that reads or writes it: a draw's, or one an upload or mipmap fill went into.
    u64 GetLastUseFenceCounter() const { return std::max(m_use_fence_counter, m_recorded_fence_counter); }
    void SetUseFenceCounter(u64 counter) { m_use_fence_counter = counter; }
    size_t GetFramebufferCount() const { return m_framebuffers.size(); }

    void TransitionSubresources(VkCommandBuffer cmd, u32 first_level, u32 num_levels, Layout old_layout,
                                Layout new_layout) const;
    void TransitionLayoutInCommandBuffer(VkCommandBuffer cmd, Layout new_layout);
    void TransitionLayout(Layout new_layout);
    void OverrideLayout(Layout new_layout) { m_layout = new_layout; }
    void CommitClear(VkCommandBuffer cmd);
    void CommitPendingClear();

    VkFramebuffer GetLinkedFramebuffer(GSTextureVK* depth, bool feedback_loop, bool depth_sampling);
    VkFramebuffer GetFramebuffer(bool feedback_loop) { return GetLinkedFramebuffer(nullptr, feedback_loop, false); }

    void ReleaseObjects(bool defer);
    // A texture filled off the GS thread (VKTextureUploader): every level is in ShaderReadOnly once its
    // fill has run, and level 0 was written, as Update leaves it.
    void MarkFilledOffThread() {
        m_layout = Layout::ShaderReadOnly;
        m_needs_mipmaps = true;
    }
    // Frees the objects at once, on any thread, for a texture that no draw or binding of the GS thread has
    // seen and whose fill has completed; the destructor then leaves the device alone.
    void ReleaseUnseen();

    // Whether Create asks for memory of its own for a texture of this type and size.
    static bool WantsDedicatedMemory(u8 type, int width, int height);

private:
    GSTextureVK(u8 type, Format format, int width, int height, int levels, VkImage image, VKAllocation allocation,
                VkImageView view, VkFormat vk_format);

    VkCommandBuffer UploadCommandBuffer();
    // Copies the rows of an upload and records it: the steps after the data is in buffer at offset.
    void RecordUpload(const GSVector4i& r, int level, u32 upload_pitch, VkBuffer buffer, u32 offset);
    void UpdateFromBuffer(VkCommandBuffer cmd, int level, u32 x, u32 y, u32 width, u32 height, u32 buffer_height,
                          u32 row_length, VkBuffer buffer, u32 offset);
    void MapPitchAndSize(u32* pitch, u32* size) const;
    // Room in the texture upload stream, submitting once when it is full.
    static bool ReserveUploadStream(u32 size);

    VkImage m_image = VK_NULL_HANDLE;
    VKAllocation m_allocation = nullptr;
    VkImageView m_view = VK_NULL_HANDLE;
    VkImageView m_attachment_view = VK_NULL_HANDLE;
    VkFormat m_vk_format = VK_FORMAT_UNDEFINED;
    Layout m_layout = Layout::Undefined;
    u64 m_use_fence_counter = 0;
    u64 m_recorded_fence_counter = 0;
    int m_map_level = INT_MAX;
    GSVector4i m_map_area{};
    VkBuffer m_map_staging = VK_NULL_HANDLE; // a Map too big for the upload stream
    VKAllocation m_map_staging_allocation = nullptr;
    std::vector<FramebufferEntry> m_framebuffers;
    bool m_released_unseen = false;
};

// Rows of an upload: one copy when the pitches agree, else row by row.
void CopyUploadRows(u8* dst, u32 dst_pitch, const u8* src, u32 src_pitch, u32 rows);
