// The draw state: what is bound, one dirty bit per item, and the two steps that record only what changed
// before a hardware or a utility draw.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"

#include "common/Console.h"

#include <cstring>

// Keeps a cached copy of what is bound and records commands only for what changed. The Set methods
// compare against the cache and raise a dirty bit, and ApplyTFXDrawState or ApplyUtilityDrawState
// turns the bits into commands just before a draw. The two kinds of draw use different pipeline
// layouts, so switching between them binds their descriptors again, while index buffer, pipeline,
// viewport and the like are shared. ResetBoundDrawState must run for a new command buffer, which
// starts with nothing bound.
void GSDeviceVK::InitializeDrawState() {
    m_point_sampler = GetSampler(GSHWDrawConfig::SamplerSelector(0));
    m_linear_sampler = GetSampler(GSHWDrawConfig::SamplerSelector(4));
    ResetBoundDrawState();
}

// Makes the cache match an empty command buffer. The dummy texture and the point sampler must
// exist by now, since they fill the slots.
void GSDeviceVK::ResetBoundDrawState() {
    m_dirty_flags = DIRTY_FLAG_ALL;
    m_tfx_textures.fill(m_dummy_texture.get());
    m_utility_texture = m_dummy_texture.get();
    m_tfx_sampler = m_utility_sampler = m_point_sampler;
    // Key 0 is the selector that the point sampler was made from, so the key and the sampler
    // agree.
    m_tfx_sampler_sel = 0;
    m_current_pipeline = VK_NULL_HANDLE;
    m_current_pipeline_layout = PipelineLayoutKind::None;
    m_current_framebuffer = VK_NULL_HANDLE;
    m_current_colour = m_current_depth = nullptr;
    m_current_target_flags = 0;
    m_index_buffer = VK_NULL_HANDLE;
    // A new recording holds no push constants: the next draw pushes whatever it has.
    m_last_vertex_push.fill(~0u);
    // The vertex buffer is bound once per recording at offset 0. Draws find their vertices through
    // the first-vertex value instead of another bind.
    if (m_current_command_buffer && m_vertex_stream_buffer.IsValid()) {
        const VkDeviceSize offset = 0;
        const VkBuffer vb = m_vertex_stream_buffer.GetBuffer();
        vkCmdBindVertexBuffers(m_current_command_buffer, 0, 1, &vb, &offset);
    }
}

// Null stands for the dummy texture, so a slot holds a valid view. The bit number equals the
// binding, for example binding 5 raises 0x20.
void GSDeviceVK::SetTFXTexture(u32 binding, GSTextureVK* tex) {
    if (!tex) tex = m_dummy_texture.get();
    if (m_tfx_textures[binding] == tex) return;
    m_tfx_textures[binding] = tex;
    m_dirty_flags |= 1u << binding;
}

// Texture and sampler share one descriptor, so a change of either raises the one bit.
void GSDeviceVK::SetUtilityTexture(GSTextureVK* tex, VkSampler sampler) {
    if (!tex) tex = m_dummy_texture.get();
    if (m_utility_texture == tex && m_utility_sampler == sampler) return;
    m_utility_texture = tex;
    m_utility_sampler = sampler;
    m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE;
}

// The bind is delayed until the next draw, so pipelines set and replaced in between cost no
// command.
void GSDeviceVK::SetPipeline(VkPipeline pipeline) {
    if (m_current_pipeline == pipeline) return;
    m_current_pipeline = pipeline;
    m_dirty_flags |= DIRTY_FLAG_PIPELINE;
}

void GSDeviceVK::SetIndexBuffer(VkBuffer buffer) {
    if (m_index_buffer == buffer) return;
    m_index_buffer = buffer;
    m_dirty_flags |= DIRTY_FLAG_INDEX_BUFFER;
}

void GSDeviceVK::SetBlendConstant(u8 constant) {
    if (m_blend_constant == constant) return;
    m_blend_constant = constant;
    m_dirty_flags |= DIRTY_FLAG_BLEND_CONSTANTS;
}

void GSDeviceVK::SetLineWidth(float width) {
    if (m_line_width == width) return;
    m_line_width = width;
    m_dirty_flags |= DIRTY_FLAG_LINE_WIDTH;
}

void GSDeviceVK::SetViewport(const VkViewport& vp) {
    // The structure is six floats without padding, so comparing bytes is sound. At worst 0 and -0
    // count as different, which costs one extra command.
    if (std::memcmp(&vp, &m_viewport, sizeof vp) == 0) return;
    m_viewport = vp;
    m_dirty_flags |= DIRTY_FLAG_VIEWPORT;
}

void GSDeviceVK::SetScissor(const GSVector4i& rc) {
    if (m_scissor == rc) return;
    m_scissor = rc;
    m_dirty_flags |= DIRTY_FLAG_SCISSOR;
}

// Only the cached block changes here. The upload waits for the draw, so several changes before it
// take up stream space once.
void GSDeviceVK::SetVSConstantBuffer(const GSHWDrawConfig::VSConstantBuffer& cb) {
    if (std::memcmp(&cb, &m_vs_cb_cache, sizeof cb) == 0) return;
    m_vs_cb_cache = cb;
    m_dirty_flags |= DIRTY_FLAG_VS_CONSTANT_BUFFER;
}

void GSDeviceVK::SetPSConstantBuffer(const GSHWDrawConfig::PSConstantBuffer& cb) {
    if (std::memcmp(&cb, &m_ps_cb_cache, sizeof cb) == 0) return;
    m_ps_cb_cache = cb;
    m_dirty_flags |= DIRTY_FLAG_PS_CONSTANT_BUFFER;
}

namespace {

// Reserves and fills one constant block; false when the stream has no room.
bool upload_constants(VKStreamBuffer& sb, const void* data, u32 size, u32 align, u32* offset) {
    if (!sb.ReserveMemory(size, align)) return false;
    *offset = sb.GetCurrentOffset();
    std::memcpy(sb.GetCurrentHostPointer(), data, size);
    sb.Commit(size);
    return true;
}

} // namespace

// Brings the command buffer in line with the cache for a hardware draw. When uniform space runs
// out it submits the command buffer and tries once more, unless fail_hard forbids that. On false
// nothing may be drawn.
bool GSDeviceVK::ApplyTFXDrawState(bool fail_hard) {
    // A pending utility texture does not matter to this kind of draw, so its bit is left out of
    // the test and kept for later.
    if (m_current_pipeline_layout == PipelineLayoutKind::TFX && (m_dirty_flags & ~DIRTY_FLAG_UTILITY_TEXTURE) == 0)
        return true;
    // Dynamic uniform offsets must be multiples of this device limit.
    const u32 align = static_cast<u32>(m_core.device_properties.limits.minUniformBufferOffsetAlignment);
    u32 flags = 0;
    for (int attempt = 0;; ++attempt) {
        // Bits add up over the attempts. A submit marks more state dirty, and the second round has
        // to cover both what was taken before and what the submit lost.
        flags |= m_dirty_flags & ~DIRTY_FLAG_UTILITY_TEXTURE;
        m_dirty_flags &= DIRTY_FLAG_UTILITY_TEXTURE;
        const char* failed = nullptr;
        if ((flags & DIRTY_FLAG_VS_CONSTANT_BUFFER) &&
            !upload_constants(m_vertex_uniform_stream_buffer, &m_vs_cb_cache, sizeof m_vs_cb_cache, align,
                              &m_uniform_offsets[0]))
            failed = "vertex";
        else if ((flags & DIRTY_FLAG_PS_CONSTANT_BUFFER) &&
                 !upload_constants(m_fragment_uniform_stream_buffer, &m_ps_cb_cache, sizeof m_ps_cb_cache, align,
                                   &m_uniform_offsets[1]))
            failed = "pixel";
        if (!failed) break;
        if (fail_hard || attempt > 0) {
            LogError("VK: Failed to reserve %s uniform space", failed);
            // The bits go back, so the next draw tries the same work again instead of trusting
            // state that was not recorded.
            m_dirty_flags |= flags;
            return false;
        }
        ExecuteCommandBufferForReason(false, failed[0] == 'v' ? "Ran out of vertex uniform space"
                                                              : "Ran out of pixel uniform space");
    }
    // New uniform data sits at a new offset, which takes effect when the descriptor set is bound
    // again.
    if (flags & (DIRTY_FLAG_VS_CONSTANT_BUFFER | DIRTY_FLAG_PS_CONSTANT_BUFFER)) flags |= DIRTY_FLAG_TFX_UBO;

    // Read after the loop, because a submit inside it replaces the command buffer.
    const VkCommandBuffer cmd = m_current_command_buffer;
    if (m_current_pipeline_layout != PipelineLayoutKind::TFX) {
        m_current_pipeline_layout = PipelineLayoutKind::TFX;
        // Feedback bindings must be in a layout a shader may read.
        for (u32 b : {2u, 4u}) {
            GSTextureVK* t = m_tfx_textures[b];
            // A binding in some other layout gets the dummy texture, as a descriptor must name a
            // layout that is valid for reading.
            if (t && t->GetLayout() != GSTextureVK::Layout::ShaderReadOnly &&
                t->GetLayout() != GSTextureVK::Layout::FeedbackLoop)
                m_tfx_textures[b] = m_dummy_texture.get();
        }
        // Descriptors and push constants from the other layout cannot be relied on, so all of them
        // are recorded again.
        flags |= DIRTY_FLAG_TFX_TEXTURES | DIRTY_FLAG_TFX_UBO | DIRTY_FLAG_VS_PUSH;
    }
    if (flags & DIRTY_FLAG_TFX_UBO) {
        // The two dynamic offsets are the vertex block's and then the pixel block's, in binding
        // order.
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m_tfx_pipeline_layout, 0, 1,
                                &m_tfx_descriptor_set, 2, m_uniform_offsets.data());
        CountStateCommand();
    }
    if ((flags & DIRTY_FLAG_VS_PUSH) && m_features.vs_expand && m_vertex_push != m_last_vertex_push) {
        vkCmdPushConstants(cmd, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof m_vertex_push,
                           m_vertex_push.data());
        m_last_vertex_push = m_vertex_push;
        CountStateCommand();
    }
    if (flags & DIRTY_FLAG_TFX_TEXTURES) {
        VKDescriptorUpdateBuilder dub;
        // This is the same choice as in IssueHWDraw: without the feedback loop layout, the
        // attachments are read as input attachments in the general layout.
        const bool input_attachments = m_features.texture_barrier && !UseFeedbackLoopLayout();
        for (u32 b = 0; b < kNumTFXTextures; ++b) {
            // Pushed descriptors stay valid until overwritten, so bindings without a dirty bit are
            // skipped.
            if (!(flags & (1u << b))) continue;
            GSTextureVK* t = m_tfx_textures[b] ? m_tfx_textures[b] : m_dummy_texture.get();
            if (b == 0) {
                dub.AddCombinedImageSamplerDescriptorWrite(VK_NULL_HANDLE, 0, t->GetView(), m_tfx_sampler,
                                                           t->GetImageLayout());
            } else if ((b == 2 || b == 4) && input_attachments) {
                dub.AddInputAttachmentDescriptorWrite(VK_NULL_HANDLE, b, t->GetView(), VK_IMAGE_LAYOUT_GENERAL);
            } else if (b == 5 || b == 6) {
                dub.AddStorageImageDescriptorWrite(VK_NULL_HANDLE, b, t->GetView(), VK_IMAGE_LAYOUT_GENERAL);
            } else {
                dub.AddImageDescriptorWrite(VK_NULL_HANDLE, b, t->GetView(), t->GetImageLayout());
            }
        }
        dub.PushUpdate(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m_tfx_pipeline_layout, 1, false);
        CountStateCommand();
    }
    // The same fixed state both layouts share.
    m_dirty_flags |= flags & (DIRTY_FLAG_INDEX_BUFFER | DIRTY_FLAG_PIPELINE | DIRTY_FLAG_VIEWPORT |
                              DIRTY_FLAG_SCISSOR | DIRTY_FLAG_BLEND_CONSTANTS | DIRTY_FLAG_LINE_WIDTH);
    ApplyFixedDrawState();
    return true;
}

// Records the state that is independent of the pipeline layout. A null index buffer or pipeline is
// skipped with its bit cleared, and setting a real one later raises the bit again.
void GSDeviceVK::ApplyFixedDrawState() {
    const VkCommandBuffer cmd = m_current_command_buffer;
    const u32 flags = m_dirty_flags;
    m_dirty_flags &= ~(DIRTY_FLAG_INDEX_BUFFER | DIRTY_FLAG_PIPELINE | DIRTY_FLAG_VIEWPORT | DIRTY_FLAG_SCISSOR |
                       DIRTY_FLAG_BLEND_CONSTANTS | DIRTY_FLAG_LINE_WIDTH);
    if ((flags & DIRTY_FLAG_INDEX_BUFFER) && m_index_buffer) {
        // The buffer is bound from its start with 16-bit indices. The draw's first index selects
        // the range.
        vkCmdBindIndexBuffer(cmd, m_index_buffer, 0, VK_INDEX_TYPE_UINT16);
        CountStateCommand();
    }
    if ((flags & DIRTY_FLAG_PIPELINE) && m_current_pipeline) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m_current_pipeline);
        CountStateCommand();
    }
    if (flags & DIRTY_FLAG_VIEWPORT) {
        vkCmdSetViewport(cmd, 0, 1, &m_viewport);
        CountStateCommand();
    }
    if (flags & DIRTY_FLAG_SCISSOR) {
        // An inverted rectangle has a negative size, which as unsigned would wrap: -1 would become
        // 4294967295. It is cut to an empty scissor instead.
        const VkRect2D r{{m_scissor.left, m_scissor.top},
                         {static_cast<u32>(std::max(m_scissor.width(), 0)), static_cast<u32>(std::max(m_scissor.height(), 0))}};
        vkCmdSetScissor(cmd, 0, 1, &r);
        CountStateCommand();
    }
    if (flags & DIRTY_FLAG_BLEND_CONSTANTS) {
        // The scale puts 128 at 1.0, so 64 gives 0.5 and 255 gives about 1.99.
        const float c = static_cast<float>(m_blend_constant) / 128.0f;
        const float constants[4] = {c, c, c, c};
        vkCmdSetBlendConstants(cmd, constants);
        CountStateCommand();
    }
    if (flags & DIRTY_FLAG_LINE_WIDTH) {
        vkCmdSetLineWidth(cmd, m_line_width);
        CountStateCommand();
    }
}

// The counterpart of ApplyTFXDrawState for utility rectangles, with one texture and no uniform
// blocks.
void GSDeviceVK::ApplyUtilityDrawState() {
    if (m_current_pipeline_layout == PipelineLayoutKind::Utility && m_dirty_flags == 0) return;
    const u32 flags = m_dirty_flags;
    // Bits of the hardware draw's textures and constants are kept, since this draw does not use
    // them and the next hardware draw must still record them.
    m_dirty_flags &= ~(DIRTY_FLAG_UTILITY_TEXTURE);
    if (m_current_pipeline_layout != PipelineLayoutKind::Utility || (flags & DIRTY_FLAG_UTILITY_TEXTURE)) {
        // Recording the switch makes the next hardware draw bind all its descriptors again. Both
        // layouts use descriptor set 0, so this push disturbs the uniform set.
        m_current_pipeline_layout = PipelineLayoutKind::Utility;
        VKDescriptorUpdateBuilder dub;
        GSTextureVK* t = m_utility_texture ? m_utility_texture : m_dummy_texture.get();
        dub.AddCombinedImageSamplerDescriptorWrite(VK_NULL_HANDLE, 0, t->GetView(), m_utility_sampler,
                                                   t->GetImageLayout());
        dub.PushUpdate(m_current_command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, m_utility_pipeline_layout, 0,
                       false);
        CountStateCommand();
    }
    ApplyFixedDrawState();
}

// Removes a texture from the cached state so that no later draw refers to it.
void GSDeviceVK::UnbindTexture(GSTextureVK* tex) {
    for (u32 b = 0; b < kNumTFXTextures; ++b) {
        // The search goes on after a match, because one texture can sit in several slots, such as
        // the texture slot and a read binding.
        if (m_tfx_textures[b] != tex) continue;
        m_tfx_textures[b] = m_dummy_texture.get();
        m_dirty_flags |= 1u << b;
    }
    if (m_utility_texture == tex) {
        m_utility_texture = m_dummy_texture.get();
        m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE;
    }
    if (tex && (m_current_colour == tex || m_current_depth == tex)) {
        // An attachment must not go away under an open pass. Without a command buffer there is no
        // pass to end.
        if (m_current_command_buffer) EndRenderPass();
        m_current_framebuffer = VK_NULL_HANDLE;
        // Both targets are forgotten, even if just one matches, because the framebuffer refers to
        // them together.
        m_current_colour = m_current_depth = nullptr;
    }
}
