// Textured rectangles drawn with the utility pipelines: the conversions and copies of the stretch-rect
// family, and the quads of the post-processing passes.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "common/Console.h"

#include <algorithm>
#include <cmath>

void GSDeviceVK::DoStretchRect(GSTextureVK* sTex, const GSVector4& sRect, GSTextureVK* dTex, const GSVector4& dRect,
                               VkPipeline pipeline, bool linear, bool allow_discard) {
    if (!pipeline || !dTex) return;
    if (sTex) {
        sTex->CommitPendingClear();
        if (sTex->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
            EndRenderPass();
            sTex->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        }
        sTex->SetUseFenceCounter(GetCurrentFenceCounter());
    }
    SetUtilityTexture(sTex, linear ? m_linear_sampler : m_point_sampler);
    SetPipeline(pipeline);
    const int w = dTex->GetWidth(), h = dTex->GetHeight();
    const GSVector4i scissor{std::clamp(static_cast<int>(std::floor(dRect.x)), 0, w),
                             std::clamp(static_cast<int>(std::floor(dRect.y)), 0, h),
                             std::clamp(static_cast<int>(std::ceil(dRect.z)), 0, w),
                             std::clamp(static_cast<int>(std::ceil(dRect.w)), 0, h)};
    const bool depth = dTex->IsDepthStencil();
    BindRenderTargets(depth ? nullptr : dTex, depth ? dTex : nullptr, scissor, 0);
    dTex->SetUseFenceCounter(GetCurrentFenceCounter());
    if (!InRenderPass() || dTex->GetState() == GSTexture::State::Cleared)
        BeginUtilityRenderPass(dTex, {0, 0, w, h}, scissor, allow_discard);
    DrawUtilityRect(sRect, dRect, GSVector2i{w, h});
    ++m_utility_draw_count;
}

void GSDeviceVK::PushUtilityConstants(const void* data, u32 size) {
    vkCmdPushConstants(m_current_command_buffer, m_utility_pipeline_layout,
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, size, data);
}

VkPipeline GSDeviceVK::ConvertPipeline(u32 request) const {
    const int index = ConvertPipelineIndex(request);
    return index < 0 ? VK_NULL_HANDLE : m_utility.convert_pipelines[static_cast<size_t>(index)];
}

void GSDeviceVK::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                      ShaderConvertRequest request, bool linear) {
    const VkPipeline pipeline = ConvertPipeline(request.bits);
    if (!pipeline) {
        LogError("VK: no conversion pipeline for shader %u, mask %u", request.bits & 0xFF, request.Mask());
        return;
    }
    if (ShaderTakesFilterVariant(request.Shader())) linear = false;
    // The palette and index words stay zero here, so nothing reads what an earlier draw left; the last word
    // is the range of a 16-bit integer target, which the depth-word conversion keeps to.
    const u32 words[8] = {0, 0, 0, dst->GetFormat() == GSTexture::Format::UInt16 ? 0xFFFFu : 0u};
    PushUtilityConstants(words, sizeof words);
    DoStretchRect(static_cast<GSTextureVK*>(src), sRect, static_cast<GSTextureVK*>(dst), dRect, pipeline, linear,
                  request.Mask() == 0xF);
}
