// One draw of the hardware renderer: uniforms and textures, the destination-alpha test through the
// stencil, the render pass kept open while the targets allow, the draw and its two optional second passes.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKPendingClears.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include "common/Console.h"


namespace {

GSTextureVK* vk(GSTexture* t) {
    return static_cast<GSTextureVK*>(t);
}

// Makes a sampled texture readable and bound; true when it was transitioned.
bool prepare_sampled(GSDeviceVK* dev, GSTextureVK* t) {
    t->CommitPendingClear();
    bool moved = false;
    if (t->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
        dev->EndRenderPass();
        t->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        moved = true;
    }
    t->SetUseFenceCounter(dev->GetCurrentFenceCounter());
    return moved;
}

} // namespace

void GSDeviceVK::SetupStencilDATE(GSTextureVK* colour, GSTextureVK* depth, u8 datm, const GSVector4i& area) {
    EndRenderPass();
    if (colour) prepare_sampled(this, colour);
    SetUtilityTexture(colour, m_point_sampler);
    BindRenderTargets(nullptr, depth, area, 0);
    static constexpr u32 kShaders[4] = {4, 3, 6, 5}; // DATM_0, DATM_1 and their corrected forms
    const int index = ConvertPipelineIndex(MakeConvertRequest(kShaders[datm & 3]));
    SetPipeline(index >= 0 ? m_utility.convert_pipelines[static_cast<size_t>(index)] : VK_NULL_HANDLE);
    const VkClearValue cv{};
    const VkRect2D r{{area.left, area.top}, {static_cast<u32>(area.width()), static_cast<u32>(area.height())}};
    BeginClearRenderPass(m_utility.date_setup_render_pass, m_current_framebuffer, r, &cv, 1);
    const float w = static_cast<float>(depth->GetWidth()), h = static_cast<float>(depth->GetHeight());
    DrawUtilityRect({area.left / w, area.top / h, area.right / w, area.bottom / h},
                    {static_cast<float>(area.left), static_cast<float>(area.top), static_cast<float>(area.right),
                     static_cast<float>(area.bottom)},
                    {depth->GetWidth(), depth->GetHeight()});
    EndRenderPass();
}

void GSDeviceVK::BeginHWRenderPass(const TFXPipelineSelector& sel, const GSHWDrawConfig& config, GSTextureVK* colour,
                                   GSTextureVK* depth) {
    const VkAttachmentLoadOp cl = VKPendingLoadOp(colour), dl = VKPendingLoadOp(depth);
    VkClearValue clears[2]{};
    u32 n = 0;
    if (colour) {
        clears[n++] = VKColourClearValue(colour, sel.ps.colclip_hw);
        colour->SetState(GSTexture::State::Dirty);
    }
    if (depth) {
        clears[n++] = VKDepthClearValue(depth);
        depth->SetState(GSTexture::State::Dirty);
    }
    const bool stencil = config.destination_alpha == GSHWDrawConfig::DestinationAlphaMode::Stencil;
    const VkRenderPass rp =
        m_utility.tfx_render_passes[sel.rt][sel.ds][sel.ps.colclip_hw][stencil][sel.feedback_loop]
                                   [sel.depth_feedback_loop || sel.depth_sampling][VKLoadOpIndex(cl)][VKLoadOpIndex(dl)];
    const GSTextureVK* sized = colour ? colour : depth;
    const VkRect2D area{{0, 0}, {static_cast<u32>(sized->GetWidth()), static_cast<u32>(sized->GetHeight())}};
    const bool clears_any = cl == VK_ATTACHMENT_LOAD_OP_CLEAR || dl == VK_ATTACHMENT_LOAD_OP_CLEAR;
    BeginClearRenderPass(rp, m_current_framebuffer, area, clears, clears_any ? n : 0);
}

void GSDeviceVK::DrawBatch(const GSHWDrawConfig& config, u32 first_index, u32 count) {
    const VkCommandBuffer cmd = m_current_command_buffer;
    switch (static_cast<GSHWDrawConfig::VSExpand>(config.vs.expand)) {
        case GSHWDrawConfig::VSExpand::None:
            vkCmdDrawIndexed(cmd, count, 1, first_index, static_cast<s32>(m_vertex_first), 0);
            break;
        case GSHWDrawConfig::VSExpand::TriangleAA1:
            m_vertex_push = {m_vertex_first, first_index, 0, 0};
            if (m_vertex_push != m_last_vertex_push) {
                vkCmdPushConstants(cmd, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof m_vertex_push,
                                   m_vertex_push.data());
                m_last_vertex_push = m_vertex_push;
            }
            vkCmdDraw(cmd, count / 3 * 13, 1, 0, 0);
            break;
        default:
            m_vertex_push = {m_vertex_first, 0, 0, 0};
            if (m_vertex_push != m_last_vertex_push) {
                vkCmdPushConstants(cmd, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof m_vertex_push,
                                   m_vertex_push.data());
                m_last_vertex_push = m_vertex_push;
            }
            vkCmdDrawIndexed(cmd, count, 1, first_index, 0, 0);
            break;
    }
}

void GSDeviceVK::IssueHWDraw(const GSHWDrawConfig& config, GSTextureVK* colour_read, GSTextureVK* depth_read,
                             bool one_barrier, bool full_barrier) {
    if (!m_features.texture_barrier || (!one_barrier && !full_barrier)) {
        DrawBatch(config, m_index_first, m_index_count);
        return;
    }
    const bool fb_layout = UseFeedbackLoopLayout();
    const VkAccessFlags read = fb_layout ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;
    const VkImageLayout layout = fb_layout ? VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT : VK_IMAGE_LAYOUT_GENERAL;
    const VkDependencyFlags deps = VK_DEPENDENCY_BY_REGION_BIT | (fb_layout ? VK_DEPENDENCY_FEEDBACK_LOOP_BIT_EXT : 0);
    auto barriers = [&] {
        // Draws that read their own colour target through an input attachment with rasterization-order access
        // need no barrier inside the pass.
        if (colour_read && !m_features.framebuffer_fetch) {
            auto b = MakeVkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            b.dstAccessMask = read;
            b.oldLayout = b.newLayout = layout;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = colour_read->GetImage();
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(m_current_command_buffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, deps, 0, nullptr, 0, nullptr, 1, &b);
        }
        (void)depth_read;
    };
    if (full_barrier && config.barrier_draw_list) {
        u32 first = m_index_first;
        const u32 total = m_index_first + m_index_count;
        for (size_t i = 0; first < total; ++i) {
            const u32 count = static_cast<u32>(config.barrier_draw_list[i] & 0xFFFFFFFFu) * config.indices_per_primitive;
            barriers();
            DrawBatch(config, first, count);
            first += count;
        }
        return;
    }
    barriers();
    DrawBatch(config, m_index_first, m_index_count);
}

void GSDeviceVK::RenderHW(GSHWDrawConfig& config) {
    GSTextureVK* rt = vk(config.rt);
    GSTextureVK* ds = config.ps.rov_depth ? nullptr : vk(config.ds);
    GSTextureVK* tex = vk(config.tex);

    SetVSConstantBuffer(config.cb_vs);
    SetPSConstantBuffer(config.cb_ps);

    if (tex) {
        if (tex != vk(config.rt) && tex != vk(config.ds)) prepare_sampled(this, tex);
        SetTFXTexture(0, tex);
    }
    if (config.sampler.key != m_tfx_sampler_sel || !m_tfx_sampler) {
        const VkSampler sampler = GetSampler(config.sampler);
        // No sampler: the draw is dropped; the next one asks for it again.
        if (!sampler) return;
        m_tfx_sampler = sampler;
        m_tfx_sampler_sel = config.sampler.key;
        m_dirty_flags |= 1u;
    }
    if (config.pal) {
        prepare_sampled(this, vk(config.pal));
        SetTFXTexture(1, vk(config.pal));
    }
    if (config.blend.constant_enable) SetBlendConstant(config.blend.constant);
    if (config.topology == GSHWDrawConfig::Topology::Line)
        SetLineWidth(config.line_expand ? config.cb_ps.ScaleFactor[2] : 1.0f);

    if (config.destination_alpha == GSHWDrawConfig::DestinationAlphaMode::PrimIDTracking) {
        LogWarning("VK: Failed to allocate DATE image, aborting draw.");
        config.colclip_mode = 0;
        return;
    }

    TFXPipelineSelector sel;
    FillPipelineSelector(config, m_features.texture_barrier, &sel);
    GSTextureVK* colour = config.ps.rov_color ? nullptr : rt;

    using DA = GSHWDrawConfig::DestinationAlphaMode;
    const bool barriers = config.require_one_barrier || (config.require_full_barrier && m_features.texture_barrier);
    if (ds && (config.destination_alpha == DA::Stencil || (config.destination_alpha == DA::StencilOne && !barriers))) {
        SetupStencilDATE(colour, ds, config.datm, config.drawarea);
        config.destination_alpha = DA::Stencil;
    }

    if (!tex && (m_tfx_textures[0] == rt || m_tfx_textures[0] == vk(config.ds))) SetTFXTexture(0, nullptr);

    // An open pass keeps its depth attachment for a draw to the same colour target without one.
    if (InRenderPass() && colour && colour == m_current_colour && !ds && !config.ps.rov_depth && m_current_depth &&
        m_current_depth != tex && m_current_depth->GetWidth() == colour->GetWidth() &&
        m_current_depth->GetHeight() == colour->GetHeight()) {
        ds = m_current_depth;
        sel.ds = 1;
        sel.feedback_loop |= (m_current_target_flags & 1) != 0;
        sel.depth_sampling |= (m_current_target_flags & 2) != 0;
        sel.depth_feedback_loop |= (m_current_target_flags & 4) != 0;
    }

    if (sel.feedback_loop && colour) SetTFXTexture(2, colour);
    else SetTFXTexture(2, nullptr);
    if (sel.depth_feedback_loop && ds) SetTFXTexture(4, ds);
    else SetTFXTexture(4, nullptr);

    const u8 flags = (sel.feedback_loop ? 1 : 0) | (sel.depth_sampling ? 2 : 0) | (sel.depth_feedback_loop ? 4 : 0);
    if (colour || ds) BindRenderTargets(colour, ds, config.scissor, flags);
    if (colour) colour->SetUseFenceCounter(GetCurrentFenceCounter());
    if (ds) ds->SetUseFenceCounter(GetCurrentFenceCounter());
    if (!InRenderPass() && (colour || ds)) BeginHWRenderPass(sel, config, colour, ds);

    if (config.destination_alpha == DA::StencilOne && ds) {
        VkClearAttachment ca{};
        ca.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
        ca.clearValue.depthStencil = {0.0f, 1u};
        const GSVector4i& a = config.drawarea;
        const VkClearRect cr{{{a.left, a.top}, {static_cast<u32>(a.width()), static_cast<u32>(a.height())}}, 0, 1};
        if (m_features.stencil_buffer) vkCmdClearAttachments(m_current_command_buffer, 1, &ca, 1, &cr);
    }

    using Expand = GSHWDrawConfig::VSExpand;
    const Expand expand = static_cast<Expand>(config.vs.expand);
    if (!IASetVertexBuffer(config.verts, 32, config.nverts, expand == Expand::Sprite ? 2 : 1)) return;
    if (expand == Expand::Point || expand == Expand::Sprite) {
        m_index_first = 0;
        m_index_count = config.nindices;
        SetIndexBuffer(m_expand_index_buffer);
    } else if (expand == Expand::TriangleAA1) {
        if (!UploadIndices(m_vs_resource_stream_buffer, config.indices, config.nindices)) return;
        SetVSConstantBuffer(config.cb_vs);
    } else {
        if (!UploadIndices(m_index_stream_buffer, config.indices, config.nindices)) return;
        SetIndexBuffer(m_index_stream_buffer.GetBuffer());
    }

    if (const VkPipeline p = LookupTFXPipeline(sel)) {
        SetPipeline(p);
        if (ApplyTFXDrawState(false))
            IssueHWDraw(config, sel.feedback_loop ? colour : nullptr, sel.depth_feedback_loop ? ds : nullptr,
                        config.require_one_barrier, config.require_full_barrier);
    }

    if (config.blend_multi_pass.enable) {
        if (config.blend_multi_pass.blend.constant_enable) SetBlendConstant(config.blend_multi_pass.blend.constant);
        sel.bs = config.blend_multi_pass.blend;
        sel.ps.no_color1 = config.blend_multi_pass.no_color1;
        sel.ps.blend_hw = config.blend_multi_pass.blend_hw;
        sel.ps.dither = config.blend_multi_pass.dither;
        if (const VkPipeline p = LookupTFXPipeline(sel)) {
            SetPipeline(p);
            if (ApplyTFXDrawState(false)) DrawBatch(config, m_index_first, m_index_count);
        }
    }

    if (config.alpha_second_pass.enable) {
        if (config.alpha_second_pass.ps_aref != config.cb_ps.FogColor_AREF[3]) {
            config.cb_ps.FogColor_AREF[3] = config.alpha_second_pass.ps_aref;
            SetPSConstantBuffer(config.cb_ps);
        }
        sel.ps = config.alpha_second_pass.ps;
        sel.cms = config.alpha_second_pass.colormask;
        sel.dss = config.alpha_second_pass.dss;
        sel.bs = config.blend;
        if (const VkPipeline p = LookupTFXPipeline(sel)) {
            SetPipeline(p);
            if (ApplyTFXDrawState(false))
                IssueHWDraw(config, sel.feedback_loop ? colour : nullptr, sel.depth_feedback_loop ? ds : nullptr,
                            config.alpha_second_pass.require_one_barrier, config.alpha_second_pass.require_full_barrier);
        }
    }
    config.colclip_mode = 0;
}
