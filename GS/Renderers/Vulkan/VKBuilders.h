/*
 * Gathers the state for descriptor set layouts, pipeline layouts, pipelines, framebuffers and
 * descriptor writes through small reusable objects. Each constructor calls Clear, so a new builder
 * starts in the same state as a cleared one. The caller then describes the object through the Set
 * and Add calls and finishes with Create, or with Update or PushUpdate for descriptors. The
 * results feed each other: set layouts go into a pipeline layout, and that goes into the
 * pipelines. No builder has a field for the handle that Create returns, so destroying it is up to
 * the caller.
 */
#pragma once
// Builders that hold one Vulkan create-info with its arrays inside, so callers set a few values and create
// without allocating. Capacities are fixed; callers stay within them.

#include "GS/Renderers/Vulkan/VKLoader.h"
#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"

#include "common/Timer.h"
#include "common/Types.h"

#include <array>
#include <atomic>


class VKSetLayoutBuilder {
public:
    static constexpr u32 kMaxBindings = 16;
    VKSetLayoutBuilder() { Clear(); }
    void Clear();
    void AddBinding(u32 binding, VkDescriptorType type, u32 count, VkShaderStageFlags stages);
    // In Vulkan a push descriptor layout has no sets allocated from a pool; its descriptors are
    // written straight into the command buffer, as with PushUpdate below. A pipeline layout may
    // hold at most one such set. VKDeviceCore::CheckFeatures only demands room for 7 push
    // descriptors, so a larger push layout may not work on every accepted GPU.
    void SetPushFlag();
    VkDescriptorSetLayout Create(VkDevice device);

private:
    VkDescriptorSetLayoutCreateInfo m_ci{};
    std::array<VkDescriptorSetLayoutBinding, kMaxBindings> m_bindings{};
};

class VKPipelineLayoutBuilder {
public:
    static constexpr u32 kMaxSets = 8;
    VKPipelineLayoutBuilder() { Clear(); }
    void Clear();
    void AddDescriptorSet(VkDescriptorSetLayout layout);
    void AddPushConstants(VkShaderStageFlags stages, u32 offset, u32 size);
    VkPipelineLayout Create(VkDevice device);

private:
    VkPipelineLayoutCreateInfo m_ci{};
    std::array<VkDescriptorSetLayout, kMaxSets> m_sets{};
    // There is room for a single push constant range, so stages that share constants have to be
    // covered by one stage mask.
    VkPushConstantRange m_push{};
};

class VKGraphicsPipelineBuilder {
public:
    static constexpr u32 kMaxStages = 3;
    static constexpr u32 kMaxVertexBuffers = 8;
    static constexpr u32 kMaxVertexAttributes = 16;
    static constexpr u32 kMaxAttachments = 2;
    static constexpr u32 kMaxDynamicStates = 8;

    VKGraphicsPipelineBuilder() { Clear(); }
    VKGraphicsPipelineBuilder(const VKGraphicsPipelineBuilder&) = delete; // holds pointers into itself
    VKGraphicsPipelineBuilder& operator=(const VKGraphicsPipelineBuilder&) = delete;
    void Clear();

    // The stage info stores only the pointer to the entry name and the builder has no buffer for
    // its text, so the string must stay alive until the pipeline is created.
    void SetShaderStage(VkShaderStageFlagBits stage, VkShaderModule module, const char* entry);
    void AddVertexBuffer(u32 binding, u32 stride, VkVertexInputRate rate);
    void AddVertexAttribute(u32 location, u32 binding, VkFormat format, u32 offset);
    void SetPrimitiveTopology(VkPrimitiveTopology topology, bool restart);
    void SetRasterizationState(VkPolygonMode mode, VkCullModeFlags cull, VkFrontFace front);
    void SetNoCullRasterizationState();
    // Needs the line rasterization extension. VKDeviceCore::CreateDevice requests only the
    // bresenhamLines feature for it, so test vk_ext_line_rasterization first and do not ask for
    // the rectangular or smooth modes.
    void SetLineRasterizationMode(VkLineRasterizationModeEXT mode);
    // Valid only while vk_ext_provoking_vertex is still set after the device has opened.
    void SetProvokingVertex(VkProvokingVertexModeEXT mode);
    void SetDepthState(bool test, bool write, VkCompareOp op);
    void SetNoDepthTestState();
    void SetStencilState(bool enable, const VkStencilOpState& front, const VkStencilOpState& back);
    void SetNoStencilState();
    void SetBlendAttachment(u32 index, bool enable, VkBlendFactor src_color, VkBlendFactor dst_color,
                            VkBlendOp color_op, VkBlendFactor src_alpha, VkBlendFactor dst_alpha,
                            VkBlendOp alpha_op, VkColorComponentFlags write_mask);
    void SetColorWriteMask(u32 index, VkColorComponentFlags mask);
    // Rasterization-order attachment access is requested through these flags, and it needs the
    // matching device feature.
    void AddBlendFlags(VkPipelineColorBlendStateCreateFlags flags);
    void SetNoBlendingState();
    void ClearBlendAttachments();
    void AddDynamicState(VkDynamicState state);
    void SetDynamicViewportAndScissorState();
    void SetPipelineLayout(VkPipelineLayout layout);
    void SetRenderPass(VkRenderPass render_pass, u32 subpass);

    VkPipeline Create(VkDevice device, VkPipelineCache cache, bool clear);

    // The reference, and the pointers inside the struct, refer to this builder's own storage. They
    // are good only while the builder lives and is not changed.
    const VkGraphicsPipelineCreateInfo& Info() const { return m_ci; }

private:
    VkGraphicsPipelineCreateInfo m_ci{};
    std::array<VkPipelineShaderStageCreateInfo, kMaxStages> m_stages{};
    VkPipelineVertexInputStateCreateInfo m_vertex_input{};
    std::array<VkVertexInputBindingDescription, kMaxVertexBuffers> m_vertex_buffers{};
    std::array<VkVertexInputAttributeDescription, kMaxVertexAttributes> m_vertex_attributes{};
    VkPipelineInputAssemblyStateCreateInfo m_input_assembly{};
    VkPipelineRasterizationStateCreateInfo m_rasterization{};
    VkPipelineDepthStencilStateCreateInfo m_depth_stencil{};
    VkPipelineColorBlendStateCreateInfo m_blend{};
    std::array<VkPipelineColorBlendAttachmentState, kMaxAttachments> m_blend_attachments{};
    VkPipelineViewportStateCreateInfo m_viewport_state{};
    VkViewport m_viewport{};
    VkRect2D m_scissor{};
    VkPipelineDynamicStateCreateInfo m_dynamic{};
    std::array<VkDynamicState, kMaxDynamicStates> m_dynamic_states{};
    VkPipelineMultisampleStateCreateInfo m_multisample{};
    // In Vulkan this struct and the next one extend the rasterization state through its pNext
    // chain. They are members so that their addresses stay valid until the pipeline is created.
    VkPipelineRasterizationProvokingVertexStateCreateInfoEXT m_provoking_vertex{};
    VkPipelineRasterizationLineStateCreateInfoEXT m_line_rasterization{};
};

class VKComputePipelineBuilder {
public:
    static constexpr u32 kMaxSpecializationConstants = 4;
    VKComputePipelineBuilder() { Clear(); }
    VKComputePipelineBuilder(const VKComputePipelineBuilder&) = delete;
    VKComputePipelineBuilder& operator=(const VKComputePipelineBuilder&) = delete;
    void Clear();
    void SetShader(VkShaderModule module, const char* entry);
    void SetPipelineLayout(VkPipelineLayout layout);
    void AddSpecializationConstant(u32 id, u32 value);
    VkPipeline Create(VkDevice device, VkPipelineCache cache, bool clear);

private:
    VkComputePipelineCreateInfo m_ci{};
    VkSpecializationInfo m_spec{};
    std::array<VkSpecializationMapEntry, kMaxSpecializationConstants> m_spec_entries{};
    // Holds four bytes for each constant, 16 in all, which matches the u32 values that
    // AddSpecializationConstant takes.
    std::array<u8, kMaxSpecializationConstants * 4> m_spec_data{};
};

class VKFramebufferBuilder {
public:
    static constexpr u32 kMaxAttachments = 2;
    VKFramebufferBuilder() { Clear(); }
    void Clear();
    // The order of the calls matters to Vulkan: view 0 is attachment 0 of the render pass, view 1
    // is attachment 1.
    void AddAttachment(VkImageView view);
    void SetSize(u32 width, u32 height, u32 layers);
    void SetRenderPass(VkRenderPass render_pass);
    VkFramebuffer Create(VkDevice device, bool clear);

private:
    VkFramebufferCreateInfo m_ci{};
    std::array<VkImageView, kMaxAttachments> m_views{};
};

class VKDescriptorUpdateBuilder {
public:
    static constexpr u32 kMaxWrites = 16;
    static constexpr u32 kMaxBuffers = 4;
    static constexpr u32 kMaxImages = 8;
    VKDescriptorUpdateBuilder() { Clear(); }
    VKDescriptorUpdateBuilder(const VKDescriptorUpdateBuilder&) = delete;
    VKDescriptorUpdateBuilder& operator=(const VKDescriptorUpdateBuilder&) = delete;
    void Clear();

    void AddImageDescriptorWrite(VkDescriptorSet set, u32 binding, VkImageView view, VkImageLayout layout,
                                 bool storage = false);
    void AddCombinedImageSamplerDescriptorWrite(VkDescriptorSet set, u32 binding, VkImageView view,
                                                VkSampler sampler, VkImageLayout layout);
    // The offset must be a multiple of the device's alignment for that buffer type. There is no
    // storage for buffer views here, so texel buffer types do not fit this call.
    void AddBufferDescriptorWrite(VkDescriptorSet set, u32 binding, VkDescriptorType type, VkBuffer buffer,
                                  u32 offset, u32 range);
    void AddInputAttachmentDescriptorWrite(VkDescriptorSet set, u32 binding, VkImageView view, VkImageLayout layout);
    void AddStorageImageDescriptorWrite(VkDescriptorSet set, u32 binding, VkImageView view, VkImageLayout layout);

    void Update(VkDevice device, bool clear);
    // The set number must name a set whose layout was made with the push flag.
    void PushUpdate(VkCommandBuffer cmdbuf, VkPipelineBindPoint bind_point, VkPipelineLayout layout, u32 set,
                    bool clear);

    u32 WriteCount() const { return m_num_writes; }

private:
    void AddImageWrite(VkDescriptorSet set, u32 binding, VkDescriptorType type, VkImageView view, VkSampler sampler,
                       VkImageLayout layout);

    // Each write points at its entry in one of the two arrays below. Fixed arrays keep those
    // addresses stable while more writes are added, and copying is deleted because a copy would
    // still point into the old object.
    std::array<VkWriteDescriptorSet, kMaxWrites> m_writes{};
    std::array<VkDescriptorBufferInfo, kMaxBuffers> m_buffers{};
    std::array<VkDescriptorImageInfo, kMaxImages> m_images{};
    u32 m_num_writes = 0;
    u32 m_num_buffers = 0;
    u32 m_num_images = 0;
};
