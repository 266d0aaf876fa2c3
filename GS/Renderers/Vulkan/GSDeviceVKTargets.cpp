// Render targets and render passes, mid-frame submissions, vertex and index uploads, utility quads,
// copies and the sampler cache.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKPendingClears.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>


// Records work into the device's current command buffer: it binds targets, opens passes, streams
// vertices and indices, copies rectangles and hands out samplers. BindRenderTargets picks the
// framebuffer and layouts but opens no pass; BeginUtilityRenderPass does so afterwards, turns a
// target's pending clear into the load op and ends in BeginClearRenderPass. The current pass,
// area, targets and flags stay in members so that a submission in mid-pass can reopen what it
// broke off. Uploads may cause such a submission, so draw state is applied after them.
void GSDeviceVK::BeginClearRenderPass(VkRenderPass render_pass, VkFramebuffer framebuffer, const VkRect2D& area,
                                      const VkClearValue* clears, u32 num_clears) {
    EndRenderPass();
    auto bi = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    bi.renderPass = render_pass;
    bi.framebuffer = framebuffer;
    bi.renderArea = area;
    bi.clearValueCount = num_clears;
    bi.pClearValues = num_clears ? clears : nullptr;
    vkCmdBeginRenderPass(m_current_command_buffer, &bi, VK_SUBPASS_CONTENTS_INLINE);
    m_current_render_pass = render_pass;
    m_current_render_area = area;
}

// Flag value 1 asks for colour feedback, and 2 and 4 both select a framebuffer whose depth can be
// sampled. A changed target or flag ends the pass, and pending clears then wait for the next
// pass's load op. With unchanged bindings an open pass goes on.
void GSDeviceVK::BindRenderTargets(GSTextureVK* colour, GSTextureVK* depth, const GSVector4i& scissor, u8 flags) {
    const bool changed = colour != m_current_colour || depth != m_current_depth || flags != m_current_target_flags ||
                         !m_current_framebuffer;
    if (changed) {
        EndRenderPass();
        if (colour)
            m_current_framebuffer = colour->GetLinkedFramebuffer(depth, (flags & 1) != 0, (flags & 6) != 0);
        else if (depth)
            m_current_framebuffer = depth->GetLinkedFramebuffer(nullptr, false, (flags & 6) != 0);
        else
            m_current_framebuffer = m_dummy_framebuffer;
    } else if (InRenderPass()) {
        // Pending clears of targets already bound are done inside the pass.
        VkClearAttachment ca[2]{};
        u32 n = 0;
        if (colour && colour->GetState() == GSTexture::State::Cleared) {
            ca[n].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            ca[n].colorAttachment = 0;
            ca[n++].clearValue = VKColourClearValue(colour);
            colour->SetState(GSTexture::State::Dirty);
        } else if (colour && colour->GetState() == GSTexture::State::Invalidated) {
            colour->SetState(GSTexture::State::Dirty);
        }
        if (depth && depth->GetState() == GSTexture::State::Cleared) {
            ca[n].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            ca[n++].clearValue = VKDepthClearValue(depth);
            depth->SetState(GSTexture::State::Dirty);
        } else if (depth && depth->GetState() == GSTexture::State::Invalidated) {
            depth->SetState(GSTexture::State::Dirty);
        }
        if (n) {
            const GSTextureVK* t = colour ? colour : depth;
            // The scissor is ignored here, because a pending clear applies to the whole texture.
            const VkClearRect cr{{{0, 0}, {static_cast<u32>(t->GetWidth()), static_cast<u32>(t->GetHeight())}}, 0, 1};
            vkCmdClearAttachments(m_current_command_buffer, n, ca, 1, &cr);
        }
    }
    m_current_colour = colour;
    m_current_depth = depth;
    m_current_target_flags = flags;
    // Layout changes are not allowed inside a render pass. If one is still open here, neither
    // targets nor flags have changed since it was bound.
    if (!InRenderPass()) {
        if (colour)
            colour->TransitionLayout((flags & 1) ? GSTextureVK::Layout::FeedbackLoop
                                                 : GSTextureVK::Layout::ColorAttachment);
        if (depth) {
            GSTextureVK::Layout l = GSTextureVK::Layout::DepthStencilAttachment;
            // Value 4 wins over 2. With 2 alone, General takes the place of FeedbackLoop where
            // depth feedback is not supported.
            if (flags & 4) l = GSTextureVK::Layout::FeedbackLoop;
            else if (flags & 2) l = m_features.depth_feedback_loop ? GSTextureVK::Layout::FeedbackLoop
                                                                    : GSTextureVK::Layout::General;
            if (depth->GetLayout() != l) {
                depth->TransitionLayout(l);
                // A texture descriptor names the layout its image is read in, so a new depth
                // layout means the bindings must be written again.
                m_dirty_flags |= DIRTY_FLAG_TFX_TEXTURES;
            }
        }
    }
    const GSTextureVK* sized = colour ? colour : depth;
    const float w = sized ? static_cast<float>(sized->GetWidth()) : 1.0f;
    const float h = sized ? static_cast<float>(sized->GetHeight()) : 1.0f;
    SetViewport({0.0f, 0.0f, w, h, 0.0f, 1.0f});
    SetScissor(scissor);
}

// Needs the framebuffer that BindRenderTargets chose, so that call comes first. Old contents are
// dropped only if the caller allows it and the drawing covers the area exactly: area 0,0,640,448
// with drawn 0,0,640,224 falls back to the load op that the target's state asks for.
void GSDeviceVK::BeginUtilityRenderPass(GSTextureVK* target, const GSVector4i& area, const GSVector4i& drawn,
                                        bool may_discard) {
    const VkAttachmentLoadOp op = may_discard && drawn == area ? VK_ATTACHMENT_LOAD_OP_DONT_CARE : VKPendingLoadOp(target);
    const bool clears = op == VK_ATTACHMENT_LOAD_OP_CLEAR;
    VkClearValue cv{};
    VkRenderPass rp;
    if (target->IsDepthStencil()) {
        cv = VKDepthClearValue(target);
        rp = m_utility.utility_depth_render_passes[VKLoadOpIndex(op)];
    } else {
        cv = VKColourClearValue(target);
        rp = target->GetFormat() == GSTexture::Format::Color
                 ? m_utility.utility_color_render_passes[VKLoadOpIndex(op)]
                 : GetRenderPass(target->GetVkFormat(), VK_FORMAT_UNDEFINED, op);
    }
    // The load op and clear value above depend on the old state, so it may change only now.
    target->SetState(GSTexture::State::Dirty);
    const VkRect2D r{{area.left, area.top}, {static_cast<u32>(area.width()), static_cast<u32>(area.height())}};
    BeginClearRenderPass(rp, m_current_framebuffer, r, &cv, clears ? 1 : 0);
}

namespace {

GSDeviceVK::WaitType ReasonWaitType(bool wait) {
    using W = GSDeviceVK::WaitType;
    return !wait ? W::None : (GSConfig.HWSpinCPUForReadbacks ? W::Spin : W::Sleep);
}

} // namespace

// Does not reopen the pass, unlike ExecuteCommandBufferForReason, so callers must expect to be
// outside one afterwards. A reason longer than 255 characters is cut.
void GSDeviceVK::ExecuteCommandBufferForReasonFmt(bool wait, const char* format, ...) {
    char reason[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(reason, sizeof reason, format, ap);
    va_end(ap);
    LogWarning("VK: Executing command buffer due to '%s'", reason);
    if (m_in_present) {
        ExecuteInPresentPass(ReasonWaitType(wait));
        return;
    }
    EndRenderPass();
    ExecuteCommandBuffer(ReasonWaitType(wait));
}

// Puts an interrupted pass back after the submission, so that a caller in the middle of drawing
// can go on recording.
void GSDeviceVK::ExecuteCommandBufferForReason(bool wait, const char* reason) {
    LogWarning("VK: Executing command buffer due to '%s'", reason);
    const WaitType w = ReasonWaitType(wait);
    if (m_in_present) {
        ExecuteInPresentPass(w);
        return;
    }
    if (!InRenderPass()) {
        ExecuteCommandBuffer(w);
        return;
    }
    // Copied first, because ending the pass and submitting may reset these members.
    const VkRect2D area = m_current_render_area;
    const VkRenderPass rp = m_current_render_pass;
    GSTextureVK* colour = m_current_colour;
    GSTextureVK* depth = m_current_depth;
    const u8 flags = m_current_target_flags;
    const GSVector4i scissor = m_scissor;
    EndRenderPass();
    ExecuteCommandBuffer(w);
    BindRenderTargets(colour, depth, scissor, flags);
    // No clear values are given: what was drawn before the submission must be loaded, and a second
    // clear would wipe it.
    BeginClearRenderPass(GetRestartRenderPass(rp), m_current_framebuffer, area, nullptr, 0);
}

// Aligning to a multiple of the stride lets the start be given as a vertex number: stride 32 at
// offset 96 gives m_vertex_first 3. If the stream is full, the command buffer is submitted and the
// reservation tried once more; false means there was still no room and nothing was copied.
bool GSDeviceVK::IASetVertexBuffer(const void* data, u32 stride, u32 count, u32 align_multiplier) {
    const u32 size = stride * count;
    if (!m_vertex_stream_buffer.ReserveMemory(size, stride * align_multiplier)) {
        ExecuteCommandBufferForReason(false, "Uploading bytes to vertex buffer");
        if (!m_vertex_stream_buffer.ReserveMemory(size, stride * align_multiplier)) return false;
    }
    const u32 offset = m_vertex_stream_buffer.GetCurrentOffset();
    m_vertex_first = offset < stride ? 0 : offset / stride;
    m_vertex_count = count;
    std::memcpy(m_vertex_stream_buffer.GetCurrentHostPointer(), data, size);
    m_vertex_stream_buffer.Commit(size);
    return true;
}

// Retries like IASetVertexBuffer. Indices take two bytes, so byte offset 12 becomes m_index_first
// 6.
bool GSDeviceVK::UploadIndices(VKStreamBuffer& buffer, const u16* data, u32 count) {
    const u32 size = count * sizeof(u16);
    if (!buffer.ReserveMemory(size, sizeof(u16))) {
        ExecuteCommandBufferForReason(false, "Uploading bytes to index buffer");
        if (!buffer.ReserveMemory(size, sizeof(u16))) return false;
    }
    m_index_first = buffer.GetCurrentOffset() / sizeof(u16);
    m_index_count = count;
    std::memcpy(buffer.GetCurrentHostPointer(), data, size);
    buffer.Commit(size);
    return true;
}

void GSDeviceVK::DrawUtilityRect(const GSVector4& src, const GSVector4& dst, const GSVector2i& size) {
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    const float l = 2.0f * dst.x / w - 1.0f, r = 2.0f * dst.z / w - 1.0f;
    const float t = 1.0f - 2.0f * dst.y / h, b = 1.0f - 2.0f * dst.w / h;
    const float v[4][8] = {{l, t, 0.5f, 1.0f, src.x, src.y, 0, 0},
                           {r, t, 0.5f, 1.0f, src.z, src.y, 0, 0},
                           {l, b, 0.5f, 1.0f, src.x, src.w, 0, 0},
                           {r, b, 0.5f, 1.0f, src.z, src.w, 0, 0}};
    if (!IASetVertexBuffer(v, sizeof v[0], 4)) return;
    // Applied after the upload, because that may submit, and a new command buffer inherits no
    // bindings.
    ApplyUtilityDrawState();
    vkCmdDraw(m_current_command_buffer, 4, 1, m_vertex_first, 0);
    AddPerfCount(GSPerfCounters::TextureCopies);
}

// Destroyed textures give their memory back with a delay, so the retry comes after purging the
// pool and waiting for the GPU. The result can still be null.
GSTexture* GSDeviceVK::CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) {
    if (GSTextureVK* t = GSTextureVK::Create(type, format, width, height, levels)) return t;
    PurgePool();
    ExecuteCommandBufferForReason(true, "Couldn't allocate texture.");
    return GSTextureVK::Create(type, format, width, height, levels);
}

// Read-backs of device textures need a GPU copy: the base's host-memory buffer cannot see them.
GSDownloadTexture* GSDeviceVK::CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) {
    return GSDownloadTextureVK::Create(w, h, format);
}

// Works on the top levels and does not clip, so the rectangle must fit both textures. A pending
// clear of the source is handed on, recorded as a clear rectangle or carried out before a real
// copy.
void GSDeviceVK::CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& r, u32 dest_x, u32 dest_y) {
    if (r.empty()) return;
    AddPerfCount(GSPerfCounters::TextureCopies);
    GSTextureVK* s = static_cast<GSTextureVK*>(src);
    GSTextureVK* d = static_cast<GSTextureVK*>(dst);
    const int w = r.width(), h = r.height();
    if (s->GetState() == GSTexture::State::Cleared) {
        if (d->IsRenderTarget() || d->IsDepthStencil()) {
            // A copy of a cleared texture is a clear of the destination's rectangle.
            const bool whole = dest_x == 0 && dest_y == 0 && w == d->GetWidth() && h == d->GetHeight();
            if (whole) {
                d->SetClearColor(s->GetClearColor());
                return;
            }
            if (d->IsDepthStencil()) BindRenderTargets(nullptr, d, {0, 0, d->GetWidth(), d->GetHeight()}, 0);
            else BindRenderTargets(d, nullptr, {0, 0, d->GetWidth(), d->GetHeight()}, 0);
            // An open pass on the same target is reused. A new one covers the whole target with
            // nothing counted as drawn and no discard, so pixels outside the rectangle keep their
            // contents or their pending clear.
            if (!InRenderPass())
                BeginUtilityRenderPass(d, {0, 0, d->GetWidth(), d->GetHeight()}, {0, 0, 0, 0}, false);
            VkClearAttachment ca{};
            ca.aspectMask = d->IsDepthStencil() ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
            ca.clearValue = d->IsDepthStencil() ? VKDepthClearValue(s) : VKColourClearValue(s);
            const VkClearRect cr{{{static_cast<s32>(dest_x), static_cast<s32>(dest_y)},
                                  {static_cast<u32>(w), static_cast<u32>(h)}}, 0, 1};
            vkCmdClearAttachments(m_current_command_buffer, 1, &ca, 1, &cr);
            return;
        }
        // A destination that is not a target cannot be cleared through a pass, so the source is
        // cleared for real and then copied.
        s->CommitPendingClear();
    }
    EndRenderPass();
    const bool whole = dest_x == 0 && dest_y == 0 && w == d->GetWidth() && h == d->GetHeight();
    // A whole copy replaces the pending clear. Before a partial one it must be carried out, or
    // setting Dirty below would lose it.
    if (!whole && d->GetState() == GSTexture::State::Cleared) d->CommitPendingClear();
    const u64 fence = GetCurrentFenceCounter();
    // Marks both as used by this command buffer, so that a later upload to a plain texture is
    // recorded behind the copy and not in the init command buffer.
    s->SetUseFenceCounter(fence);
    d->SetUseFenceCounter(fence);
    if (s == d) {
        // One image cannot be in the source and destination layouts at once, so a copy within a
        // texture uses one that allows both.
        s->TransitionLayout(GSTextureVK::Layout::TransferSelfCopy);
    } else {
        s->TransitionLayout(GSTextureVK::Layout::TransferSource);
        d->TransitionLayout(GSTextureVK::Layout::TransferDestination);
    }
    const VkImageAspectFlags aspect = s->IsDepthStencil() ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    const VkImageCopy ic{{aspect, 0, 0, 1}, {r.left, r.top, 0}, {aspect, 0, 0, 1},
                         {static_cast<s32>(dest_x), static_cast<s32>(dest_y), 0},
                         {static_cast<u32>(w), static_cast<u32>(h), 1}};
    vkCmdCopyImage(m_current_command_buffer, s->GetImage(), s->GetImageLayout(), d->GetImage(), d->GetImageLayout(),
                   1, &ic);
    d->SetState(GSTexture::State::Dirty);
}

// Samplers are made on first use and kept by key. With triln 0 or 1 minification follows biln; 2
// and 3 minify with nearest, 4 and 5 with linear, and 3 and 5 also blend between mip levels.
VkSampler GSDeviceVK::GetSampler(GSHWDrawConfig::SamplerSelector sel) {
    if (const auto it = m_sampler_cache.find(sel.key); it != m_sampler_cache.end()) return it->second;
    auto ci = MakeVkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    ci.magFilter = sel.biln ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    if (sel.triln <= 1) ci.minFilter = ci.magFilter;
    else ci.minFilter = sel.triln >= 4 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    ci.mipmapMode = (sel.triln == 3 || sel.triln == 5) ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = sel.tau ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    ci.addressModeV = sel.tav ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    ci.maxAnisotropy = 1.0f;
    ci.compareOp = VK_COMPARE_OP_ALWAYS;
    // With nearest mip selection, 0.25 still rounds to level 0 but lets the minification filter
    // come into play.
    ci.maxLod = (sel.lodclamp || sel.triln <= 1) ? 0.25f : 1000.0f;
    ci.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    VkSampler sampler = VK_NULL_HANDLE;
    VkResult res = m_forced_sampler_result;
    // A forced result serves for one creation; a value other than VK_SUCCESS skips
    // vkCreateSampler.
    m_forced_sampler_result = VK_SUCCESS;
    if (res == VK_SUCCESS) res = vkCreateSampler(m_core.device, &ci, nullptr, &sampler);
    if (res != VK_SUCCESS) {
        // Not cached: a later draw asks again rather than binding no sampler for good.
        LogVulkanError("GetSampler", res, "vkCreateSampler() failed: ");
        return VK_NULL_HANDLE;
    }
    m_sampler_cache.emplace(sel.key, sampler);
    return sampler;
}

// The named samplers are copies of cached handles, so they are nulled and not destroyed again. The
// GPU must have finished with the samplers.
void GSDeviceVK::DestroySamplers() {
    for (auto& [key, sampler] : m_sampler_cache) vkDestroySampler(m_core.device, sampler, nullptr);
    m_sampler_cache.clear();
    m_point_sampler = m_linear_sampler = m_tfx_sampler = m_utility_sampler = VK_NULL_HANDLE;
}

// Recorded draws may refer to the old samplers, so they are submitted and waited for before
// anything is destroyed.
void GSDeviceVK::ClearSamplerCache() {
    EndRenderPass();
    ExecuteCommandBuffer(ReasonWaitType(true));
    DestroySamplers();
    m_point_sampler = GetSampler(GSHWDrawConfig::SamplerSelector(0));
    m_linear_sampler = GetSampler(GSHWDrawConfig::SamplerSelector(4));
    m_utility_sampler = m_tfx_sampler = m_point_sampler;
    m_tfx_sampler_sel = 0;
    // Bindings that still hold the destroyed handles have to be written again.
    m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE | 1u;
}
