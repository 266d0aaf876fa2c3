// Textured rectangles drawn with the utility pipelines: the conversions and copies of the stretch-rect
// family, and the quads the post-processing passes draw.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {

struct UtilityVertex {
    float x, y, z, w;
    float u, v;
    u32 pad[2];
};
static_assert(sizeof(UtilityVertex) == 32);

constexpr u32 load_op_index(VkAttachmentLoadOp op) {
    return op == VK_ATTACHMENT_LOAD_OP_CLEAR ? 1 : op == VK_ATTACHMENT_LOAD_OP_DONT_CARE ? 2 : 0;
}

} // namespace

GSTexture* GSDeviceVK::CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) {
    if (GSTextureVK* t = GSTextureVK::Create(type, format, width, height, levels)) return t;
    PurgePool();
    LogWarning("VK: Executing command buffer due to '%s'", "Couldn't allocate texture.");
    EndRenderPass();
    ExecuteCommandBuffer(WaitType::Sleep);
    return GSTextureVK::Create(type, format, width, height, levels);
}

VkSampler GSDeviceVK::StretchSampler(bool linear) {
    VkSampler& s = linear ? m_stretch_linear_sampler : m_stretch_point_sampler;
    if (s) return s;
    auto ci = MakeVkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    ci.magFilter = ci.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    ci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    ci.maxAnisotropy = 1.0f;
    ci.compareOp = VK_COMPARE_OP_ALWAYS;
    ci.maxLod = 0.25f;
    ci.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    const VkResult res = vkCreateSampler(m_core.device, &ci, nullptr, &s);
    if (res != VK_SUCCESS) {
        LogVulkanError("StretchSampler", res, "vkCreateSampler() failed: ");
        s = VK_NULL_HANDLE; // not cached: the next draw tries again
    }
    return s;
}

void GSDeviceVK::DestroyStretchSamplers() {
    for (VkSampler* s : {&m_stretch_point_sampler, &m_stretch_linear_sampler}) {
        if (*s) vkDestroySampler(m_core.device, *s, nullptr);
        *s = VK_NULL_HANDLE;
    }
}

bool GSDeviceVK::BeginStretchRenderPass(GSTextureVK* dst, const VkRect2D& area, const GSVector4& drawn,
                                        bool may_discard) {
    const bool depth = (dst->GetType() & GSTexture::DepthStencilTarget) != 0;
    const bool covers = drawn.x <= area.offset.x && drawn.y <= area.offset.y &&
                        drawn.z >= static_cast<float>(area.offset.x + static_cast<s32>(area.extent.width)) &&
                        drawn.w >= static_cast<float>(area.offset.y + static_cast<s32>(area.extent.height));
    VkAttachmentLoadOp op = VK_ATTACHMENT_LOAD_OP_LOAD;
    if (may_discard && covers) op = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    else if (dst->GetState() == GSTexture::State::Cleared) op = VK_ATTACHMENT_LOAD_OP_CLEAR;
    else if (dst->GetState() == GSTexture::State::Invalidated) op = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    VkClearValue clear{};
    const u32 value = dst->GetClearColor();
    if (depth) std::memcpy(&clear.depthStencil.depth, &value, sizeof(float));
    else if (dst->GetFormat() == GSTexture::Format::DepthColor) std::memcpy(&clear.color.float32[0], &value, 4);
    else
        for (int i = 0; i < 4; ++i) clear.color.float32[i] = static_cast<float>((value >> (8 * i)) & 0xFF) / 255.0f;
    dst->SetState(GSTexture::State::Dirty);

    VkRenderPass rp;
    if (depth) rp = m_utility.utility_depth_render_passes[load_op_index(op)];
    else if (dst->GetFormat() == GSTexture::Format::Color) rp = m_utility.utility_color_render_passes[load_op_index(op)];
    else
        rp = GetRenderPass(dst->GetVkFormat(), VK_FORMAT_UNDEFINED, op, VK_ATTACHMENT_STORE_OP_STORE,
                           VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    const VkFramebuffer fb = dst->GetFramebuffer(false);
    if (!rp || !fb) return false;
    EndRenderPass();
    auto bi = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    bi.renderPass = rp;
    bi.framebuffer = fb;
    bi.renderArea = area;
    bi.clearValueCount = op == VK_ATTACHMENT_LOAD_OP_CLEAR ? 1 : 0;
    bi.pClearValues = &clear;
    vkCmdBeginRenderPass(m_current_command_buffer, &bi, VK_SUBPASS_CONTENTS_INLINE);
    m_current_render_pass = rp;
    return true;
}

bool GSDeviceVK::DrawStretchQuad(const GSVector4& sRect, const GSVector4& dRect, int dst_w, int dst_h) {
    const float w = static_cast<float>(dst_w), h = static_cast<float>(dst_h);
    auto vx = [w](float px) { return 2.0f * px / w - 1.0f; };
    auto vy = [h](float py) { return 1.0f - 2.0f * py / h; };
    const UtilityVertex v[4] = {
        {vx(dRect.x), vy(dRect.y), 0.5f, 1.0f, sRect.x, sRect.y, {}},
        {vx(dRect.z), vy(dRect.y), 0.5f, 1.0f, sRect.z, sRect.y, {}},
        {vx(dRect.x), vy(dRect.w), 0.5f, 1.0f, sRect.x, sRect.w, {}},
        {vx(dRect.z), vy(dRect.w), 0.5f, 1.0f, sRect.z, sRect.w, {}},
    };
    VKStreamBuffer& vb = m_vertex_stream_buffer;
    if (!vb.ReserveMemory(sizeof v, sizeof(UtilityVertex))) {
        LogWarning("VK: Executing command buffer due to '%s'", "Uploading bytes to vertex buffer");
        const VkRenderPass open = m_current_render_pass;
        if (open) return false; // a quad never fills an empty stream buffer: only a bug gets here
        ExecuteCommandBuffer(WaitType::None);
        if (!vb.ReserveMemory(sizeof v, sizeof(UtilityVertex))) return false;
    }
    const VkDeviceSize offset = vb.GetCurrentOffset();
    std::memcpy(vb.GetCurrentHostPointer(), v, sizeof v);
    vb.Commit(sizeof v);
    const VkBuffer buffer = vb.GetBuffer();
    vkCmdBindVertexBuffers(m_current_command_buffer, 0, 1, &buffer, &offset);
    vkCmdDraw(m_current_command_buffer, 4, 1, 0, 0);
    return true;
}

bool GSDeviceVK::BeginStretchDraw(GSTextureVK* src, GSTextureVK* dst, const GSVector4& dRect, bool linear,
                                  VkPipeline pipeline, bool allow_discard) {
    if (!pipeline || !dst) return false;
    const VkSampler sampler = StretchSampler(linear);
    if (!sampler) return false;
    if (src) {
        src->CommitPendingClear();
        if (src->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
            EndRenderPass();
            src->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        }
        src->SetUseFenceCounter(GetCurrentFenceCounter());
    }
    EndRenderPass();
    const bool depth = (dst->GetType() & GSTexture::DepthStencilTarget) != 0;
    dst->TransitionLayout(depth ? GSTextureVK::Layout::DepthStencilAttachment : GSTextureVK::Layout::ColorAttachment);
    dst->SetUseFenceCounter(GetCurrentFenceCounter());
    const VkRect2D area{{0, 0}, {static_cast<u32>(dst->GetWidth()), static_cast<u32>(dst->GetHeight())}};
    if (!BeginStretchRenderPass(dst, area, dRect, allow_discard)) return false;

    const VkCommandBuffer cmd = m_current_command_buffer;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    const VkViewport vp{0, 0, static_cast<float>(dst->GetWidth()), static_cast<float>(dst->GetHeight()), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    const s32 x0 = std::clamp(static_cast<s32>(dRect.x), 0, dst->GetWidth());
    const s32 y0 = std::clamp(static_cast<s32>(dRect.y), 0, dst->GetHeight());
    const s32 x1 = std::clamp(static_cast<s32>(std::ceil(dRect.z)), x0, dst->GetWidth());
    const s32 y1 = std::clamp(static_cast<s32>(std::ceil(dRect.w)), y0, dst->GetHeight());
    const VkRect2D scissor{{x0, y0}, {static_cast<u32>(x1 - x0), static_cast<u32>(y1 - y0)}};
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    GSTextureVK* bound = src ? src : m_dummy_texture.get();
    if (!src) bound->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    const VkDescriptorImageInfo image{sampler, bound->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkCmdPushDescriptorSetKHR(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m_utility_pipeline_layout, 0, 1, &write);
    return true;
}

void GSDeviceVK::PushStretchConstants(const void* data, u32 size) {
    vkCmdPushConstants(m_current_command_buffer, m_utility_pipeline_layout,
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, size, data);
}

void GSDeviceVK::EndStretchDraw(GSTextureVK* dst) {
    EndRenderPass();
    dst->SetState(GSTexture::State::Dirty);
    ++m_utility_draw_count;
}

void GSDeviceVK::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                      ShaderConvertRequest request, bool linear) {
    const int index = ConvertPipelineIndex(request.bits);
    if (index < 0) {
        LogError("VK: no conversion pipeline for shader %u, mask %u", request.bits & 0xFF, request.Mask());
        return;
    }
    if (ShaderTakesFilterVariant(request.Shader())) linear = false;
    auto* d = static_cast<GSTextureVK*>(dst);
    if (!BeginStretchDraw(static_cast<GSTextureVK*>(src), d, dRect, linear,
                          m_utility.convert_pipelines[static_cast<size_t>(index)], request.Mask() == 0xF))
        return;
    // The palette and index words stay zero here, so nothing reads what an earlier draw left; the last word
    // is the range of a 16-bit integer target, which the depth-word conversion keeps to.
    const u32 words[8] = {0, 0, 0, d->GetFormat() == GSTexture::Format::UInt16 ? 0xFFFFu : 0u};
    PushStretchConstants(words, sizeof words);
    DrawStretchQuad(sRect, dRect, d->GetWidth(), d->GetHeight());
    EndStretchDraw(d);
}
