#pragma once
// The device's fixed pipelines (conversions, presentation filters, deinterlacing, circuit merge, FXAA,
// shade boost, sharpening, the overlay) and the render passes the draw paths pick from tables. Built once
// when the device opens; destroyed with it.

#include "GS/Renderers/Vulkan/VKShaderCache.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include <array>
#include <functional>
#include <string_view>

// The attachments and operations of one cached render pass.
struct VKRenderPassDesc {
    VkFormat colour = VK_FORMAT_UNDEFINED;
    VkFormat depth = VK_FORMAT_UNDEFINED;
    VkAttachmentLoadOp colour_load = VK_ATTACHMENT_LOAD_OP_LOAD;
    VkAttachmentStoreOp colour_store = VK_ATTACHMENT_STORE_OP_STORE;
    VkAttachmentLoadOp depth_load = VK_ATTACHMENT_LOAD_OP_LOAD;
    VkAttachmentStoreOp depth_store = VK_ATTACHMENT_STORE_OP_STORE;
    VkAttachmentLoadOp stencil_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    VkAttachmentStoreOp stencil_store = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    bool colour_feedback = false;
    bool depth_sampling = false;

    // The render-pass cache's key.
    u32 Key() const;
};

// What the pipelines are made with: the device's objects and its render-pass cache.
struct VKUtilityContext {
    VkDevice device = VK_NULL_HANDLE;
    VKShaderCache* cache = nullptr;
    VKShaderFeatures features;
    VKShaderSourceReader read;
    std::function<VkRenderPass(const VKRenderPassDesc&)> get_render_pass;
    std::function<void(std::string_view message)> report_error; // shown to the user, title "GS"
    VkPipelineLayout utility_pipeline_layout = VK_NULL_HANDLE;
    VkFormat present_format = VK_FORMAT_UNDEFINED; // the swap chain's, or none
    VkFormat (*native_format)(u8 gs_texture_format) = nullptr;
    bool stencil_buffer = true;
    bool provoking_vertex_last = false;
};

class VKUtilityPipelines {
public:
    static constexpr u32 kLoadOps = 3; // LOAD, CLEAR, DONT_CARE

    VKUtilityPipelines() = default;
    ~VKUtilityPipelines();
    VKUtilityPipelines(const VKUtilityPipelines&) = delete;
    VKUtilityPipelines& operator=(const VKUtilityPipelines&) = delete;

    bool CreateRenderPasses(const VKUtilityContext& c);
    bool CompileConvertPipelines(const VKUtilityContext& c);
    bool CompilePresentPipelines(const VKUtilityContext& c);
    bool CompileInterlacePipelines(const VKUtilityContext& c);
    bool CompileMergePipelines(const VKUtilityContext& c);
    bool CompilePostProcessingPipelines(const VKUtilityContext& c);
    bool CompileCASPipelines(const VKUtilityContext& c);
    bool CompileImGuiPipeline(const VKUtilityContext& c);

    // Destroys every pipeline and the sharpening layouts (the render passes belong to the cache).
    void Destroy();

    VkFormat DepthFormat(const VKUtilityContext& c) const {
        return c.stencil_buffer ? VK_FORMAT_D32_SFLOAT_S8_UINT : VK_FORMAT_D32_SFLOAT;
    }

    // [colour][depth][colour format][stencil][colour feedback][depth sampled][colour load][depth load]
    VkRenderPass tfx_render_passes[2][2][2][3][2][2][3][3] = {};
    std::array<VkRenderPass, kLoadOps> utility_color_render_passes{};
    std::array<VkRenderPass, kLoadOps> utility_depth_render_passes{};
    VkRenderPass date_setup_render_pass = VK_NULL_HANDLE;
    VkRenderPass present_render_pass = VK_NULL_HANDLE;
    VkRenderPass primid_setup_render_passes[2][2] = {};

    std::array<VkPipeline, kConvertPipelineCount> convert_pipelines{};
    // RGBA_TO_8I and RGB5A1_TO_8I again, for the one-channel index textures they usually write.
    std::array<VkPipeline, 2> convert_to_unorm8_pipelines{};
    std::array<VkPipeline, 4> colclip_init_pipelines{};
    std::array<VkPipeline, 4> colclip_resolve_pipelines{};
    VkPipeline primid_init_pipelines[2][4] = {};
    std::array<VkPipeline, 8> present_pipelines{};
    std::array<VkPipeline, 5> interlace_pipelines{};
    std::array<VkPipeline, 2> merge_pipelines{};
    VkPipeline fxaa_pipeline = VK_NULL_HANDLE;
    VkPipeline shadeboost_pipeline = VK_NULL_HANDLE;
    VkDescriptorSetLayout cas_ds_layout = VK_NULL_HANDLE;
    VkPipelineLayout cas_pipeline_layout = VK_NULL_HANDLE;
    VkPipeline cas_upscale_pipeline = VK_NULL_HANDLE;
    VkPipeline cas_sharpen_pipeline = VK_NULL_HANDLE;
    VkPipeline imgui_pipeline = VK_NULL_HANDLE;
    bool cas_pipelines = false;

private:
    VkDevice device_ = VK_NULL_HANDLE;
};
