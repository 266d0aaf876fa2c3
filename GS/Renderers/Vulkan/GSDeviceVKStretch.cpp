// Textured rectangles drawn with the utility pipelines: the conversions and copies of the stretch-rect
// family, and the quads of the post-processing passes.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "common/Console.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Draws sRect of the source into dRect of the target, which is in target pixels. Push constants
// must be pushed before the call, as none are set here. A null source is accepted for pipelines
// that sample nothing; a null pipeline or target draws nothing.
void GSDeviceVK::DoStretchRect(GSTextureVK* sTex, const GSVector4& sRect, GSTextureVK* dTex, const GSVector4& dRect,
                               VkPipeline pipeline, bool linear, bool allow_discard) {
    if (!pipeline || !dTex) return;
    if (sTex) {
        // A clear that is still pending has not reached the image, so it is carried out before the
        // texture is sampled. The layout is checked only afterwards, because the clear may change
        // it.
        sTex->CommitPendingClear();
        if (sTex->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
            // The transition is recorded outside a render pass, so an open one is ended, but only
            // if the layout really has to change.
            EndRenderPass();
            sTex->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        }
        sTex->SetUseFenceCounter(GetCurrentFenceCounter());
    }
    SetUtilityTexture(sTex, linear ? m_linear_sampler : m_point_sampler);
    SetPipeline(pipeline);
    const int w = dTex->GetWidth(), h = dTex->GetHeight();
    // Rounds outwards so that partly covered pixels stay inside: 10.4 to 20.2 becomes 10 to 21.
    // Clamping to the target also keeps the offsets from going negative, which Vulkan does not
    // allow in a scissor.
    const GSVector4i scissor{std::clamp(static_cast<int>(std::floor(dRect.x)), 0, w),
                             std::clamp(static_cast<int>(std::floor(dRect.y)), 0, h),
                             std::clamp(static_cast<int>(std::ceil(dRect.z)), 0, w),
                             std::clamp(static_cast<int>(std::ceil(dRect.w)), 0, h)};
    const bool depth = dTex->IsDepthStencil();
    BindRenderTargets(depth ? nullptr : dTex, depth ? dTex : nullptr, scissor, 0);
    dTex->SetUseFenceCounter(GetCurrentFenceCounter());
    // An open pass is reused, except when the target is marked as cleared: the clear is applied as
    // a pass begins.
    if (!InRenderPass() || dTex->GetState() == GSTexture::State::Cleared)
        BeginUtilityRenderPass(dTex, {0, 0, w, h}, scissor, allow_discard);
    DrawUtilityRect(sRect, dRect, GSVector2i{w, h});
    ++m_utility_draw_count;
}

// Writes from offset 0 and leaves the words beyond size as they were, so each draw has to push all
// the words its shader reads.
void GSDeviceVK::PushUtilityConstants(const void* data, u32 size) {
    vkCmdPushConstants(m_current_command_buffer, m_utility_pipeline_layout,
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, size, data);
}

void GSDeviceVK::PushConvertConstants(const GSTexture* dst) {
    // The palette and index words stay zero here, so nothing reads what an earlier draw left; the last word
    // is the range of a 16-bit integer target, which the depth-word conversion keeps to.
    const u32 words[8] = {0, 0, 0, dst->GetFormat() == GSTexture::Format::UInt16 ? 0xFFFFu : 0u};
    PushUtilityConstants(words, sizeof words);
}

// The low 8 bits of the request are the shader number. The two index conversions have separate
// pipelines for UNorm8 targets, since a pipeline's render pass must match the attachment format.
// Returns null for a request that has no pipeline.
VkPipeline GSDeviceVK::ConvertPipeline(u32 request, GSTexture::Format dst) const {
    const u32 shader = request & 0xFF, first_index_shader = static_cast<u32>(ShaderConvert::RGBA_TO_8I);
    const bool to_indices = shader == first_index_shader || shader == first_index_shader + 1;
    if (to_indices && dst == GSTexture::Format::UNorm8)
        return m_utility.convert_to_unorm8_pipelines[shader - first_index_shader];
    const int index = ConvertPipelineIndex(request);
    return index < 0 ? VK_NULL_HANDLE : m_utility.convert_pipelines[static_cast<size_t>(index)];
}

void GSDeviceVK::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                      ShaderConvertRequest request, bool linear) {
    const VkPipeline pipeline = ConvertPipeline(request.bits, dst->GetFormat());
    if (!pipeline) {
        LogError("VK: no conversion pipeline for shader %u, mask %u", request.bits & 0xFF, request.Mask());
        return;
    }
    // For these shaders the caller's linear flag is ignored and the point sampler is bound.
    if (ShaderTakesFilterVariant(request.Shader())) linear = false;
    PushConvertConstants(dst);
    // The old contents may be discarded only if all four channels are written; with a smaller mask
    // the remaining channels must survive.
    DoStretchRect(static_cast<GSTextureVK*>(src), sRect, static_cast<GSTextureVK*>(dst), dRect, pipeline, linear,
                  request.Mask() == 0xF);
}

// The palette, index and downsample draws: their words and floats, then a zero source rectangle (the
// shaders address texels from the fragment position), point sampling, discard allowed.
void GSDeviceVK::DrawConversion(GSTexture* sTex, GSTexture* dTex, const GSVector4& dRect, ShaderConvert shader,
                                const u32 constants[8]) {
    const VkPipeline pipeline =
        ConvertPipeline(MakeConvertRequest(static_cast<u32>(shader)), dTex->GetFormat());
    if (!pipeline) return;
    // 32 bytes are the eight words of the array, the same block that PushConvertConstants fills.
    PushUtilityConstants(constants, 32);
    DoStretchRect(static_cast<GSTextureVK*>(sTex), GSVector4(), static_cast<GSTextureVK*>(dTex), dRect, pipeline,
                  false, true);
}

void GSDeviceVK::UpdateCLUTTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, GSTexture* dTex,
                                   u32 dOffset, u32 dSize) {
    // The array holds integers, so the scale travels as its bit pattern: 1.0f becomes 0x3F800000
    // and the shader gets the float back unchanged.
    const u32 k[8] = {offsetX, offsetY, dOffset, 0, std::bit_cast<u32>(sScale), 0, 0, 0};
    // The palette is a single row of dSize texels. Size 16 selects CLUT_4 and every other size
    // CLUT_8.
    DrawConversion(sTex, dTex, GSVector4(0, 0, static_cast<int>(dSize), 1),
                   dSize == 16 ? ShaderConvert::CLUT_4 : ShaderConvert::CLUT_8, k);
}

void GSDeviceVK::ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32, u32, u32 SBW, u32 SPSM, GSTexture* dTex,
                                         u32 DBW, u32) {
    const u32 k[8] = {SBW, DBW, SPSM, 0, std::bit_cast<u32>(sScale), 0, 0, 0};
    // Only bits 1 to 3 decide: SPSM 0, 1 and 0x30 take the RGBA shader, while 2 and 0x0A take the
    // RGB5A1 one.
    DrawConversion(sTex, dTex, GSVector4(0, 0, dTex->GetWidth(), dTex->GetHeight()),
                   (SPSM & 0xE) == 0 ? ShaderConvert::RGBA_TO_8I : ShaderConvert::RGB5A1_TO_8I, k);
}

void GSDeviceVK::FilteredDownsampleTexture(GSTexture* sTex, GSTexture* dTex, u32 downsample_factor,
                                           const GSVector2i& clamp_min, const GSVector4& dRect) {
    // The stronger native-scaling modes weight the centre of the box more.
    const float weight = GSConfig.UserHacks_native_scaling >= 3 ? 2.0f : 1.0f;
    // The factor squared is the number of texels in the box, so a factor of 4 passes 16.0.
    const u32 k[8] = {static_cast<u32>(clamp_min.x), static_cast<u32>(clamp_min.y), downsample_factor, 0,
                      std::bit_cast<u32>(static_cast<float>(downsample_factor * downsample_factor)),
                      std::bit_cast<u32>(weight), 0, 0};
    DrawConversion(sTex, dTex, dRect, ShaderConvert::DOWNSAMPLE_COPY, k);
}
