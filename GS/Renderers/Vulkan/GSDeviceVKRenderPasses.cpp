// The render-pass cache: one render pass per combination of attachments, operations and feedback.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"

namespace {
// Depth is loaded and tested in the early stage but may also be tested, and is stored, in the late
// one, so a dependency on depth access has to name both.
constexpr VkPipelineStageFlags kDepthTestStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
} // namespace

// Packs a render pass description into 27 bits. Formats get 8 bits each, so their values must stay
// below 256; load operations get two bits and store operations one, which fits LOAD, CLEAR and
// DONT_CARE, and STORE and DONT_CARE. Colour format 37 with depth format 130, a colour CLEAR and
// zero elsewhere gives 0x18225.
u32 GSDeviceVK::RenderPassKey(VkFormat color_format, VkFormat depth_format, VkAttachmentLoadOp color_load,
                              VkAttachmentStoreOp color_store, VkAttachmentLoadOp depth_load,
                              VkAttachmentStoreOp depth_store, VkAttachmentLoadOp stencil_load,
                              VkAttachmentStoreOp stencil_store, bool color_feedback_loop, bool depth_sampling) {
    return static_cast<u32>(color_format) | (static_cast<u32>(depth_format) << 8) |
           (static_cast<u32>(color_load) << 16) | (static_cast<u32>(color_store) << 18) |
           (static_cast<u32>(depth_load) << 19) | (static_cast<u32>(depth_store) << 21) |
           (static_cast<u32>(stencil_load) << 22) | (static_cast<u32>(stencil_store) << 24) |
           (static_cast<u32>(color_feedback_loop) << 25) | (static_cast<u32>(depth_sampling) << 26);
}

// A failed creation returns null and is not cached, so the next request tries again. Callers have
// to test the result.
VkRenderPass GSDeviceVK::GetRenderPass(VkFormat color_format, VkFormat depth_format, VkAttachmentLoadOp color_load,
                                       VkAttachmentStoreOp color_store, VkAttachmentLoadOp depth_load,
                                       VkAttachmentStoreOp depth_store, VkAttachmentLoadOp stencil_load,
                                       VkAttachmentStoreOp stencil_store, bool color_feedback_loop,
                                       bool depth_sampling) {
    const u32 key = RenderPassKey(color_format, depth_format, color_load, color_store, depth_load, depth_store,
                                  stencil_load, stencil_store, color_feedback_loop, depth_sampling);
    const auto it = m_render_pass_cache.find(key);
    return it != m_render_pass_cache.end() ? it->second : CreateCachedRenderPass(key);
}

// Rebuilds the whole description from the key, so these shifts must agree with RenderPassKey. The
// feature flags read below also shape the pass but are not in the key; they must not change while
// the cache holds passes.
VkRenderPass GSDeviceVK::CreateCachedRenderPass(u32 key) {
    const VkFormat color = static_cast<VkFormat>(key & 0xFF);
    const VkFormat depth = static_cast<VkFormat>((key >> 8) & 0xFF);
    const bool color_feedback = (key >> 25) & 1;
    const bool depth_sampling = (key >> 26) & 1;
    const bool fb_layout = UseFeedbackLoopLayout();
    const bool fetch = m_features.framebuffer_fetch;

    VkAttachmentDescription attachments[2] = {};
    VkAttachmentReference color_ref{}, depth_ref{}, input_refs[2] = {};
    VkSubpassDependency deps[3] = {};
    u32 num_attachments = 0, num_inputs = 0, num_deps = 0;
    auto sub = VkSubpassDescription{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    // With the feedback loop layout, shaders read the attachment as a sampled texture; without it,
    // also as an input attachment.
    const VkAccessFlags feedback_read =
        fb_layout ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    const VkDependencyFlags dep_flags =
        VK_DEPENDENCY_BY_REGION_BIT | (fb_layout ? VK_DEPENDENCY_FEEDBACK_LOOP_BIT_EXT : 0);

    if (color != VK_FORMAT_UNDEFINED) {
        // The same layout is used on entry and exit, so the pass makes no transition of its own.
        // The image must already be in this layout when the pass begins.
        const VkImageLayout layout = color_feedback ? (fb_layout ? VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT
                                                                 : VK_IMAGE_LAYOUT_GENERAL)
                                                    : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments[num_attachments] = {0, color, VK_SAMPLE_COUNT_1_BIT,
                                        static_cast<VkAttachmentLoadOp>((key >> 16) & 3),
                                        static_cast<VkAttachmentStoreOp>((key >> 18) & 1),
                                        VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, layout,
                                        layout};
        color_ref = {num_attachments, layout};
        sub.colorAttachmentCount = 1;
        sub.pColorAttachments = &color_ref;
        if (color_feedback && !fb_layout) input_refs[num_inputs++] = color_ref;
        // A dependency of the subpass on itself is what permits a pipeline barrier inside the
        // pass; here it makes colour writes visible to later fragment shader reads. Framebuffer
        // fetch needs no such barrier.
        if (color_feedback && !fetch)
            deps[num_deps++] = {0, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                feedback_read, dep_flags};
        ++num_attachments;
    }
    if (depth != VK_FORMAT_UNDEFINED) {
        // Depth that is tested and sampled in the same pass needs a layout that allows both. That
        // is GENERAL, unless depth feedback and the feedback loop layout are both available.
        VkImageLayout layout = depth_sampling ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        if (depth_sampling && m_features.depth_feedback_loop && fb_layout)
            layout = VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT;
        attachments[num_attachments] = {0, depth, VK_SAMPLE_COUNT_1_BIT,
                                        static_cast<VkAttachmentLoadOp>((key >> 19) & 3),
                                        static_cast<VkAttachmentStoreOp>((key >> 21) & 1),
                                        static_cast<VkAttachmentLoadOp>((key >> 22) & 3),
                                        static_cast<VkAttachmentStoreOp>((key >> 24) & 1), layout, layout};
        // The index is 1 after a colour attachment and 0 in a pass with depth alone.
        depth_ref = {num_attachments, layout};
        sub.pDepthStencilAttachment = &depth_ref;
        if (depth_sampling && !fb_layout) {
            // The shaders read the depth at input slot 1 whether or not they read the colour.
            if (num_inputs == 0) input_refs[num_inputs++] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
            input_refs[num_inputs++] = depth_ref;
        }
        // Two more dependencies join the one from colour, which fills the three slots of deps.
        if (depth_sampling) {
            deps[num_deps++] = {0, 0, kDepthTestStages, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                feedback_read, dep_flags};
            // The pass's later depth tests and its store wait for the shader's reads (OrderDepthReads).
            deps[num_deps++] = {0, 0, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kDepthTestStages, 0,
                                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                dep_flags};
        }
        ++num_attachments;
    }
    sub.inputAttachmentCount = num_inputs;
    sub.pInputAttachments = num_inputs ? input_refs : nullptr;
    // With this flag, overlapping fragments read and write the colour attachment in primitive
    // order without explicit barriers.
    if (color_feedback && m_core.optional_extensions.vk_ext_rasterization_order_attachment_access)
        sub.flags = VK_SUBPASS_DESCRIPTION_RASTERIZATION_ORDER_ATTACHMENT_COLOR_ACCESS_BIT_EXT;

    auto ci = MakeVkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    ci.attachmentCount = num_attachments;
    ci.pAttachments = num_attachments ? attachments : nullptr;
    ci.subpassCount = 1;
    ci.pSubpasses = &sub;
    ci.dependencyCount = num_deps;
    ci.pDependencies = num_deps ? deps : nullptr;
    VkRenderPass rp = VK_NULL_HANDLE;
    const VkResult res = vkCreateRenderPass(m_core.device, &ci, nullptr, &rp);
    if (res != VK_SUCCESS) {
        LogVulkanError("CreateCachedRenderPass", res, "vkCreateRenderPass failed: ");
        return VK_NULL_HANDLE;
    }
    m_render_pass_cache.emplace(key, rp);
    return rp;
}

// Gives the pass to use when rendering is interrupted and resumed: each CLEAR becomes LOAD, so
// that the restart does not wipe what was drawn. Key 0x18225 becomes 0x08225, as LOAD is 0. The
// search runs over the values, because only the handle is known; a handle that is not in the cache
// comes back unchanged.
VkRenderPass GSDeviceVK::GetRestartRenderPass(VkRenderPass render_pass) {
    for (const auto& [key, rp] : m_render_pass_cache) {
        if (rp != render_pass) continue;
        u32 new_key = key;
        const u32 clear = VK_ATTACHMENT_LOAD_OP_CLEAR, load = VK_ATTACHMENT_LOAD_OP_LOAD;
        // The positions of the colour, depth and stencil load operations in RenderPassKey.
        for (u32 shift : {16u, 19u, 22u}) {
            if (((new_key >> shift) & 3) == clear) new_key = (new_key & ~(3u << shift)) | (load << shift);
        }
        if (new_key == key) return render_pass;
        const auto it = m_render_pass_cache.find(new_key);
        // Creation adds to the map being walked here, so the function has to return now rather
        // than go on with the loop. The result can be null.
        return it != m_render_pass_cache.end() ? it->second : CreateCachedRenderPass(new_key);
    }
    return render_pass;
}

// Makes later depth tests and writes wait for fragment shader reads already recorded. It must be
// called inside a pass created with depth_sampling, whose second depth dependency has the same
// stages, access and flags; Vulkan allows the barrier only with such a match.
void GSDeviceVK::OrderDepthReads() {
    auto b = MakeVkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    // The source access stays empty: for a write after a read, waiting for the stage is enough, as
    // there is no written data to make visible.
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    const VkDependencyFlags flags =
        VK_DEPENDENCY_BY_REGION_BIT | (UseFeedbackLoopLayout() ? VK_DEPENDENCY_FEEDBACK_LOOP_BIT_EXT : 0);
    vkCmdPipelineBarrier(m_current_command_buffer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kDepthTestStages, flags, 1,
                         &b, 0, nullptr, 0, nullptr);
    AddPerfCount(GSPerfCounters::Barriers);
}

// Ends any open pass first, since passes cannot nest. No clear values are supplied, so render_pass
// must not have a CLEAR load operation; BeginPresentPass begins its own pass for that reason.
void GSDeviceVK::BeginRenderPass(VkRenderPass render_pass, VkFramebuffer framebuffer, const VkRect2D& area) {
    EndRenderPass();
    auto bi = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    bi.renderPass = render_pass;
    bi.framebuffer = framebuffer;
    bi.renderArea = area;
    vkCmdBeginRenderPass(m_current_command_buffer, &bi, VK_SUBPASS_CONTENTS_INLINE);
    m_current_render_pass = render_pass;
}

// Does nothing when no pass is open, so callers can use it freely before work that a render pass
// forbids, such as dispatches, image clears and submits.
void GSDeviceVK::EndRenderPass() {
    if (!m_current_render_pass) return;
    m_current_render_pass = VK_NULL_HANDLE;
    AddPerfCount(GSPerfCounters::RenderPasses);
    vkCmdEndRenderPass(m_current_command_buffer);
}
