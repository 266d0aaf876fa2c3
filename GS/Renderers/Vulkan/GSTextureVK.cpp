/*
 * Owns a Vulkan image with its views, framebuffers and layout, and records uploads, clears,
 * mipmaps and barriers for it. Update, or Map followed by Unmap, puts rows into the texture stream
 * or a staging buffer, and RecordUpload copies them into the image. m_layout describes the image
 * as a whole, so moves of a single level are undone before the method returns. m_state can hold a
 * clear that was asked for but not recorded, which CommitClear turns into a command. Destruction
 * is normally deferred, because recorded commands may still refer to the objects.
 */
#include "GS/Renderers/Vulkan/GSTextureVK.h"

#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSourcePath = "GS/Renderers/Vulkan/GSTextureVK.cpp";

// The alignment need not be a power of two but must not be zero: align_up(10, 4) is 13 - 1 = 12,
// and align_up(12, 4) is 15 - 3 = 12.
u32 align_up(u32 v, u32 a) {
    return (v + a - 1) - ((v + a - 1) % a);
}

// One side of a barrier: the accesses made under a layout and the pipeline stages that make them.
struct AccessStage {
    VkAccessFlags access;
    VkPipelineStageFlags stage;
};

// as_new picks the side of the barrier. On the old side the masks name the work to wait for, on
// the new side the work that has to wait.
AccessStage access_of(GSTextureVK::Layout layout, bool as_new, bool depth, bool feedback_layout) {
    using L = GSTextureVK::Layout;
    // A target read in its own pass is read as an input attachment or, as a hazard texture, sampled.
    const VkAccessFlags fb_read =
        feedback_layout ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    switch (layout) {
        case L::Undefined: return {0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
        // The host wrote a preinitialized image, so leaving this layout waits for host writes.
        case L::Preinitialized:
            return as_new ? AccessStage{0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT}
                          : AccessStage{VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT};
        case L::ColorAttachment:
            return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
        case L::DepthStencilAttachment:
            return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT};
        case L::ShaderReadOnly: return {VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
        // Clears recorded outside a pass run in the transfer stage, just as copies do.
        case L::ClearDestination:
        case L::TransferDestination: return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
        case L::TransferSource: return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
        case L::TransferSelfCopy:
            return {VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
        // Presentation is synchronised by semaphores, so no access has to be named.
        case L::PresentSource: return {0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
        case L::FeedbackLoop:
            // A depth target is read by its own draw through a sampler, whatever the layout.
            return depth ? AccessStage{VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | fb_read |
                                           VK_ACCESS_SHADER_READ_BIT,
                                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                           VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                           VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT}
                         : AccessStage{VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                           fb_read,
                                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                           VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
        case L::FragmentStorage:
            return {VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
        case L::ComputeStorage:
            return {VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
        case L::General:
            return as_new ? AccessStage{0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT}
                          : AccessStage{0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
    }
    // A value without a case gets the broadest stage.
    return {0, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
}

// Returns null on failure and leaves logging to the caller. alpha_only moves the red channel to
// alpha and zeroes the rest, so a texel of 0.5 reads as 0, 0, 0, 0.5.
VkImageView create_view(VkImage image, VkFormat format, bool depth, bool alpha_only, int levels,
                        bool with_stencil = false) {
    auto ci = MakeVkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    ci.image = image;
    ci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    ci.format = format;
    if (alpha_only)
        ci.components = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                         VK_COMPONENT_SWIZZLE_R};
    VkImageAspectFlags aspects = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    // A view that is sampled must have a single aspect, so stencil is added just to views meant as
    // attachments.
    if (with_stencil) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    ci.subresourceRange = {aspects, 0, static_cast<u32>(levels), 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    const VkResult res = vkCreateImageView(GSDeviceVK::GetInstance()->GetDevice(), &ci, nullptr, &view);
    return res == VK_SUCCESS ? view : VK_NULL_HANDLE;
}

// A one-off mapped buffer for an upload too big for the stream; freed with the current command buffer.
VkBuffer create_staging_buffer(u32 size, void** mapped, VKAllocation* allocation) {
    // The caller must flush what it writes and pass the buffer to DeferBufferDestruction, as
    // Update and Unmap do.
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    VKAllocationCreateInfo aci;
    aci.usage = VKMemoryUsage::CpuToGpu;
    aci.mapped = true;
    VkBuffer buffer = VK_NULL_HANDLE;
    const VkResult res = dev->GetAllocator().CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, aci, &buffer, allocation);
    if (res != VK_SUCCESS) {
        LogVulkanError("AllocateUploadStagingBuffer", res, "(AllocateUploadStagingBuffer) vmaCreateBuffer() failed: ");
        return VK_NULL_HANDLE;
    }
    *mapped = (*allocation)->mapped;
    return buffer;
}

} // namespace

// Equal pitches are copied in one go with their padding, so the source must hold a full pitch for
// its last row too. Otherwise the shorter pitch is copied per row: a source pitch of 100 and a
// destination pitch of 256 leave 156 bytes of each row untouched.
void CopyUploadRows(u8* dst, u32 dst_pitch, const u8* src, u32 src_pitch, u32 rows) {
    if (src_pitch == dst_pitch) {
        std::memcpy(dst, src, static_cast<size_t>(src_pitch) * rows);
        return;
    }
    const u32 row = std::min(src_pitch, dst_pitch);
    for (u32 y = 0; y < rows; ++y) {
        std::memcpy(dst, src, row);
        dst += dst_pitch;
        src += src_pitch;
    }
}

VkImageLayout GSTextureVK::ToVkLayout(Layout layout, bool feedback_loop_layout) {
    // Indexed by the value of Layout, so the enum and this table must keep the same order. Several
    // entries share GENERAL; access_of still tells them apart when a barrier is built.
    static constexpr VkImageLayout kLayouts[] = {
        VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
        VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL,
    };
    // This layout comes from an extension; without it the table's GENERAL serves.
    if (layout == Layout::FeedbackLoop && feedback_loop_layout)
        return VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT;
    return kLayouts[static_cast<u32>(layout)];
}

// Both limits are inclusive and must hold together: a 512 by 448 target qualifies, while 512 by
// 447 or a plain texture does not.
bool GSTextureVK::WantsDedicatedMemory(u8 type, int width, int height) {
    return (type & (DepthStencilTarget | RenderTarget)) && width >= 512 && height >= 448;
}

// Takes over the handles. A null allocation marks an image owned elsewhere, which ReleaseObjects
// leaves alone.
GSTextureVK::GSTextureVK(u8 type, Format format, int width, int height, int levels, VkImage image,
                         VKAllocation allocation, VkImageView view, VkFormat vk_format)
    : m_image(image), m_allocation(allocation), m_view(view), m_vk_format(vk_format) {
    m_type = type;
    m_format = format;
    m_width = width;
    m_height = height;
    m_levels = levels;
}

GSTextureVK::~GSTextureVK() {
    // ReleaseUnseen has already destroyed the objects.
    if (m_released_unseen) return;
    // No draw state may keep the image once it is gone.
    if (GSDeviceVK* dev = GSDeviceVK::GetInstance()) dev->UnbindTexture(this);
    ReleaseObjects(true);
}

// Makes the image, its memory and its views. If a step fails, what was made before is released and
// null returned, which lets GSDeviceVK::CreateSurface free memory and try again. The image starts
// in Undefined, so its contents mean nothing until it is cleared, filled or drawn to.
GSTextureVK* GSTextureVK::Create(u8 type, Format format, int width, int height, int levels) {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    const VkFormat vk_format = dev->LookupNativeFormat(format);
    auto ici = MakeVkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = vk_format;
    ici.extent = {static_cast<u32>(width), static_cast<u32>(height), 1};
    ici.mipLevels = static_cast<u32>(levels);
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Given whatever the type, because copies, uploads, read-backs and mipmap blits need it;
    // further uses follow from the type bits.
    ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    const bool depth = (type & DepthStencilTarget) != 0;
    if (type & RenderTarget) ici.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // The usage must match how a draw reads its own target: in the feedback loop layout or as an
    // input attachment.
    if (type & Feedback)
        ici.usage |= dev->UseFeedbackLoopLayout() ? VK_IMAGE_USAGE_ATTACHMENT_FEEDBACK_LOOP_BIT_EXT
                                                  : VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    if (depth) ici.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (type & RWTexture) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;

    VKAllocationCreateInfo aci;
    aci.usage = VKMemoryUsage::GpuOnly;
    aci.within_budget = true;
    aci.dedicated = WantsDedicatedMemory(type, width, height);
    VkImage image = VK_NULL_HANDLE;
    VKAllocation allocation = nullptr;
    VkResult res = dev->GetAllocator().CreateImage(ici, aci, &image, &allocation);
    if (res != VK_SUCCESS && aci.dedicated) {
        // Dedicated memory is a preference: shared blocks will do.
        aci.dedicated = false;
        res = dev->GetAllocator().CreateImage(ici, aci, &image, &allocation);
    }
    if (res != VK_SUCCESS) {
        // The device retries after a shortage of memory, so that case goes to the developer log
        // and not to the error log.
        if (res == VK_ERROR_OUT_OF_DEVICE_MEMORY)
            LogDev("Failed to allocate device memory for %ux%u texture", width, height);
        else
            LogVulkanError("Create", res, "vmaCreateImage failed: ");
        return nullptr;
    }
    const VkImageView view = create_view(image, vk_format, depth, format == Format::UNorm8, levels);
    if (!view) {
        LogVulkanError("Create", VK_ERROR_INITIALIZATION_FAILED, "vkCreateImageView failed: ");
        // No texture object owns the image yet and no command refers to it, so it is destroyed
        // directly.
        dev->GetAllocator().DestroyImage(image, allocation);
        return nullptr;
    }
    auto* t = new GSTextureVK(type, format, width, height, levels, image, allocation, view, vk_format);
    // Sampling reads the depth alone; as an attachment the stencil must be in the view too, so that a draw
    // can clear it inside its pass. An 8-bit target samples as alpha, but a framebuffer takes only an
    // identity-swizzled view.
    const bool stencil_view = depth && vk_format == VK_FORMAT_D32_SFLOAT_S8_UINT;
    const bool identity_view = (type & RenderTarget) && format == Format::UNorm8;
    if (stencil_view || identity_view) {
        // An attachment view must cover exactly one mip level, so this one takes the top level
        // however many there are.
        t->m_attachment_view = create_view(image, vk_format, depth, false, 1, stencil_view);
        if (!t->m_attachment_view) {
            LogVulkanError("Create", VK_ERROR_INITIALIZATION_FAILED, "vkCreateImageView failed: ");
            // The object owns the image and the first view by now, and its destructor releases
            // them.
            delete t;
            return nullptr;
        }
    }
    return t;
}

// Wraps an image that stays the caller's: the null allocation keeps it from being destroyed with
// the texture, while the view made here is released. If no view can be made, the image is left as
// it was.
GSTextureVK* GSTextureVK::Adopt(VkImage image, u8 type, Format format, int width, int height, int levels,
                                VkFormat vk_format) {
    const VkImageView view = create_view(image, vk_format, (type & DepthStencilTarget) != 0, false, levels);
    if (!view) {
        LogVulkanError("Adopt", VK_ERROR_INITIALIZATION_FAILED, "vkCreateImageView failed: ");
        return nullptr;
    }
    return new GSTextureVK(type, format, width, height, levels, image, nullptr, view, vk_format);
}

// Framebuffers go before the views they refer to, and views before the image. With defer false the
// GPU must already have finished with them.
void GSTextureVK::ReleaseObjects(bool defer) {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    if (!dev) return;
    if (m_type & (DepthStencilTarget | RenderTarget)) {
        for (const FramebufferEntry& e : m_framebuffers) {
            if (e.linked) {
                // A framebuffer shared by two targets is listed in both, so the partner's entry
                // must go too, or it would later hand out or destroy a dead handle. If several
                // entries share one partner, each round removes one of the partner's, so none is
                // left over.
                auto& other = e.linked->m_framebuffers;
                auto it = std::find_if(other.begin(), other.end(),
                                       [this](const FramebufferEntry& o) { return o.linked == this; });
                if (it != other.end()) other.erase(it);
            }
            if (defer)
                dev->DeferFramebufferDestruction(e.framebuffer);
            else
                vkDestroyFramebuffer(dev->GetDevice(), e.framebuffer, nullptr);
        }
        m_framebuffers.clear();
    }
    for (VkImageView* v : {&m_view, &m_attachment_view}) {
        if (!*v) continue;
        if (defer)
            dev->DeferImageViewDestruction(*v);
        else
            vkDestroyImageView(dev->GetDevice(), *v, nullptr);
        *v = VK_NULL_HANDLE;
    }
    if (m_map_staging) {
        // Still set if Map was not followed by Unmap. It is deferred whatever the argument says.
        dev->DeferBufferDestruction(m_map_staging, m_map_staging_allocation);
        m_map_staging = VK_NULL_HANDLE;
        m_map_staging_allocation = nullptr;
    }
    if (m_allocation) {
        if (defer)
            dev->DeferImageDestruction(m_image, m_allocation);
        else
            dev->GetAllocator().DestroyImage(m_image, m_allocation);
        m_image = VK_NULL_HANDLE;
        m_allocation = nullptr;
    }
}

// Destroys at once without waiting, so no command buffer may refer to the texture. Framebuffers
// and a mapped staging buffer are not handled, so the texture must have neither. The flag then
// makes the destructor do nothing.
void GSTextureVK::ReleaseUnseen() {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    if (!dev) return;
    for (VkImageView* v : {&m_view, &m_attachment_view}) {
        if (*v) vkDestroyImageView(dev->GetDevice(), *v, nullptr);
        *v = VK_NULL_HANDLE;
    }
    if (m_allocation) dev->GetAllocator().DestroyImage(m_image, m_allocation);
    m_image = VK_NULL_HANDLE;
    m_allocation = nullptr;
    m_released_unseen = true;
}

VkImageLayout GSTextureVK::GetImageLayout() const {
    return ToVkLayout(m_layout, GSDeviceVK::GetInstance()->UseFeedbackLoopLayout());
}

// Leaves m_layout alone: the caller updates it or moves the levels back. old_layout must be the
// layout the levels are really in, and the command buffer must be outside a render pass.
void GSTextureVK::TransitionSubresources(VkCommandBuffer cmd, u32 first_level, u32 num_levels, Layout old_layout,
                                         Layout new_layout) const {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    if (old_layout == Layout::FragmentStorage && new_layout != Layout::ColorAttachment &&
        new_layout != Layout::FragmentStorage) {
        TransitionSubresources(cmd, 0, num_levels, Layout::FragmentStorage, Layout::ColorAttachment);
        old_layout = Layout::ColorAttachment;
    }
    const bool depth = (m_type & DepthStencilTarget) != 0;
    const bool fb_layout = dev->UseFeedbackLoopLayout();
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    // For a format with stencil, a layout change has to name both aspects even if just the depth
    // is used.
    if (depth)
        aspect = VK_IMAGE_ASPECT_DEPTH_BIT | (dev->Features().stencil_buffer ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    const AccessStage src = access_of(old_layout, false, depth, fb_layout);
    const AccessStage dst = access_of(new_layout, true, depth, fb_layout);
    auto b = MakeVkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = src.access;
    b.dstAccessMask = dst.access;
    b.oldLayout = ToVkLayout(old_layout, fb_layout);
    b.newLayout = ToVkLayout(new_layout, fb_layout);
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = m_image;
    b.subresourceRange = {aspect, first_level, num_levels, 0, 1};
    // Before presentation the barrier waits for whatever was recorded earlier, not just for the
    // old layout's stage.
    const VkPipelineStageFlags src_stage =
        new_layout == Layout::PresentSource ? static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT) : src.stage;
    vkCmdPipelineBarrier(cmd, src_stage, dst.stage, 0, 0, nullptr, 0, nullptr, 1, &b);
    // Ordinary transitions are not counted here. Going from FragmentStorage to ShaderReadOnly
    // counts once, in the nested call, because old_layout is ColorAttachment by the time the outer
    // call gets here.
    if ((m_type & 3) != 0 && (old_layout == Layout::FragmentStorage || new_layout == Layout::FragmentStorage)) {
        dev->AddPerfCount(GSPerfCounters::Barriers);
        dev->AddPerfCount(GSPerfCounters::StorageBarriers);
    }
}

// Moves the levels together and keeps m_layout in step. Equal layouts record nothing, so callers
// cannot count on a barrier between two uses in the same layout.
void GSTextureVK::TransitionLayoutInCommandBuffer(VkCommandBuffer cmd, Layout new_layout) {
    if (m_layout == new_layout) return;
    TransitionSubresources(cmd, 0, static_cast<u32>(m_levels), m_layout, new_layout);
    m_layout = new_layout;
}

void GSTextureVK::TransitionLayout(Layout new_layout) {
    TransitionLayoutInCommandBuffer(GSDeviceVK::GetInstance()->GetCurrentCommandBuffer(), new_layout);
}

// Clears level 0 and leaves the image in ClearDestination. The state is not checked, so callers
// test for Cleared first, and cmd must be outside a render pass, since image clears are not
// allowed inside one.
void GSTextureVK::CommitClear(VkCommandBuffer cmd) {
    if (!(m_type & (DepthStencilTarget | RenderTarget))) {
        ReportAssertionFailure(kSourcePath, __LINE__, "CommitClear", "Illegal texture type for clear.");
        return;
    }
    TransitionLayoutInCommandBuffer(cmd, Layout::ClearDestination);
    if (m_type & DepthStencilTarget) {
        VkClearDepthStencilValue v{};
        // For depth, m_clear_value holds the bits of a float, so they are copied and not
        // converted: 0x3F800000 is 1.0.
        std::memcpy(&v.depth, &m_clear_value, sizeof(float));
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        vkCmdClearDepthStencilImage(cmd, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &v, 1, &range);
    } else {
        VkClearColorValue v{};
        if (m_format == Format::DepthColor) {
            // The value is again the bits of a float and goes to red; the other channels stay 0.
            std::memcpy(&v.float32[0], &m_clear_value, sizeof(float));
        } else {
            // The lowest byte is red. 0x80FF0000 gives red and green 0, blue 255 / 255 = 1 and
            // alpha 128 / 255, about 0.502.
            for (int i = 0; i < 4; ++i)
                v.float32[i] = static_cast<float>((m_clear_value >> (8 * i)) & 0xFF) * 0.003921569f;
        }
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmd, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &v, 1, &range);
    }
    m_state = State::Dirty;
}

// Does nothing unless a clear is pending, so an open pass is broken off just when it has to be.
void GSTextureVK::CommitPendingClear() {
    if (m_state != State::Cleared) return;
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    dev->EndRenderPass();
    CommitClear(dev->GetCurrentCommandBuffer());
}

// A plain texture that the current command buffer has not used goes to the init command buffer,
// which leaves an open render pass alone. A target, or a texture that recorded commands already
// use, must be written behind those commands, and a copy needs the pass ended first.
VkCommandBuffer GSTextureVK::UploadCommandBuffer() {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    m_recorded_fence_counter = dev->GetCurrentFenceCounter();
    if (m_type != Texture || m_use_fence_counter == dev->GetCurrentFenceCounter()) {
        dev->EndRenderPass();
        return dev->GetCurrentCommandBuffer();
    }
    return dev->GetInitCommandBuffer();
}

// May submit the current command buffer, so a command buffer or fence counter fetched earlier can
// be stale afterwards. RecordUpload therefore asks UploadCommandBuffer for one after the space has
// been reserved. Callers keep sizes above half the stream away from here.
bool GSTextureVK::ReserveUploadStream(u32 size) {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    VKStreamBuffer& sb = dev->GetTextureStreamBuffer();
    const u32 align = static_cast<u32>(dev->GetLimits().optimalBufferCopyOffsetAlignment);
    if (sb.ReserveMemory(size, align)) return true;
    dev->ExecuteCommandBufferForReasonFmt(false, "While waiting for %u bytes in texture upload buffer", size);
    return sb.ReserveMemory(size, align);
}

// Leaves the level in the layout it had, except that an Undefined image moves as a whole and stays
// in TransferDestination. row_length and buffer_height count texels, not bytes.
void GSTextureVK::UpdateFromBuffer(VkCommandBuffer cmd, int level, u32 x, u32 y, u32 width, u32 height,
                                   u32 buffer_height, u32 row_length, VkBuffer buffer, u32 offset) {
    const Layout old = m_layout;
    bool moved_level = false;
    if (m_layout != Layout::TransferDestination) {
        if (m_layout == Layout::Undefined) {
            TransitionLayoutInCommandBuffer(cmd, Layout::TransferDestination);
        } else {
            // The other levels and m_layout keep the old layout, so this level has to go back
            // after the copy.
            TransitionSubresources(cmd, static_cast<u32>(level), 1, m_layout, Layout::TransferDestination);
            moved_level = true;
        }
    }
    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    copy.bufferRowLength = row_length;
    copy.bufferImageHeight = buffer_height;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<u32>(level), 0, 1};
    copy.imageOffset = {static_cast<s32>(x), static_cast<s32>(y), 0};
    copy.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(cmd, buffer, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    if (moved_level) TransitionSubresources(cmd, static_cast<u32>(level), 1, Layout::TransferDestination, old);
}

// The last step of both Update and Unmap. The data must already be in the buffer at offset.
// Afterwards the whole image is in ShaderReadOnly, ready to be sampled.
void GSTextureVK::RecordUpload(const GSVector4i& r, int level, u32 upload_pitch, VkBuffer buffer, u32 offset) {
    const VkCommandBuffer cmd = UploadCommandBuffer();
    if (m_layout == Layout::Undefined) TransitionLayoutInCommandBuffer(cmd, Layout::TransferDestination);
    if (m_type & RenderTarget) {
        // A partial upload keeps the pending clear under it; drawn pixels are never cleared again.
        const bool whole = r == GSVector4i{0, 0, m_width, m_height};
        // For a target, cmd is the current command buffer with its pass ended, as the clear
        // requires. An upload over the whole texture drops the pending clear instead.
        if (!whole && m_state == State::Cleared)
            CommitClear(cmd);
        else if (whole)
            m_state = State::Dirty;
    }
    const u32 block = GetCompressedBlockSize();
    const u32 width = static_cast<u32>(r.width()), height = static_cast<u32>(r.height());
    // Compressed data is stored in blocks, so the buffer height is rounded up: height 10 with
    // blocks of 4 becomes 12.
    UpdateFromBuffer(cmd, level, static_cast<u32>(r.left), static_cast<u32>(r.top), width, height,
                     align_up(height, block), GetRowLengthForPitch(upload_pitch), buffer, offset);
    TransitionLayoutInCommandBuffer(cmd, Layout::ShaderReadOnly);
    // New pixels in the top level leave the smaller levels out of date.
    if (m_type == Texture && level == 0) m_needs_mipmaps = true;
}

// The data is copied before the return, so the caller may free it. On false nothing has been
// recorded into the image.
bool GSTextureVK::Update(const GSVector4i& r, const void* data, int pitch, int level) {
    if (level >= m_levels) return false;
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    dev->AddPerfCount(GSPerfCounters::TextureUploads);
    const u32 height = static_cast<u32>(r.height());
    // The device's preferred pitch may be wider than the caller's: with an alignment of 64, a
    // pitch of 100 becomes 128, and CopyUploadRows spaces the rows out.
    const u32 upload_pitch = align_up(static_cast<u32>(pitch), static_cast<u32>(dev->GetLimits().optimalBufferCopyRowPitchAlignment));
    const u32 size = GetUploadSize(height, upload_pitch);
    // For compressed formats a row means a row of blocks: height 10 with blocks of 4 gives 13 / 4
    // = 3.
    const u32 rows = (height + GetCompressedBlockSize() - 1) / GetCompressedBlockSize();
    VKStreamBuffer& sb = dev->GetTextureStreamBuffer();
    VkBuffer buffer;
    u32 offset;
    // An upload this large would leave the stream little room for others, so it gets a buffer of
    // its own.
    if (size > sb.GetSize() / 2) {
        void* mapped = nullptr;
        VKAllocation allocation = nullptr;
        buffer = create_staging_buffer(size, &mapped, &allocation);
        if (!buffer) return false;
        // This may come before the copy is recorded because nothing is submitted in between, so
        // the buffer outlives the commands that read it.
        dev->DeferBufferDestruction(buffer, allocation);
        CopyUploadRows(static_cast<u8*>(mapped), upload_pitch, static_cast<const u8*>(data), static_cast<u32>(pitch), rows);
        dev->GetAllocator().Flush(allocation, 0, size);
        offset = 0;
    } else {
        if (!ReserveUploadStream(size)) {
            LogError("Failed to reserve texture upload memory (%u bytes).", size);
            return false;
        }
        buffer = sb.GetBuffer();
        // Read after the reservation, which may move the offset, and before Commit, which moves
        // past the data.
        offset = sb.GetCurrentOffset();
        CopyUploadRows(sb.GetCurrentHostPointer(), upload_pitch, static_cast<const u8*>(data), static_cast<u32>(pitch),
                       rows);
        sb.Commit(size);
    }
    RecordUpload(r, level, upload_pitch, buffer, offset);
    return true;
}

// Map and Unmap both derive pitch and size from m_map_area, so what is committed equals what was
// reserved. The area must not change between the two.
void GSTextureVK::MapPitchAndSize(u32* pitch, u32* size) const {
    const u32 align = static_cast<u32>(GSDeviceVK::GetInstance()->GetLimits().optimalBufferCopyRowPitchAlignment);
    *pitch = align_up(GetUploadPitch(static_cast<u32>(m_map_area.width())), align);
    *size = GetUploadSize(static_cast<u32>(m_map_area.height()), *pitch);
}

// Gives the caller memory to fill, with rows pitch bytes apart. Stream space is reserved but not
// committed until Unmap, so no other upload may use the stream in between. On false, bits and
// pitch are unchanged and Unmap must not follow.
bool GSTextureVK::Map(u8*& bits, int& pitch, const GSVector4i* r, int level) {
    if (level >= m_levels || IsCompressedFormat()) return false;
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    m_map_area = r ? *r : GSVector4i{0, 0, m_width, m_height};
    m_map_level = level;
    u32 map_pitch, size;
    MapPitchAndSize(&map_pitch, &size);
    VKStreamBuffer& sb = dev->GetTextureStreamBuffer();
    if (size > sb.GetSize() / 2) {
        // Too big for the stream: a staging buffer of its own, as Update takes.
        void* mapped = nullptr;
        m_map_staging = create_staging_buffer(size, &mapped, &m_map_staging_allocation);
        if (!m_map_staging) return false;
        bits = static_cast<u8*>(mapped);
    } else {
        if (!ReserveUploadStream(size)) {
            LogError("Failed to reserve texture upload memory");
            return false;
        }
        bits = sb.GetCurrentHostPointer();
    }
    pitch = static_cast<int>(map_pitch);
    return true;
}

// Reads the stream offset again and relies on it being where Map left it.
void GSTextureVK::Unmap() {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    dev->AddPerfCount(GSPerfCounters::TextureUploads);
    u32 map_pitch, size;
    MapPitchAndSize(&map_pitch, &size);
    VkBuffer buffer;
    u32 offset = 0;
    if (m_map_staging) {
        buffer = m_map_staging;
        // Makes the CPU's writes visible to the GPU even if the memory is not coherent.
        dev->GetAllocator().Flush(m_map_staging_allocation, 0, size);
        dev->DeferBufferDestruction(m_map_staging, m_map_staging_allocation);
        // Cleared so that the destructor does not release the buffer a second time and the next
        // Unmap does not take it for its own.
        m_map_staging = VK_NULL_HANDLE;
        m_map_staging_allocation = nullptr;
    } else {
        VKStreamBuffer& sb = dev->GetTextureStreamBuffer();
        buffer = sb.GetBuffer();
        offset = sb.GetCurrentOffset();
        sb.Commit(size);
    }
    RecordUpload(m_map_area, m_map_level, map_pitch, buffer, offset);
}

// Each level is a linear blit of the one before it, so they must be made in rising order: level 2
// reads what was just written to level 1. With a single level nothing is blitted.
void GSTextureVK::GenerateMipmap() {
    const VkCommandBuffer cmd = UploadCommandBuffer();
    if (m_layout == Layout::Undefined) TransitionLayoutInCommandBuffer(cmd, Layout::TransferSource);
    for (int i = 1; i < m_levels; ++i) {
        const u32 src = static_cast<u32>(i - 1), dst = static_cast<u32>(i);
        // m_layout itself does not change: both levels return to it after the blit, and the same
        // barrier lets the new level serve as the next source.
        TransitionSubresources(cmd, src, 1, m_layout, Layout::TransferSource);
        TransitionSubresources(cmd, dst, 1, m_layout, Layout::TransferDestination);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, src, 0, 1};
        // Sizes halve but stop at 1: a 4 by 1 texture gets levels of 2 by 1 and 1 by 1.
        blit.srcOffsets[1] = {std::max(1, m_width >> (i - 1)), std::max(1, m_height >> (i - 1)), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, dst, 0, 1};
        blit.dstOffsets[1] = {std::max(1, m_width >> i), std::max(1, m_height >> i), 1};
        vkCmdBlitImage(cmd, m_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       1, &blit, VK_FILTER_LINEAR);
        TransitionSubresources(cmd, src, 1, Layout::TransferSource, m_layout);
        TransitionSubresources(cmd, dst, 1, Layout::TransferDestination, m_layout);
    }
}

// Framebuffers are kept per partner and pair of flags. Failures return null and are not kept, so a
// later call tries again. On a depth target, called with a null depth, this texture is itself the
// depth attachment.
VkFramebuffer GSTextureVK::GetLinkedFramebuffer(GSTextureVK* depth, bool feedback_loop, bool depth_sampling) {
    if (m_type == Texture) {
        ReportAssertionFailure(kSourcePath, __LINE__, "GetLinkedFramebuffer", "Texture is a render target");
        return VK_NULL_HANDLE;
    }
    for (const FramebufferEntry& e : m_framebuffers)
        if (e.linked == depth && e.feedback_loop == feedback_loop && e.depth_sampling == depth_sampling)
            return e.framebuffer;
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    const bool is_depth = (m_type & DepthStencilTarget) != 0;
    const VkFormat color = is_depth ? VK_FORMAT_UNDEFINED : m_vk_format;
    const VkFormat depth_format = is_depth ? m_vk_format : (depth ? depth->m_vk_format : VK_FORMAT_UNDEFINED);
    // Load and store operations do not count for render pass compatibility, so a framebuffer made
    // with this loading pass also fits clearing or discarding passes that otherwise match.
    const VkRenderPass rp = dev->GetRenderPass(color, depth_format, VK_ATTACHMENT_LOAD_OP_LOAD,
                                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
                                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                               VK_ATTACHMENT_STORE_OP_DONT_CARE, feedback_loop, depth_sampling);
    if (!rp) return VK_NULL_HANDLE;
    VKFramebufferBuilder fbb;
    // Colour comes before depth, as the render pass expects. The size is this texture's, so a
    // paired depth must be at least as large.
    fbb.AddAttachment(AttachmentView());
    if (depth) fbb.AddAttachment(depth->AttachmentView());
    fbb.SetSize(static_cast<u32>(m_width), static_cast<u32>(m_height), 1);
    fbb.SetRenderPass(rp);
    const VkFramebuffer fb = fbb.Create(dev->GetDevice(), false);
    if (!fb) return VK_NULL_HANDLE;
    m_framebuffers.push_back({depth_sampling, feedback_loop, fb, depth});
    // Listed on both sides, so that whichever texture is released first can remove it from the
    // other.
    if (depth) depth->m_framebuffers.push_back({depth_sampling, feedback_loop, fb, this});
    return fb;
}

// Without attachments the size has to be given by the caller. The result is in no texture's list,
// so the caller must destroy it.
VkFramebuffer GSTextureVK::CreateAttachmentlessFramebuffer(u32 width, u32 height) {
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    const VkRenderPass rp = dev->GetRenderPass(VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                               VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                               VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                               VK_ATTACHMENT_STORE_OP_DONT_CARE, false, false);
    if (!rp) return VK_NULL_HANDLE;
    VKFramebufferBuilder fbb;
    fbb.SetSize(width, height, 1);
    fbb.SetRenderPass(rp);
    return fbb.Create(dev->GetDevice(), false);
}
