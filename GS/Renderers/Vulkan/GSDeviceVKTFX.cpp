// The hardware draw's shader variants and pipelines, made on first use and kept for the device's life.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/VKBuilders.h"

namespace {

// Indexed directly by the factor fields of the blend state, so the order must match their
// numbering, with ONE at 14 and ZERO at 15.
constexpr VkBlendFactor kBlendFactors[16] = {
    VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC1_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_SRC1_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_ZERO,
};
constexpr VkBlendOp kBlendOps[4] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                    VK_BLEND_OP_MAX};
// Indexed by the ztst field. BuildTFXPipeline relies on entry 1 being ALWAYS.
constexpr VkCompareOp kDepthOps[4] = {VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_GREATER_OR_EQUAL,
                                      VK_COMPARE_OP_GREATER};
constexpr VkPrimitiveTopology kTopologies[3] = {VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
                                                VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};

} // namespace

// These values go into the generated shader text but not into the module maps' keys, so they must
// not change while cached modules exist.
VKShaderFeatures GSDeviceVK::ShaderFeatures() const {
    return {m_features.texture_barrier, UseFeedbackLoopLayout(), m_features.rov};
}

// A null result is stored as well, so a shader that fails to compile is not tried again on every
// draw.
VkShaderModule GSDeviceVK::FetchTFXVertexModule(GSHWDrawConfig::VSSelector sel) {
    if (const auto it = m_tfx_vertex_shaders.find(sel.key); it != m_tfx_vertex_shaders.end()) return it->second;
    VKShaderCache* cache = VKShaderCache::Get();
    const VkShaderModule m =
        cache ? cache->GetVertexShaderModule(
                    TFXVertexSourceText(ShaderFeatures(), m_features.provoking_vertex_last, sel, m_tfx_source))
              : VK_NULL_HANDLE;
    m_tfx_vertex_shaders.emplace(sel.key, m);
    return m;
}

// Keyed by the selector after BuildTFXPipeline has adjusted it, so pipelines that differ only in
// blending without effect can share a module.
VkShaderModule GSDeviceVK::FetchTFXFragmentModule(const GSHWDrawConfig::PSSelector& sel) {
    if (const auto it = m_tfx_fragment_shaders.find(sel); it != m_tfx_fragment_shaders.end()) return it->second;
    VKShaderCache* cache = VKShaderCache::Get();
    const VkShaderModule m =
        cache ? cache->GetFragmentShaderModule(TFXFragmentSourceText(ShaderFeatures(), sel, m_tfx_source))
              : VK_NULL_HANDLE;
    m_tfx_fragment_shaders.emplace(sel, m);
    return m;
}

// The key is the selector as requested, before any adjustment. Failed builds are kept as null too,
// so the caller must be ready for a null pipeline on each lookup.
VkPipeline GSDeviceVK::LookupTFXPipeline(const TFXPipelineSelector& p) {
    if (const auto it = m_tfx_pipelines.find(p); it != m_tfx_pipelines.end()) return it->second;
    const VkPipeline pipeline = BuildTFXPipeline(p);
    m_tfx_pipelines.emplace(p, pipeline);
    return pipeline;
}

VkPipeline GSDeviceVK::BuildTFXPipeline(const TFXPipelineSelector& p) {
    // Copies, because the adjustments below must not change the selector that serves as the map
    // key.
    GSHWDrawConfig::PSSelector ps = p.ps;
    GSHWDrawConfig::BlendState bs = p.bs;
    // Blending that cannot change a written channel is dropped, and with it the second colour output.
    if (!bs.IsEffective(p.cms)) {
        // A zero key also clears the enable bit, so the branch without blending is taken further
        // down.
        bs.key = 0;
        ps.no_color1 = 1;
    }
    const VkShaderModule vs = FetchTFXVertexModule(p.vs);
    const VkShaderModule fs = FetchTFXFragmentModule(ps);
    if (!vs || !fs) return VK_NULL_HANDLE;

    VKGraphicsPipelineBuilder gpb;
    // Has to agree with the flag given to TFXVertexSourceText, or flat attributes would come from
    // a different vertex than the shader text assumes.
    if (m_features.provoking_vertex_last) gpb.SetProvokingVertex(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
    gpb.SetPipelineLayout(m_tfx_pipeline_layout);
    // These two modes draw into the primitive-ID target instead of the colour target, so they need
    // its render pass and, further down, its own blend state.
    if (p.ps.date == 1 || p.ps.date == 2) {
        gpb.SetRenderPass(m_utility.primid_setup_render_passes[p.ds][0], 0);
    } else {
        // Load indices: 0 LOAD with an attachment, 2 DONT_CARE without.
        gpb.SetRenderPass(m_utility.tfx_render_passes[p.rt][p.ds][ps.colclip_hw][p.dss.date][p.feedback_loop]
                                                     [p.depth_feedback_loop || p.depth_sampling][p.rt ? 0 : 2]
                                                     [p.ds ? 0 : 2],
                          0);
    }
    // Values above 2 fall back to triangles, which keeps the index inside the table.
    gpb.SetPrimitiveTopology(kTopologies[p.topology < 3 ? p.topology : 2], false);
    gpb.SetRasterizationState(VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE);
    if (p.topology == 1 && m_core.optional_extensions.vk_ext_line_rasterization)
        gpb.SetLineRasterizationMode(VK_LINE_RASTERIZATION_MODE_BRESENHAM_EXT);
    // Viewport, scissor, blend constants and line width stay out of the pipeline, so a change in
    // them needs no new one. They must be set in the command buffer before drawing.
    gpb.SetDynamicViewportAndScissorState();
    gpb.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
    gpb.AddDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);
    gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, fs, "main");

    // With expansion on, the pipeline has no vertex input and the vertex shader has to get its
    // data another way. Otherwise the attributes fill the 32-byte vertex exactly: the last starts
    // at 28 and takes 4 bytes.
    if (p.vs.expand == 0) {
        gpb.AddVertexBuffer(0, 32, VK_VERTEX_INPUT_RATE_VERTEX);
        gpb.AddVertexAttribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
        gpb.AddVertexAttribute(1, 0, VK_FORMAT_R8G8B8A8_UINT, 8);
        gpb.AddVertexAttribute(2, 0, VK_FORMAT_R32_SFLOAT, 12);
        gpb.AddVertexAttribute(3, 0, VK_FORMAT_R16G16_UINT, 16);
        gpb.AddVertexAttribute(4, 0, VK_FORMAT_R32_UINT, 20);
        gpb.AddVertexAttribute(5, 0, VK_FORMAT_R16G16_UINT, 24);
        gpb.AddVertexAttribute(6, 0, VK_FORMAT_R8G8B8A8_UNORM, 28);
    }

    // Vulkan writes depth only while the depth test is enabled, so ALWAYS with writes still needs
    // the test. ALWAYS without writes has no effect and turns it off.
    gpb.SetDepthState(p.dss.ztst != 1 || p.dss.zwe, p.dss.zwe, kDepthOps[p.dss.ztst]);
    // Only pixels whose stencil bit 0 is 1 pass. With date_one, a passing fragment sets the bit to
    // zero, so later fragments on the same pixel fail and just one gets through.
    if (p.dss.date) {
        const VkStencilOpState s{VK_STENCIL_OP_KEEP, p.dss.date_one ? VK_STENCIL_OP_ZERO : VK_STENCIL_OP_KEEP,
                                 VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 1u, 1u, 1u};
        gpb.SetStencilState(true, s, s);
    }

    const VkColorComponentFlags mask = p.cms & 0xF;
    // MIN ignores the blend factors, so red ends up with the smallest value any fragment wrote to
    // the pixel: 7, 3 and 5 leave 3, if the target started higher.
    if (p.ps.date == 1 || p.ps.date == 2) {
        gpb.SetBlendAttachment(0, true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_MIN,
                               VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_COLOR_COMPONENT_R_BIT);
    } else if (!bs.enable) {
        gpb.SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                               VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, mask);
    } else {
        // The selected operation applies to colour only; alpha is always added. The mask with 3
        // keeps the index inside the four operations.
        gpb.SetBlendAttachment(0, true, kBlendFactors[bs.src_factor], kBlendFactors[bs.dst_factor],
                               kBlendOps[bs.op & 3], kBlendFactors[bs.src_factor_alpha],
                               kBlendFactors[bs.dst_factor_alpha], VK_BLEND_OP_ADD, mask);
    }
    // Lets overlapping fragments read the attachment in rasterization order, without a barrier
    // between them.
    if (m_features.framebuffer_fetch && p.feedback_loop)
        gpb.AddBlendFlags(VK_PIPELINE_COLOR_BLEND_STATE_CREATE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_BIT_EXT);
    // Without a colour attachment the pipeline has no blend state to give.
    if (!p.rt && !(p.ps.date == 1 || p.ps.date == 2)) gpb.ClearBlendAttachments();

    VKShaderCache* cache = VKShaderCache::Get();
    // A null pipeline cache is valid in Vulkan and only means that nothing is reused from earlier
    // builds.
    return gpb.Create(m_core.device, cache ? cache->GetPipelineCache(true) : VK_NULL_HANDLE, false);
}

// Has to succeed before the first module is fetched, since both shader stages are generated from
// this text. On failure the previous text is left alone.
bool GSDeviceVK::ReadTFXSource() {
    std::optional<std::string> s = UtilityContext().read("shaders/vulkan/tfx.glsl");
    if (!s) return false;
    m_tfx_source = std::move(*s);
    return true;
}

void GSDeviceVK::DestroyTFXObjects() {
    // The GPU must be done with these pipelines. Null entries come from failed builds and are
    // skipped; clearing the maps lets those variants be tried again.
    for (auto& [key, pipeline] : m_tfx_pipelines)
        if (pipeline) vkDestroyPipeline(m_core.device, pipeline, nullptr);
    m_tfx_pipelines.clear();
    for (auto& [key, m] : m_tfx_fragment_shaders)
        if (m) vkDestroyShaderModule(m_core.device, m, nullptr);
    m_tfx_fragment_shaders.clear();
    for (auto& [key, m] : m_tfx_vertex_shaders)
        if (m) vkDestroyShaderModule(m_core.device, m, nullptr);
    m_tfx_vertex_shaders.clear();
}
