// The post-processing passes: circuit merge with the external-buffer write-back, deinterlacing, shade
// boost, FXAA and the sharpening compute pass. Each leaves its destination ready for sampling.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include <cstring>

namespace {

// The cast is unchecked, so only this device's own textures may be passed. Null stays null, which
// lets DoCAS cast first and test afterwards.
GSTextureVK* vk(GSTexture* t) { return static_cast<GSTextureVK*>(t); }

// Destination rectangles are in pixels, so this covers all of a target, while source rectangles
// run from 0 to 1, as in kAll.
GSVector4 whole(const GSTexture* t) { return GSVector4(0, 0, t->GetWidth(), t->GetHeight()); }

const GSVector4 kAll(0.0f, 0.0f, 1.0f, 1.0f);

// A circuit is drawn unless it was invalidated with nothing to clear to.
bool usable(const GSTexture* t) {
    return t && (t->GetState() != GSTexture::State::Invalidated || t->GetClearColor() != 0);
}

} // namespace

// sTex holds circuit 1, circuit 2 and the external write-back target, in that order, and any of
// them may be null. The order of steps matters because dst doubles as scratch: circuit 2 must be
// captured from it before circuit 1 is blended on top.
void GSDeviceVK::DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode,
                         u64 extbuf, u32 colour, bool linear) {
    GSTextureVK* dst = vk(dTex);
    GSTextureVK* ext = vk(sTex[2]);
    // A pmode of 0xA3 sets bits 0, 1, 5 and 7, so all four flags come out true.
    const bool en1 = pmode & 1, en2 = (pmode >> 1) & 1, mmod = (pmode >> 5) & 1, slbg = (pmode >> 7) & 1;
    // fbin picks the circuit that is written back. It is two bits wide, and with 2 or 3 neither
    // write-back runs. Since it cannot be 0 and 1 at once, at most one of them does.
    const u32 fbin = (extbuf >> 20) & 3, emoda = (extbuf >> 23) & 3, emodc = (extbuf >> 25) & 3;
    const bool write_back_1 = en1 && ext && fbin == 0;
    const bool write_back_2 = en2 && ext && fbin == 1;
    // With slbg set, circuit 1 blends against the plain background. Circuit 2 is then drawn only
    // so that it can be captured, and is wiped before circuit 1 arrives.
    const bool write_back_2_over_background = write_back_2 && slbg;
    const u32 yuv[4] = {emoda, emodc, 0, 0};
    constexpr GSTexture::Format kColor = GSTexture::Format::Color;
    const VkPipeline copy = ConvertPipeline(MakeConvertRequest(static_cast<u32>(ShaderConvert::COPY)), kColor);
    const VkPipeline yuv_pipeline = ConvertPipeline(MakeConvertRequest(static_cast<u32>(ShaderConvert::YUV)), kColor);

    EndRenderPass();
    GSTextureVK* c1 = usable(sTex[0]) ? vk(sTex[0]) : nullptr;
    GSTextureVK* c2 = usable(sTex[1]) ? vk(sTex[1]) : nullptr;
    for (GSTextureVK* c : {c1, c2})
        if (c) c->CommitPendingClear();

    // The destination starts as the background colour; circuit 2 lies under circuit 1.
    dst->SetClearColor(colour);
    bool drew_2 = false;
    if (c2 && (!slbg || write_back_2_over_background)) {
        DoStretchRect(c2, sRect[1], dst, dRect[1], copy, linear, false);
        drew_2 = true;
    }
    // The capture reads the whole of dst, which at this point holds circuit 2 over the background
    // and nothing of circuit 1.
    if (write_back_2 && drew_2) {
        EndRenderPass();
        PushUtilityConstants(yuv, sizeof yuv);
        DoStretchRect(dst, kAll, ext, dRect[2], yuv_pipeline, false, true);
        // Circuit 1 may be the very texture just written. The pass writing it has to end and its
        // layout has to change before the merge below can sample it.
        if (c1 == ext) {
            EndRenderPass();
            ext->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        }
    }
    if (write_back_2_over_background || !drew_2) dst->SetClearColor(colour);
    if (c1) {
        // The lowest byte is red and the highest alpha: 0x80FF0000 gives 0, 0, 1.0 and about
        // 0.502.
        const float bg[4] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                             ((colour >> 16) & 0xFF) / 255.0f, (colour >> 24) / 255.0f};
        PushUtilityConstants(bg, sizeof bg);
        DoStretchRect(c1, sRect[0], dst, dRect[0], m_utility.merge_pipelines[mmod], linear, false);
    }
    // This capture comes after the blend, so it takes the finished merge rather than circuit 1
    // alone.
    if (write_back_1) {
        EndRenderPass();
        PushUtilityConstants(yuv, sizeof yuv);
        DoStretchRect(dst, kAll, ext, dRect[2], yuv_pipeline, false, false);
    }
    EndRenderPass();
    // A merge that drew nothing still leaves the background.
    dst->CommitPendingClear();
    dst->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    if (ext) ext->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
}

void GSDeviceVK::DoInterlace(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, bool linear, const GSVector4& constants) {
    // An index past the pipeline table leaves the destination untouched, contents and layout
    // alike.
    if (shader >= m_utility.interlace_pipelines.size()) return;
    GSTextureVK* dst = vk(dTex);
    EndRenderPass();
    const float c[4] = {constants.x, constants.y, constants.z, constants.w};
    PushUtilityConstants(c, sizeof c);
    DoStretchRect(vk(sTex), sRect, dst, dRect, m_utility.interlace_pipelines[shader], linear, false);
    EndRenderPass();
    dst->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
}

void GSDeviceVK::DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) {
    GSTextureVK* dst = vk(dTex);
    EndRenderPass();
    // Sixteen bytes are read, so params must point at four floats.
    PushUtilityConstants(params, 16);
    DoStretchRect(vk(sTex), kAll, dst, whole(dst), m_utility.shadeboost_pipeline, false, true);
    EndRenderPass();
    dst->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
}

void GSDeviceVK::DoFXAA(GSTexture* sTex, GSTexture* dTex) {
    GSTextureVK* dst = vk(dTex);
    EndRenderPass();
    // The source is filtered linearly because FXAA samples between texel centres.
    DoStretchRect(vk(sTex), kAll, dst, whole(dst), m_utility.fxaa_pipeline, true, true);
    EndRenderPass();
    dst->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
}

// False is returned before anything is recorded, so a caller can go on with the unsharpened input.
bool GSDeviceVK::DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) {
    GSTextureVK *src = vk(sTex), *dst = vk(dTex);
    const VkPipeline pipeline = sharpen_only ? m_utility.cas_sharpen_pipeline : m_utility.cas_upscale_pipeline;
    if (!pipeline || !src || !dst) return false;
    // A dispatch is not allowed inside a render pass.
    EndRenderPass();
    src->CommitPendingClear();
    src->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    // Storage writes need the general layout, which is also the one named in the descriptor below.
    dst->TransitionLayout(GSTextureVK::Layout::ComputeStorage);
    src->SetUseFenceCounter(GetCurrentFenceCounter());
    dst->SetUseFenceCounter(GetCurrentFenceCounter());
    const VkCommandBuffer cmd = m_current_command_buffer;
    const VkDescriptorImageInfo images[2] = {
        {VK_NULL_HANDLE, src->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_NULL_HANDLE, dst->GetView(), VK_IMAGE_LAYOUT_GENERAL},
    };
    VkWriteDescriptorSet writes[2];
    for (u32 i = 0; i < 2; ++i) {
        writes[i] = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[i].pImageInfo = &images[i];
    }
    vkCmdPushDescriptorSetKHR(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, m_utility.cas_pipeline_layout, 0, 2, writes);
    vkCmdPushConstants(cmd, m_utility.cas_pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 48, constants.data());
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    // Each group covers 16 by 16 pixels and the count rounds up, so that the right and bottom
    // edges are reached: 1920 by 1080 needs 120 by 68 groups.
    vkCmdDispatch(cmd, (static_cast<u32>(dst->GetWidth()) + 15) / 16, (static_cast<u32>(dst->GetHeight()) + 15) / 16, 1);
    dst->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    // The pixels were written outside any render pass, so the state has to be set by hand to show
    // that the texture has contents.
    dst->SetState(GSTexture::State::Dirty);
    ++m_utility_draw_count;
    AddPerfCount(GSPerfCounters::TextureCopies);
    return true;
}
