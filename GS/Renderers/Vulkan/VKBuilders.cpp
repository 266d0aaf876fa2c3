/*
 * Fills in Vulkan create-info structures step by step and turns them into set layouts, pipeline
 * layouts, pipelines and framebuffers, and batches descriptor writes. A builder keeps its arrays
 * and sub-structures as members, and Clear points the create-info at them, so Clear must have run
 * before the setters and Create. The setters append to or overwrite that state, then Create hands
 * it to the driver. A failed Create logs the result, returns a null handle and leaves the state
 * alone; a successful one resets it, unless the caller passed clear as false. Pipeline creation is
 * also timed into process-wide counters.
 */
#include "GS/Renderers/Vulkan/VKBuilders.h"

#include "GS/Renderers/Vulkan/VKResult.h"

#include <cstring>

// A function-local static, so it is constructed on first use, with thread-safe initialization, and
// the same counters are shared by the graphics and compute builders.
VKShaderCompileStats& GetShaderCompileStats() {
    static VKShaderCompileStats stats;
    return stats;
}

// Adds one compile to the running burst, or starts a new burst when the gap since the last
// recorded end is at least quiet_gap. With a gap of 1.5 s and a last end at 10.0 s, a compile
// starting at 11.0 s adds to the totals, while one starting at 11.5 s first sets them back to
// zero.
void VKShaderCompileStats::Add(u64 start, u64 end, u64 elapsed_ns, u64 quiet_gap) {
    const u64 last = last_end_ticks.load(std::memory_order_relaxed);
    // Zero means that no compile has been recorded yet. The test last < start comes before the
    // subtraction because the values are unsigned: a compile that began before the last one ended
    // would otherwise wrap to a huge gap and reset the totals.
    if (last != 0 && last < start && start - last >= quiet_gap) {
        count.store(0, std::memory_order_relaxed);
        total_ns.store(0, std::memory_order_relaxed);
    }
    // Added after the possible reset, so the compile that opens a burst is counted in it. Relaxed
    // order is enough for the counters themselves, but it orders no other memory for a reader.
    count.fetch_add(1, std::memory_order_relaxed);
    total_ns.fetch_add(elapsed_ns, std::memory_order_relaxed);
    last_end_ticks.store(end, std::memory_order_relaxed);
}

void AccumulateShaderCompileTime(const Timer& started) {
    // Converted to ticks once, on the first call, because Add compares it with raw timer values;
    // elapsed_ns is in nanoseconds and serves for the total alone.
    static const u64 quiet_gap = Timer::SecondsToTicks(1.5);
    const u64 elapsed_ns = static_cast<u64>(started.GetTimeNanoseconds());
    GetShaderCompileStats().Add(started.GetStartValue(), Timer::GetCurrentValue(), elapsed_ns, quiet_gap);
}

namespace {

// Logs a failed creation; the builder keeps its state for a retry.
bool object_created(VkResult res, const char* message) {
    if (res != VK_SUCCESS) LogVulkanError("Create", res, message);
    return res == VK_SUCCESS;
}

// Every pipeline attempt is counted, failed ones too.
bool pipeline_created(VkResult res, const char* message, const Timer& started) {
    AccumulateShaderCompileTime(started);
    return object_created(res, message);
}

} // namespace

// Set layouts --------------------------------------------------------------------------------------------------

void VKSetLayoutBuilder::Clear() {
    // A fresh structure brings bindingCount and the flags back to zero, so the pointer to the
    // member array has to be set again. The pointer refers to this very object: a copied builder
    // would still point into the source's array.
    m_ci = MakeVkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    m_ci.pBindings = m_bindings.data();
    m_bindings = {};
}

void VKSetLayoutBuilder::AddBinding(u32 binding, VkDescriptorType type, u32 count, VkShaderStageFlags stages) {
    // bindingCount is both the next free slot and the count given to Vulkan. The index is not
    // checked, so callers stay within the array's capacity between two Clears.
    VkDescriptorSetLayoutBinding& b = m_bindings[m_ci.bindingCount++];
    // The trailing null means no immutable samplers; samplers come from the descriptor writes.
    b = {binding, type, count, stages, nullptr};
}

void VKSetLayoutBuilder::SetPushFlag() {
    // Sets created from such a layout are not allocated from a pool; their descriptors are
    // recorded into the command buffer, as PushUpdate does.
    m_ci.flags |= VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
}

VkDescriptorSetLayout VKSetLayoutBuilder::Create(VkDevice device) {
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (!object_created(vkCreateDescriptorSetLayout(device, &m_ci, nullptr, &layout), "vkCreateDescriptorSetLayout() failed: ")) return VK_NULL_HANDLE;
    Clear();
    return layout;
}

// Pipeline layouts ---------------------------------------------------------------------------------------------

void VKPipelineLayoutBuilder::Clear() {
    m_ci = MakeVkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    m_ci.pSetLayouts = m_sets.data();
    m_ci.pPushConstantRanges = &m_push;
    m_sets = {};
    m_push = {};
}

void VKPipelineLayoutBuilder::AddDescriptorSet(VkDescriptorSetLayout layout) {
    // The order of the calls gives the set numbers: the first layout added is set 0 in the
    // shaders, the next is set 1.
    m_sets[m_ci.setLayoutCount++] = layout;
}

void VKPipelineLayoutBuilder::AddPushConstants(VkShaderStageFlags stages, u32 offset, u32 size) {
    // There is a single range, so a second call replaces the first instead of adding to it. Stages
    // that share push constants are therefore passed together in one mask.
    m_push = {stages, offset, size};
    m_ci.pushConstantRangeCount = 1;
}

VkPipelineLayout VKPipelineLayoutBuilder::Create(VkDevice device) {
    VkPipelineLayout layout = VK_NULL_HANDLE;
    if (!object_created(vkCreatePipelineLayout(device, &m_ci, nullptr, &layout), "vkCreatePipelineLayout() failed: ")) return VK_NULL_HANDLE;
    Clear();
    return layout;
}

// Graphics pipelines -------------------------------------------------------------------------------------------

void VKGraphicsPipelineBuilder::Clear() {
    // Also drops the layout, render pass and subpass, which have no default below and must be set
    // again before the next Create.
    m_ci = MakeVkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    m_stages = {};
    m_vertex_input = MakeVkStruct<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    m_vertex_input.pVertexBindingDescriptions = m_vertex_buffers.data();
    m_vertex_input.pVertexAttributeDescriptions = m_vertex_attributes.data();
    m_vertex_buffers = {};
    m_vertex_attributes = {};
    m_input_assembly = MakeVkStruct<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    // Resetting this structure also empties its extension chain, so the line and provoking vertex
    // modes have to be requested again after a Clear.
    m_rasterization = MakeVkStruct<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    m_depth_stencil = MakeVkStruct<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    m_blend = MakeVkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    m_blend.pAttachments = m_blend_attachments.data();
    m_blend_attachments = {};
    m_viewport_state = MakeVkStruct<VkPipelineViewportStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    m_dynamic = MakeVkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    m_dynamic.pDynamicStates = m_dynamic_states.data();
    m_dynamic_states = {};
    m_multisample = MakeVkStruct<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    m_provoking_vertex = MakeVkStruct<VkPipelineRasterizationProvokingVertexStateCreateInfoEXT>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_PROVOKING_VERTEX_STATE_CREATE_INFO_EXT);
    m_line_rasterization = MakeVkStruct<VkPipelineRasterizationLineStateCreateInfoEXT>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_LINE_STATE_CREATE_INFO_EXT);

    // The sub-structures are members that keep their addresses, so later setters can change them
    // without touching these pointers.
    m_ci.pStages = m_stages.data();
    m_ci.pVertexInputState = &m_vertex_input;
    m_ci.pInputAssemblyState = &m_input_assembly;
    m_ci.pRasterizationState = &m_rasterization;
    m_ci.pDepthStencilState = &m_depth_stencil;
    m_ci.pColorBlendState = &m_blend;
    m_ci.pViewportState = &m_viewport_state;
    m_ci.pDynamicState = &m_dynamic;
    m_ci.pMultisampleState = &m_multisample;

    // The defaults go through the setters and must follow the resets above, which would wipe them.
    // Together they describe filled triangles with no culling, depth, stencil or blending, and one
    // colour attachment with all channels written.
    SetPrimitiveTopology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false);
    SetNoCullRasterizationState();
    // Zero is not a valid width here, and widths other than 1 need the wideLines device feature.
    m_rasterization.lineWidth = 1.0f;
    SetNoDepthTestState();
    SetNoStencilState();
    SetNoBlendingState();
    // A 1x1 viewport and scissor, which Vulkan ignores once SetDynamicViewportAndScissorState is
    // used. The counts of one still apply in that case.
    m_viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    m_scissor = {{0, 0}, {1, 1}};
    m_viewport_state.viewportCount = 1;
    m_viewport_state.pViewports = &m_viewport;
    m_viewport_state.scissorCount = 1;
    m_viewport_state.pScissors = &m_scissor;
    // Left at zero this would be an invalid sample count.
    m_multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
}

// Stores the module handle and the entry pointer, not the name's text, so both must stay valid
// until Create.
void VKGraphicsPipelineBuilder::SetShaderStage(VkShaderStageFlagBits stage, VkShaderModule module, const char* entry) {
    // Looks for a slot already holding this stage, since a pipeline may not list one twice. After
    // vertex and fragment, stageCount is 2; setting vertex again stops at slot 0 and replaces it,
    // while geometry runs to slot 2 and raises the count to 3.
    u32 i = 0;
    while (i < m_ci.stageCount && m_stages[i].stage != stage) ++i;
    if (i == m_ci.stageCount) ++m_ci.stageCount;
    VkPipelineShaderStageCreateInfo& s = m_stages[i];
    s = MakeVkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    s.stage = stage;
    s.module = module;
    s.pName = entry;
}

void VKGraphicsPipelineBuilder::AddVertexBuffer(u32 binding, u32 stride, VkVertexInputRate rate) {
    // The slot number is independent of the binding number: attributes refer to the buffer by the
    // binding value, not by the order of the calls.
    m_vertex_buffers[m_vertex_input.vertexBindingDescriptionCount++] = {binding, stride, rate};
}

void VKGraphicsPipelineBuilder::AddVertexAttribute(u32 location, u32 binding, VkFormat format, u32 offset) {
    m_vertex_attributes[m_vertex_input.vertexAttributeDescriptionCount++] = {location, binding, format, offset};
}

void VKGraphicsPipelineBuilder::SetPrimitiveTopology(VkPrimitiveTopology topology, bool restart) {
    m_input_assembly.topology = topology;
    m_input_assembly.primitiveRestartEnable = restart ? VK_TRUE : VK_FALSE;
}

void VKGraphicsPipelineBuilder::SetRasterizationState(VkPolygonMode mode, VkCullModeFlags cull, VkFrontFace front) {
    m_rasterization.polygonMode = mode;
    m_rasterization.cullMode = cull;
    m_rasterization.frontFace = front;
}

void VKGraphicsPipelineBuilder::SetNoCullRasterizationState() {
    SetRasterizationState(VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE);
}

void VKGraphicsPipelineBuilder::SetLineRasterizationMode(VkLineRasterizationModeEXT mode) {
    // The extension structure joins the chain only when a mode is asked for, so a device without
    // the extension never sees it. It is a member because the chain keeps its address until
    // Create.
    AddToPNextChain(&m_rasterization, &m_line_rasterization);
    m_line_rasterization.lineRasterizationMode = mode;
}

void VKGraphicsPipelineBuilder::SetProvokingVertex(VkProvokingVertexModeEXT mode) {
    // Chained on request for the same reason as the line mode; both can hang off the rasterization
    // state together.
    AddToPNextChain(&m_rasterization, &m_provoking_vertex);
    m_provoking_vertex.provokingVertexMode = mode;
}

// Vulkan writes no depth while the test is disabled, whatever write says. To write depth
// unconditionally, pass test as true with VK_COMPARE_OP_ALWAYS.
void VKGraphicsPipelineBuilder::SetDepthState(bool test, bool write, VkCompareOp op) {
    m_depth_stencil.depthTestEnable = test ? VK_TRUE : VK_FALSE;
    m_depth_stencil.depthWriteEnable = write ? VK_TRUE : VK_FALSE;
    m_depth_stencil.depthCompareOp = op;
}

void VKGraphicsPipelineBuilder::SetNoDepthTestState() {
    SetDepthState(false, false, VK_COMPARE_OP_ALWAYS);
}

void VKGraphicsPipelineBuilder::SetStencilState(bool enable, const VkStencilOpState& front,
                                                const VkStencilOpState& back) {
    m_depth_stencil.stencilTestEnable = enable ? VK_TRUE : VK_FALSE;
    m_depth_stencil.front = front;
    m_depth_stencil.back = back;
}

void VKGraphicsPipelineBuilder::SetNoStencilState() {
    SetStencilState(false, VkStencilOpState{}, VkStencilOpState{});
}

void VKGraphicsPipelineBuilder::SetBlendAttachment(u32 index, bool enable, VkBlendFactor src_color,
                                                   VkBlendFactor dst_color, VkBlendOp color_op,
                                                   VkBlendFactor src_alpha, VkBlendFactor dst_alpha,
                                                   VkBlendOp alpha_op, VkColorComponentFlags write_mask) {
    // Replaces the whole entry, including its write mask, so a SetColorWriteMask for this index
    // must come afterwards.
    m_blend_attachments[index] = {enable ? VK_TRUE : VK_FALSE, src_color, dst_color, color_op,
                                  src_alpha, dst_alpha, alpha_op, write_mask};
    // The count only grows, to cover the highest index set. From a count of 1, setting index 2
    // makes it 3, and if index 1 is still zeroed its write mask of 0 lets no colour through.
    if (m_blend.attachmentCount <= index) m_blend.attachmentCount = index + 1;
}

void VKGraphicsPipelineBuilder::SetColorWriteMask(u32 index, VkColorComponentFlags mask) {
    // Leaves attachmentCount alone, so the mask takes effect only for an index that
    // SetBlendAttachment has covered.
    m_blend_attachments[index].colorWriteMask = mask;
}

void VKGraphicsPipelineBuilder::AddBlendFlags(VkPipelineColorBlendStateCreateFlags flags) {
    // Flags accumulate and survive ClearBlendAttachments and SetNoBlendingState; Clear is what
    // removes them.
    m_blend.flags |= flags;
}

void VKGraphicsPipelineBuilder::SetNoBlendingState() {
    // Drops the other attachments first, so exactly one remains. A render pass with several colour
    // attachments needs SetBlendAttachment for the rest.
    ClearBlendAttachments();
    SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
                       VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                       VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT);
}

void VKGraphicsPipelineBuilder::ClearBlendAttachments() {
    m_blend_attachments = {};
    m_blend.attachmentCount = 0;
}

void VKGraphicsPipelineBuilder::AddDynamicState(VkDynamicState state) {
    // Appends without looking for duplicates, and Vulkan forbids naming a state twice, so a state
    // is added once between Clears. This holds for the viewport and scissor pair below too.
    m_dynamic_states[m_dynamic.dynamicStateCount++] = state;
}

void VKGraphicsPipelineBuilder::SetDynamicViewportAndScissorState() {
    AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT);
    AddDynamicState(VK_DYNAMIC_STATE_SCISSOR);
}

void VKGraphicsPipelineBuilder::SetPipelineLayout(VkPipelineLayout layout) {
    m_ci.layout = layout;
}

void VKGraphicsPipelineBuilder::SetRenderPass(VkRenderPass render_pass, u32 subpass) {
    m_ci.renderPass = render_pass;
    m_ci.subpass = subpass;
}

// Passing clear as false keeps the state after a success, so a caller can change a few settings
// and create a variant.
VkPipeline VKGraphicsPipelineBuilder::Create(VkDevice device, VkPipelineCache cache, bool clear) {
    const Timer timer;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The create call is an argument, so it has finished before pipeline_created reads the timer,
    // and the measured time covers the driver's compile.
    if (!pipeline_created(vkCreateGraphicsPipelines(device, cache, 1, &m_ci, nullptr, &pipeline), "vkCreateGraphicsPipelines() failed: ", timer))
        return VK_NULL_HANDLE;
    if (clear) Clear();
    return pipeline;
}

// Compute pipelines --------------------------------------------------------------------------------------------

void VKComputePipelineBuilder::Clear() {
    m_ci = MakeVkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    // The stage is embedded by value rather than pointed to, so it needs its own structure type.
    // Its specialization pointer stays null until a constant is added.
    m_ci.stage = MakeVkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    m_ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    m_spec = {};
    m_spec.pMapEntries = m_spec_entries.data();
    m_spec.pData = m_spec_data.data();
    m_spec_entries = {};
    m_spec_data = {};
}

void VKComputePipelineBuilder::SetShader(VkShaderModule module, const char* entry) {
    m_ci.stage.module = module;
    m_ci.stage.pName = entry;
}

void VKComputePipelineBuilder::SetPipelineLayout(VkPipelineLayout layout) {
    m_ci.layout = layout;
}

// Constants are 4-byte values stored at id * 4, while dataSize grows by 4 per call. Ids therefore
// run from 0 without gaps or repeats: ids 0, 1 and 2 take offsets 0, 4 and 8, and dataSize ends at
// 12, just covering them.
void VKComputePipelineBuilder::AddSpecializationConstant(u32 id, u32 value) {
    if (m_spec.mapEntryCount == 0) m_ci.stage.pSpecializationInfo = &m_spec;
    m_spec_entries[m_spec.mapEntryCount++] = {id, id * 4, 4};
    // Copied as raw bytes, so a float or a boolean constant can be passed as its 32-bit pattern.
    std::memcpy(m_spec_data.data() + id * 4, &value, 4);
    m_spec.dataSize += 4;
}

VkPipeline VKComputePipelineBuilder::Create(VkDevice device, VkPipelineCache cache, bool clear) {
    const Timer timer;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (!pipeline_created(vkCreateComputePipelines(device, cache, 1, &m_ci, nullptr, &pipeline), "vkCreateComputePipelines() failed: ", timer))
        return VK_NULL_HANDLE;
    if (clear) Clear();
    return pipeline;
}

// Framebuffers -------------------------------------------------------------------------------------------------

void VKFramebufferBuilder::Clear() {
    m_ci = MakeVkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    m_ci.pAttachments = m_views.data();
    m_views = {};
}

void VKFramebufferBuilder::AddAttachment(VkImageView view) {
    // The order of the calls must match the attachment indices of the render pass, as the
    // framebuffer pairs them by position.
    m_views[m_ci.attachmentCount++] = view;
}

void VKFramebufferBuilder::SetSize(u32 width, u32 height, u32 layers) {
    m_ci.width = width;
    m_ci.height = height;
    m_ci.layers = layers;
}

void VKFramebufferBuilder::SetRenderPass(VkRenderPass render_pass) {
    m_ci.renderPass = render_pass;
}

VkFramebuffer VKFramebufferBuilder::Create(VkDevice device, bool clear) {
    VkFramebuffer fb = VK_NULL_HANDLE;
    if (!object_created(vkCreateFramebuffer(device, &m_ci, nullptr, &fb), "vkCreateFramebuffer() failed: ")) return VK_NULL_HANDLE;
    if (clear) Clear();
    return fb;
}

// Descriptor writes --------------------------------------------------------------------------------------------

void VKDescriptorUpdateBuilder::Clear() {
    m_writes = {};
    m_buffers = {};
    m_images = {};
    // Writes, buffer infos and image infos are counted apart, because a write uses just one kind
    // of info. An image, a buffer and another image give 3 writes, 2 image infos and 1 buffer
    // info.
    m_num_writes = m_num_buffers = m_num_images = 0;
}

void VKDescriptorUpdateBuilder::AddImageWrite(VkDescriptorSet set, u32 binding, VkDescriptorType type,
                                              VkImageView view, VkSampler sampler, VkImageLayout layout) {
    // Claims the next info slot, which no later write reuses before Clear; callers keep within the
    // capacity of both arrays.
    VkDescriptorImageInfo& info = m_images[m_num_images++];
    info = {sampler, view, layout};
    VkWriteDescriptorSet& w = m_writes[m_num_writes++];
    w = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    w.dstSet = set;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = type;
    // The write points at the member slot rather than at a copy, so the builder must stay in place
    // and uncleared until Update or PushUpdate has consumed it.
    w.pImageInfo = &info;
}

void VKDescriptorUpdateBuilder::AddImageDescriptorWrite(VkDescriptorSet set, u32 binding, VkImageView view,
                                                        VkImageLayout layout, bool storage) {
    // Neither of these types uses a sampler from the write, hence the null handle; a sampled image
    // is paired with a separate sampler in the shader.
    AddImageWrite(set, binding, storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, view,
                  VK_NULL_HANDLE, layout);
}

void VKDescriptorUpdateBuilder::AddCombinedImageSamplerDescriptorWrite(VkDescriptorSet set, u32 binding,
                                                                       VkImageView view, VkSampler sampler,
                                                                       VkImageLayout layout) {
    AddImageWrite(set, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, view, sampler, layout);
}

void VKDescriptorUpdateBuilder::AddInputAttachmentDescriptorWrite(VkDescriptorSet set, u32 binding,
                                                                  VkImageView view, VkImageLayout layout) {
    AddImageWrite(set, binding, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, view, VK_NULL_HANDLE, layout);
}

void VKDescriptorUpdateBuilder::AddStorageImageDescriptorWrite(VkDescriptorSet set, u32 binding, VkImageView view,
                                                               VkImageLayout layout) {
    AddImageWrite(set, binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, view, VK_NULL_HANDLE, layout);
}

void VKDescriptorUpdateBuilder::AddBufferDescriptorWrite(VkDescriptorSet set, u32 binding, VkDescriptorType type,
                                                         VkBuffer buffer, u32 offset, u32 range) {
    VkDescriptorBufferInfo& info = m_buffers[m_num_buffers++];
    // The range is in bytes from offset, and the offset must meet the device's minimum alignment
    // for the given descriptor type.
    info = {buffer, offset, range};
    VkWriteDescriptorSet& w = m_writes[m_num_writes++];
    w = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    w.dstSet = set;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = type;
    w.pBufferInfo = &info;
}

void VKDescriptorUpdateBuilder::Update(VkDevice device, bool clear) {
    // With nothing queued the call gets a count of zero and a null pointer, so an empty builder
    // does no work. Vulkan reads the infos during the call, which is why clearing right afterwards
    // is allowed.
    vkUpdateDescriptorSets(device, m_num_writes, m_num_writes ? m_writes.data() : nullptr, 0, nullptr);
    if (clear) Clear();
}

void VKDescriptorUpdateBuilder::PushUpdate(VkCommandBuffer cmdbuf, VkPipelineBindPoint bind_point,
                                           VkPipelineLayout layout, u32 set, bool clear) {
    // The destination is the set number given here, and the dstSet stored in the writes is
    // ignored. The layout's set must have been built with SetPushFlag, and at least one write must
    // be queued, since Vulkan does not accept an empty push.
    vkCmdPushDescriptorSetKHR(cmdbuf, bind_point, layout, set, m_num_writes, m_writes.data());
    if (clear) Clear();
}
