/*
 * Builds the render passes and the fixed pipelines for conversion, presentation, interlacing,
 * merging, post-processing, CAS and ImGui, and destroys the pipelines again. Each compile method
 * reads shader text through the context, compiles it through the shader cache and stores the
 * pipelines in members; false means that something is missing, and whatever was already stored
 * stays there for Destroy. Order matters: CompileConvertPipelines uses passes made by
 * CreateRenderPasses, and CompileImGuiPipeline uses the pass set by CompilePresentPipelines. Each
 * public step records the device first, because Destroy does nothing without it.
 */
#include "GS/Renderers/Vulkan/VKUtilityPipelines.h"

#include "GS/GSUtil/GSShaderNames.h"
#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"

#include "common/Console.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// The position in this table is the load index used throughout: 0 loads, 1 clears, 2 does not
// care. It indexes the last two dimensions of tfx_render_passes and the utility colour and depth
// passes.
constexpr VkAttachmentLoadOp kLoadOpTable[3] = {VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                            VK_ATTACHMENT_LOAD_OP_DONT_CARE};
constexpr VkColorComponentFlags kAllChannels =
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

// Destroys the modules it holds when the pipelines that use them are made.
class Modules {
public:
    explicit Modules(VkDevice device) : device_(device) {}
    ~Modules() {
        for (VkShaderModule m : modules_)
            if (m) vkDestroyShaderModule(device_, m, nullptr);
    }
    // Takes null as well, so a compile result can be passed straight in and tested afterwards; the
    // destructor skips nulls.
    VkShaderModule Keep(VkShaderModule m) {
        modules_.push_back(m);
        return m;
    }

private:
    VkDevice device_;
    std::vector<VkShaderModule> modules_;
};

// For callers that need the file: an empty optional means that the read failed and, if the context
// has an error callback, that it has been told.
std::optional<std::string> read_or_report(const VKUtilityContext& c, const char* name) {
    std::optional<std::string> text = c.read(name);
    if (!text && c.report_error) c.report_error(fmt::format("Failed to read {}.", name));
    return text;
}

// Starts from a cleared builder, so nothing from an earlier pipeline leaks in. The render pass and
// the shader stages are left for the caller to set.
void set_common_state(VKGraphicsPipelineBuilder& gpb, const VKUtilityContext& c) {
    gpb.Clear();
    if (c.provoking_vertex_last) gpb.SetProvokingVertex(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
    // Vertices are 32 bytes apart: four floats at offset 0 and two at 16. Bytes 24 to 31 are not
    // read by these pipelines.
    gpb.AddVertexBuffer(0, 32, VK_VERTEX_INPUT_RATE_VERTEX);
    gpb.AddVertexAttribute(0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0);
    gpb.AddVertexAttribute(1, 0, VK_FORMAT_R32G32_SFLOAT, 16);
    gpb.SetPrimitiveTopology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, false);
    gpb.SetPipelineLayout(c.utility_pipeline_layout);
    gpb.SetDynamicViewportAndScissorState();
    // Blend constants and line width are dynamic here, so their values come from the command
    // buffer and not from the pipeline.
    gpb.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
    gpb.AddDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);
    gpb.SetNoCullRasterizationState();
    gpb.SetNoBlendingState();
    gpb.SetNoDepthTestState();
    gpb.SetNoStencilState();
}

// A pass with one colour attachment; the fields not set here keep the defaults of
// VKRenderPassDesc.
VkRenderPass colour_pass(const VKUtilityContext& c, VkFormat format, VkAttachmentLoadOp load) {
    VKRenderPassDesc d;
    d.colour = format;
    d.colour_load = load;
    return c.get_render_pass(d);
}

// Clears the handle too, so that a second Destroy finds nothing to release.
void destroy(VkDevice device, VkPipeline& p) {
    if (p) vkDestroyPipeline(device, p, nullptr);
    p = VK_NULL_HANDLE;
}

} // namespace

// Packs the description without overlap: colour format in bits 0-7, depth format in 8-15, colour
// load 16-17 and store 18, depth load 19-20 and store 21, stencil load 22-23 and store 24, then
// the two flags in 25 and 26. This holds only for format values below 256, load ops 0-2 and store
// ops 0-1; a larger value would spill into its neighbour. RGBA8 is format 37, so with a clear the
// colour part is 0x10025.
u32 VKRenderPassDesc::Key() const {
    return static_cast<u32>(colour) | (static_cast<u32>(depth) << 8) | (static_cast<u32>(colour_load) << 16) |
           (static_cast<u32>(colour_store) << 18) | (static_cast<u32>(depth_load) << 19) |
           (static_cast<u32>(depth_store) << 21) | (static_cast<u32>(stencil_load) << 22) |
           (static_cast<u32>(stencil_store) << 24) | (colour_feedback ? 1u << 25 : 0u) |
           (depth_sampling ? 1u << 26 : 0u);
}

// Runs while the device must still be alive, since the pipelines are destroyed through it.
VKUtilityPipelines::~VKUtilityPipelines() { Destroy(); }

// Fills the whole table of 576 entries, 2 to the sixth times 3 times 3, so that a draw can index
// it directly. Many entries ask for the same description: without a colour target, the format and
// colour load indices change nothing, so six of them coincide.
bool VKUtilityPipelines::CreateRenderPasses(const VKUtilityContext& c) {
    device_ = c.device;
    const VkFormat depth_format = DepthFormat(c);
    for (u32 rt = 0; rt < 2; ++rt)
        for (u32 ds = 0; ds < 2; ++ds)
            for (u32 fmt = 0; fmt < 2; ++fmt)
                for (u32 stencil = 0; stencil < 2; ++stencil)
                    for (u32 fb = 0; fb < 2; ++fb)
                        for (u32 sampled = 0; sampled < 2; ++sampled)
                            for (u32 cl = 0; cl < 3; ++cl)
                                for (u32 dl = 0; dl < 3; ++dl) {
                                    VKRenderPassDesc d;
                                    if (rt) d.colour = fmt ? VK_FORMAT_R16G16B16A16_UNORM : VK_FORMAT_R8G8B8A8_UNORM;
                                    if (ds) d.depth = depth_format;
                                    // Without the attachment the ops are forced to one value, so
                                    // that indices which make no difference also give equal keys.
                                    d.colour_load = rt ? kLoadOpTable[cl] : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
                                    d.colour_store = rt ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
                                    d.depth_load = ds ? kLoadOpTable[dl] : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
                                    d.depth_store = ds ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
                                    // Loading stencil needs all three: the index asks for it,
                                    // there is a depth attachment, and the device's depth format
                                    // carries stencil.
                                    d.stencil_load = (stencil == 1 && ds && c.stencil_buffer)
                                                         ? VK_ATTACHMENT_LOAD_OP_LOAD
                                                         : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
                                    d.stencil_store = VK_ATTACHMENT_STORE_OP_DONT_CARE;
                                    d.colour_feedback = fb;
                                    d.depth_sampling = sampled;
                                    VkRenderPass& rp = tfx_render_passes[rt][ds][fmt][stencil][fb][sampled][cl][dl];
                                    rp = c.get_render_pass(d);
                                    if (!rp) return false;
                                }
    // Single-attachment passes, one per load op; the ops of the absent attachment are set to don't
    // care.
    for (u32 i = 0; i < kLoadOps; ++i) {
        VKRenderPassDesc colour;
        colour.colour = VK_FORMAT_R8G8B8A8_UNORM;
        colour.colour_load = kLoadOpTable[i];
        colour.depth_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        colour.depth_store = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        VKRenderPassDesc depth;
        depth.colour_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        depth.colour_store = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        depth.depth = depth_format;
        depth.depth_load = kLoadOpTable[i];
        if (!(utility_color_render_passes[i] = c.get_render_pass(colour))) return false;
        if (!(utility_depth_render_passes[i] = c.get_render_pass(depth))) return false;
    }
    VKRenderPassDesc date;
    date.depth = depth_format;
    // Cleared on entry and stored on exit, so that the marks drawn in this pass survive for a
    // later pass that loads stencil.
    if (c.stencil_buffer) {
        date.stencil_load = VK_ATTACHMENT_LOAD_OP_CLEAR;
        date.stencil_store = VK_ATTACHMENT_STORE_OP_STORE;
    }
    date_setup_render_pass = c.get_render_pass(date);
    return date_setup_render_pass != VK_NULL_HANDLE;
}

// Needs CreateRenderPasses to have succeeded, for date_setup_render_pass and tfx_render_passes.
// One builder serves all requests and keeps its state between them, so each branch below sets
// depth and stencil explicitly, even where it only switches them off.
bool VKUtilityPipelines::CompileConvertPipelines(const VKUtilityContext& c) {
    device_ = c.device;
    const std::optional<std::string> src = read_or_report(c, "shaders/vulkan/convert.glsl");
    if (!src) return false;
    Modules modules(c.device);
    const VkShaderModule vs = modules.Keep(CompileUtilityVertexShader(*c.cache, c.features, *src));
    if (!vs) return false;
    const VkFormat depth_format = DepthFormat(c);

    auto gpb = std::make_unique<VKGraphicsPipelineBuilder>();
    set_common_state(*gpb, c);
    gpb->SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
    const auto& requests = ConvertPipelineRequests();
    for (size_t k = 0; k < requests.size(); ++k) {
        const u32 request = requests[k];
        const u32 shader = ConvertRequestShader(request);
        VkRenderPass rp;
        // Passes without a colour attachment take pipelines without colour blend state.
        bool has_colour = true;
        // Shaders 3 to 6 write stencil only: each fragment that the shader does not discard sets
        // bit 0 to the reference value 1, and depth is neither tested nor written.
        if (shader >= 3 && shader <= 6) {
            rp = date_setup_render_pass;
            gpb->SetDepthState(false, false, VK_COMPARE_OP_ALWAYS);
            const VkStencilOpState s{VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP,
                                     VK_COMPARE_OP_ALWAYS, 1, 1, 1};
            gpb->SetStencilState(true, s, s);
            has_colour = false;
        } else if (ConvertRequestDepthOutput(request)) {
            VKRenderPassDesc d;
            d.depth = depth_format;
            d.colour_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            rp = c.get_render_pass(d);
            // The depth test stays enabled with an always-passing compare because Vulkan writes
            // depth only while the test is on.
            gpb->SetDepthState(true, true, VK_COMPARE_OP_ALWAYS);
            gpb->SetNoStencilState();
            has_colour = false;
        } else {
            rp = colour_pass(c, c.native_format(ConvertShaderOutputFormat(shader)), VK_ATTACHMENT_LOAD_OP_DONT_CARE);
            gpb->SetDepthState(false, false, VK_COMPARE_OP_ALWAYS);
            gpb->SetNoStencilState();
        }
        if (!rp) return false;
        gpb->SetRenderPass(rp, 0);
        // An earlier depth or stencil request may have removed the blend attachment, so it is set
        // up again before the request's write mask is applied to it.
        if (has_colour) {
            gpb->SetNoBlendingState();
            gpb->SetColorWriteMask(0, ConvertRequestMask(request));
        } else {
            gpb->ClearBlendAttachments();
        }

        // The entry name selects the variant when the text is compiled; the pipeline stage itself
        // still names main. The request's defines go in front of the source, so one file can give
        // different modules.
        const char* entry = GSShaderConvertName(shader);
        const VkShaderModule ps =
            modules.Keep(CompileUtilityFragmentShader(*c.cache, c.features, ConvertShaderDefines(request) + *src, entry));
        if (!ps) return false;
        gpb->SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps, "main");
        // Stored at the request's position in ConvertPipelineRequests, so a lookup must use that
        // same order.
        convert_pipelines[k] = gpb->Create(c.device, c.cache->GetPipelineCache(true), false);
        if (!convert_pipelines[k]) return false;

        // Shaders 23 and 24 get a second pipeline for a UNorm8 target, at index 0 and 1. Only the
        // render pass differs, and the next request sets its own again, so nothing has to be
        // restored.
        if (shader == 23 || shader == 24) {
            const VkRenderPass unorm8 = colour_pass(c, c.native_format(static_cast<u8>(GSTexture::Format::UNorm8)),
                                                    VK_ATTACHMENT_LOAD_OP_DONT_CARE);
            if (!unorm8) return false;
            gpb->SetRenderPass(unorm8, 0);
            VkPipeline& p = convert_to_unorm8_pipelines[shader - 23];
            if (!(p = gpb->Create(c.device, c.cache->GetPipelineCache(true), false))) return false;
        }

        // Shader 7 fills the colclip set against the 16-bit colour passes (format index 1), and
        // shader 8 the resolve set against the RGBA8 ones (index 0). These pipelines are made for
        // the passes of the hardware draws, not for a utility pass.
        if (shader == 7 || shader == 8) {
            const u32 fmt = shader == 7 ? 1 : 0;
            auto& out = shader == 7 ? colclip_init_pipelines : colclip_resolve_pipelines;
            for (u32 i = 0; i < 4; ++i) {
                // The array index is depth times two plus feedback: index 2 has depth without
                // feedback, index 3 has both.
                const u32 ds = i >> 1, fb = i & 1;
                // The don't-care load indices do not limit where the pipeline can be used: Vulkan
                // ignores load and store ops when it decides whether two render passes are
                // compatible.
                gpb->SetRenderPass(tfx_render_passes[1][ds][fmt][0][fb][0][2][2], 0);
                if (!(out[i] = gpb->Create(c.device, c.cache->GetPipelineCache(true), false))) return false;
            }
        }
    }

    VKRenderPassDesc primid;
    primid.colour = VK_FORMAT_R32_SFLOAT;
    primid.colour_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    primid.depth_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    primid.depth_store = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The first index is the presence of depth, the second whether depth is cleared. Without depth
    // there is nothing to clear, so both entries share one pass.
    primid_setup_render_passes[0][0] = primid_setup_render_passes[0][1] = c.get_render_pass(primid);
    primid.depth = depth_format;
    primid.depth_load = VK_ATTACHMENT_LOAD_OP_LOAD;
    primid.depth_store = VK_ATTACHMENT_STORE_OP_STORE;
    primid_setup_render_passes[1][0] = c.get_render_pass(primid);
    primid.depth_load = VK_ATTACHMENT_LOAD_OP_CLEAR;
    primid_setup_render_passes[1][1] = c.get_render_pass(primid);
    if (!primid_setup_render_passes[0][0] || !primid_setup_render_passes[1][0] || !primid_setup_render_passes[1][1])
        return false;

    for (u32 i = 0; i < 4; ++i) {
        const std::string entry = fmt::format("ps_primid_image_init_{}", i);
        const VkShaderModule ps = modules.Keep(CompileUtilityFragmentShader(*c.cache, c.features, *src, entry.c_str()));
        if (!ps) return false;
        gpb->SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps, "main");
        // The request loop left the builder in the state of its last request, so layout, depth,
        // stencil and blending are all set again here.
        gpb->SetPipelineLayout(c.utility_pipeline_layout);
        gpb->SetNoDepthTestState();
        gpb->SetNoStencilState();
        gpb->ClearBlendAttachments();
        // Only red is written, the one channel that the R32 float target has.
        gpb->SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                                VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_COLOR_COMPONENT_R_BIT);
        for (u32 ds = 0; ds < 2; ++ds) {
            // Made against the depth-loading pass only; the clearing pass differs just in its load
            // op and so accepts the same pipeline. With and without depth are not compatible,
            // hence two pipelines per shader.
            gpb->SetRenderPass(primid_setup_render_passes[ds][0], 0);
            if (!(primid_init_pipelines[ds][i] = gpb->Create(c.device, c.cache->GetPipelineCache(true), false)))
                return false;
        }
    }
    return true;
}

// Also sets present_render_pass, which CompileImGuiPipeline reads, so this must run first. If the
// context names no present format, RGBA8 stands in. The pass loads its target, so what was drawn
// there before is kept.
bool VKUtilityPipelines::CompilePresentPipelines(const VKUtilityContext& c) {
    device_ = c.device;
    present_render_pass = colour_pass(c, c.present_format ? c.present_format : VK_FORMAT_R8G8B8A8_UNORM,
                                      VK_ATTACHMENT_LOAD_OP_LOAD);
    if (!present_render_pass) return false;
    const std::optional<std::string> src = read_or_report(c, "shaders/vulkan/present.glsl");
    if (!src) return false;
    Modules modules(c.device);
    const VkShaderModule vs = modules.Keep(CompileUtilityVertexShader(*c.cache, c.features, *src));
    if (!vs) return false;
    auto gpb = std::make_unique<VKGraphicsPipelineBuilder>();
    set_common_state(*gpb, c);
    gpb->SetRenderPass(present_render_pass, 0);
    gpb->SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
    for (u32 i = 0; i < present_pipelines.size(); ++i) {
        const VkShaderModule ps =
            modules.Keep(CompileUtilityFragmentShader(*c.cache, c.features, *src, GSPresentShaderName(i)));
        if (!ps) return false;
        gpb->SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps, "main");
        if (!(present_pipelines[i] = gpb->Create(c.device, c.cache->GetPipelineCache(true), false))) return false;
    }
    return true;
}

namespace {

// Interlace, merge and the post-processing filters draw into a loaded RGBA8 target.
bool make_rgba8_pipelines(const VKUtilityContext& c, const char* file, const char* entry_format, VkPipeline* out,
                          u32 count, bool blend) {
    const VkRenderPass rp = colour_pass(c, VK_FORMAT_R8G8B8A8_UNORM, VK_ATTACHMENT_LOAD_OP_LOAD);
    if (!rp) return false;
    const std::optional<std::string> src = read_or_report(c, file);
    if (!src) return false;
    Modules modules(c.device);
    const VkShaderModule vs = modules.Keep(CompileUtilityVertexShader(*c.cache, c.features, *src));
    if (!vs) return false;
    auto gpb = std::make_unique<VKGraphicsPipelineBuilder>();
    set_common_state(*gpb, c);
    gpb->SetRenderPass(rp, 0);
    gpb->SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
    // Colour is mixed by source alpha, while the target's alpha is replaced. Source 0.8 with alpha
    // 0.25 over 0.4 gives 0.2 + 0.3 = 0.5, and the stored alpha is 0.25.
    if (blend)
        gpb->SetBlendAttachment(0, true, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, kAllChannels);
    for (u32 i = 0; i < count; ++i) {
        // The format string arrives as a parameter, so fmt cannot check it at compile time and
        // needs fmt::runtime. It must hold one placeholder for the index: "ps_main{}" gives
        // ps_main0, ps_main1 and so on.
        const std::string entry = fmt::format(fmt::runtime(entry_format), i);
        const VkShaderModule ps = modules.Keep(CompileUtilityFragmentShader(*c.cache, c.features, *src, entry.c_str()));
        if (!ps) return false;
        gpb->SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps, "main");
        // Written straight into the caller's member array, so the pipelines made before a failure
        // are still found by Destroy.
        if (!(out[i] = gpb->Create(c.device, c.cache->GetPipelineCache(true), false))) return false;
    }
    return true;
}

} // namespace

bool VKUtilityPipelines::CompileInterlacePipelines(const VKUtilityContext& c) {
    device_ = c.device;
    return make_rgba8_pipelines(c, "shaders/vulkan/interlace.glsl", "ps_main{}", interlace_pipelines.data(),
                                static_cast<u32>(interlace_pipelines.size()), false);
}

bool VKUtilityPipelines::CompileMergePipelines(const VKUtilityContext& c) {
    device_ = c.device;
    // The last argument turns on alpha blending, which interlacing leaves off.
    return make_rgba8_pipelines(c, "shaders/vulkan/merge.glsl", "ps_main{}", merge_pipelines.data(),
                                static_cast<u32>(merge_pipelines.size()), true);
}

bool VKUtilityPipelines::CompilePostProcessingPipelines(const VKUtilityContext& c) {
    device_ = c.device;
    const VkRenderPass rp = colour_pass(c, VK_FORMAT_R8G8B8A8_UNORM, VK_ATTACHMENT_LOAD_OP_LOAD);
    if (!rp) return false;
    auto gpb = std::make_unique<VKGraphicsPipelineBuilder>();
    Modules modules(c.device);
    // Both modules are handed over before either is tested, so if one fails to compile the other
    // is still destroyed. The builder is reset for each pipeline and can be shared.
    const auto make = [&](VkShaderModule vs, VkShaderModule ps, VkPipeline& out) {
        modules.Keep(vs);
        modules.Keep(ps);
        if (!vs || !ps) return false;
        set_common_state(*gpb, c);
        gpb->SetRenderPass(rp, 0);
        gpb->SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
        gpb->SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps, "main");
        return (out = gpb->Create(c.device, c.cache->GetPipelineCache(true), false)) != VK_NULL_HANDLE;
    };
    // The FXAA text supplies only the fragment stage here; its vertex stage comes from
    // convert.glsl. The define is put in front of the text so that the source's conditionals see
    // it.
    const std::optional<std::string> convert = read_or_report(c, "shaders/vulkan/convert.glsl");
    if (!convert) return false;
    const std::optional<std::string> fxaa = read_or_report(c, "shaders/common/fxaa.fx");
    if (!fxaa ||
        !make(CompileUtilityVertexShader(*c.cache, c.features, *convert),
              CompileUtilityFragmentShader(*c.cache, c.features, "#define FXAA_GLSL_VK 1\n" + *fxaa, "ps_main"),
              fxaa_pipeline))
        return false;
    const std::optional<std::string> shadeboost = read_or_report(c, "shaders/vulkan/shadeboost.glsl");
    return shadeboost && make(CompileUtilityVertexShader(*c.cache, c.features, *shadeboost),
                              CompileUtilityFragmentShader(*c.cache, c.features, *shadeboost), shadeboost_pipeline);
}

// Builds one compute shader with a sampled input at binding 0 and a storage output at binding 1.
// Layouts already created when a later step fails stay in their members for Destroy.
bool VKUtilityPipelines::CompileCASPipelines(const VKUtilityContext& c) {
    device_ = c.device;
    VKSetLayoutBuilder dslb;
    dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT);
    dslb.AddBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT);
    // The set is pushed when the pass runs.
    dslb.SetPushFlag();
    if (!(cas_ds_layout = dslb.Create(c.device))) return false;
    VKPipelineLayoutBuilder plb;
    plb.AddDescriptorSet(cas_ds_layout);
    // 48 bytes, room for twelve 32-bit values; the push made at dispatch and the block in the
    // shader have to fit this range.
    plb.AddPushConstants(VK_SHADER_STAGE_COMPUTE_BIT, 0, 48);
    if (!(cas_pipeline_layout = plb.Create(c.device))) return false;

    std::optional<std::string> src = c.read("shaders/vulkan/cas.glsl");
    // The text is edited in place, which is why this copy is not const as in the other methods. It
    // must happen before compilation.
    if (!src || !InlineCASIncludes(*src, c.read)) return false;
    Modules modules(c.device);
    const VkShaderModule cs = modules.Keep(c.cache->GetComputeShaderModule(*src));
    if (!cs) return false;
    for (u32 sharpen = 0; sharpen < 2; ++sharpen) {
        VKComputePipelineBuilder cpb;
        cpb.SetShader(cs, "main");
        cpb.SetPipelineLayout(cas_pipeline_layout);
        // Both pipelines share the module and differ only in specialization constant 0: 0 gives
        // the upscale pipeline, 1 the sharpen one.
        cpb.AddSpecializationConstant(0, sharpen);
        VkPipeline& p = sharpen ? cas_sharpen_pipeline : cas_upscale_pipeline;
        if (!(p = cpb.Create(c.device, c.cache->GetPipelineCache(true), false))) return false;
    }
    // Set only once both pipelines exist, so a true value means that the pair is complete.
    cas_pipelines = true;
    return true;
}

// Does not use set_common_state, because the vertex layout and topology differ. Draws into
// present_render_pass, so that pass must have been created already.
bool VKUtilityPipelines::CompileImGuiPipeline(const VKUtilityContext& c) {
    device_ = c.device;
    const std::optional<std::string> src = c.read("shaders/vulkan/imgui.glsl");
    if (!src) {
        LogError("VK: Failed to read imgui.glsl");
        return false;
    }
    Modules modules(c.device);
    const VkShaderModule vs = modules.Keep(CompileUtilityVertexShader(*c.cache, c.features, *src, "vs_main"));
    if (!vs) {
        LogError("VK: Failed to compile ImGui vertex shader");
        return false;
    }
    const VkShaderModule ps = modules.Keep(CompileUtilityFragmentShader(*c.cache, c.features, *src, "ps_main"));
    if (!ps) {
        LogError("VK: Failed to compile ImGui pixel shader");
        return false;
    }
    auto gpb = std::make_unique<VKGraphicsPipelineBuilder>();
    gpb->SetPipelineLayout(c.utility_pipeline_layout);
    gpb->SetRenderPass(present_render_pass, 0);
    // 20 bytes per vertex, as in ImGui's default ImDrawVert: position at 0, texture coordinates at
    // 8 and a packed colour at 16. The UNORM format turns each colour byte into 0 to 1, so 255
    // reads as 1.0.
    gpb->AddVertexBuffer(0, 20, VK_VERTEX_INPUT_RATE_VERTEX);
    gpb->AddVertexAttribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
    gpb->AddVertexAttribute(1, 0, VK_FORMAT_R32G32_SFLOAT, 8);
    gpb->AddVertexAttribute(2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16);
    gpb->SetPrimitiveTopology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false);
    gpb->SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
    gpb->SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps, "main");
    gpb->SetNoCullRasterizationState();
    gpb->SetNoDepthTestState();
    gpb->SetBlendAttachment(0, true, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                            VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, kAllChannels);
    gpb->SetDynamicViewportAndScissorState();
    gpb->AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
    gpb->AddDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);
    imgui_pipeline = gpb->Create(c.device, c.cache->GetPipelineCache(true), false);
    if (!imgui_pipeline) {
        LogError("VK: Failed to compile ImGui pipeline");
        return false;
    }
    return true;
}

// Can be called again, also after a partly failed build: null handles are skipped and released
// ones are nulled. The GPU must have finished with the pipelines. Render passes are left alone,
// since they were obtained through the context's get_render_pass and not created here.
void VKUtilityPipelines::Destroy() {
    if (!device_) return;
    for (VkPipeline& p : interlace_pipelines) destroy(device_, p);
    for (VkPipeline& p : merge_pipelines) destroy(device_, p);
    for (VkPipeline& p : present_pipelines) destroy(device_, p);
    for (VkPipeline& p : convert_pipelines) destroy(device_, p);
    for (VkPipeline& p : convert_to_unorm8_pipelines) destroy(device_, p);
    for (VkPipeline& p : colclip_init_pipelines) destroy(device_, p);
    for (VkPipeline& p : colclip_resolve_pipelines) destroy(device_, p);
    for (auto& row : primid_init_pipelines)
        for (VkPipeline& p : row) destroy(device_, p);
    destroy(device_, fxaa_pipeline);
    destroy(device_, shadeboost_pipeline);
    destroy(device_, cas_upscale_pipeline);
    destroy(device_, cas_sharpen_pipeline);
    if (cas_pipeline_layout) vkDestroyPipelineLayout(device_, cas_pipeline_layout, nullptr);
    if (cas_ds_layout) vkDestroyDescriptorSetLayout(device_, cas_ds_layout, nullptr);
    cas_pipeline_layout = VK_NULL_HANDLE;
    cas_ds_layout = VK_NULL_HANDLE;
    // Dropped together with the pipelines, so that the flag does not outlive them.
    cas_pipelines = false;
    destroy(device_, imgui_pipeline);
}
