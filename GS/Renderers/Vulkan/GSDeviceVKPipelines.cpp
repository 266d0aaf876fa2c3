// The device's layouts, its persistent descriptor set and the fixed utility pipelines.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"

namespace {

// The pipelines take a plain function: the device in use answers for it.
VkFormat native_format_of_live_device(u8 format) {
    const GSDeviceVK* dev = GSDeviceVK::GetInstance();
    return dev ? dev->LookupNativeFormat(static_cast<GSTexture::Format>(format)) : VK_FORMAT_UNDEFINED;
}

} // namespace

// Builds the set layouts first, as each pipeline layout refers to them. One builder of each kind
// is reused and cleared between layouts so that no binding carries over. False means a creation
// failed; layouts made before it stay in their members.
bool GSDeviceVK::CreatePipelineLayouts() {
    const VkDevice dev = m_core.device;
    const VkShaderStageFlags F = VK_SHADER_STAGE_FRAGMENT_BIT, V = VK_SHADER_STAGE_VERTEX_BIT;
    VKSetLayoutBuilder dslb;
    dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, F);
    // The utility texture is pushed with each draw, never allocated.
    dslb.SetPushFlag();
    if (!(m_utility_ds_layout = dslb.Create(dev))) return false;
    VKPipelineLayoutBuilder plb;
    plb.AddDescriptorSet(m_utility_ds_layout);
    // The 96 bytes are visible to both stages and fit in the 128 that Vulkan guarantees for push
    // constants.
    plb.AddPushConstants(V | F, 0, 96);
    if (!(m_utility_pipeline_layout = plb.Create(dev))) return false;

    dslb.Clear();
    // Dynamic uniform buffers let one set serve many draws, each with its own offset. Vulkan does
    // not allow this type in a push descriptor layout, so this set is allocated in
    // CreatePersistentDescriptorSets.
    dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, V | VK_SHADER_STAGE_GEOMETRY_BIT);
    dslb.AddBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, F);
    // These two bindings exist only with their feature. CreatePersistentDescriptorSets tests the
    // same flags, and both places must change together, or it would write to a binding that the
    // layout lacks.
    if (m_features.vs_expand) dslb.AddBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, V);
    if (m_features.aa1_vertex_expand) dslb.AddBinding(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, V);
    if (!(m_tfx_uniform_ds_layout = dslb.Create(dev))) return false;

    dslb.Clear();
    // With texture barriers and no feedback loop layout, the shader reads the current targets as
    // input attachments at bindings 2 and 4. In every other case, both are plain sampled images.
    const bool input_attachments = m_features.texture_barrier && !UseFeedbackLoopLayout();
    const VkDescriptorType feedback =
        input_attachments ? VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, F);
    dslb.AddBinding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, F);
    dslb.AddBinding(2, feedback, 1, F);
    dslb.AddBinding(3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, F);
    dslb.AddBinding(4, feedback, 1, F);
    dslb.AddBinding(5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, F);
    dslb.AddBinding(6, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, F);
    // The draw's textures are pushed with each change, never allocated.
    dslb.SetPushFlag();
    if (!(m_tfx_texture_ds_layout = dslb.Create(dev))) return false;

    plb.Clear();
    // The order fixes the set numbers: uniforms are set 0 and textures are set 1. Binding code and
    // shaders have to agree with it.
    plb.AddDescriptorSet(m_tfx_uniform_ds_layout);
    plb.AddDescriptorSet(m_tfx_texture_ds_layout);
    if (m_features.vs_expand) plb.AddPushConstants(V, 0, 16);
    return (m_tfx_pipeline_layout = plb.Create(dev)) != VK_NULL_HANDLE;
}

// Collects what the utility pipelines need from the device. It copies handles and flags as they
// are now, so the pipeline layout must already exist, and a context made before a swap chain
// change keeps the old format.
VKUtilityContext GSDeviceVK::UtilityContext() {
    VKUtilityContext c;
    c.device = m_core.device;
    c.cache = VKShaderCache::Get();
    c.features = {m_features.texture_barrier, UseFeedbackLoopLayout(), m_features.rov};
    c.read = [](const char* name) -> std::optional<std::string> {
        return FileSystem::ReadFileToString(Path::CombinePath(EmuFolders::Resources, name).c_str());
    };
    // This callback holds a pointer to the device, so the context must not outlive it.
    c.get_render_pass = [this](const VKRenderPassDesc& d) {
        return GetRenderPass(d.colour, d.depth, d.colour_load, d.colour_store, d.depth_load, d.depth_store,
                             d.stencil_load, d.stencil_store, d.colour_feedback, d.depth_sampling);
    };
    c.report_error = [](std::string_view message) { Host::ReportErrorAsync("GS", message); };
    c.utility_pipeline_layout = m_utility_pipeline_layout;
    // Without a swap chain there is no present format, and the field says so with
    // VK_FORMAT_UNDEFINED.
    c.present_format = m_swap_chain ? m_swap_chain->GetImageFormat() : VK_FORMAT_UNDEFINED;
    c.native_format = native_format_of_live_device;
    c.stencil_buffer = m_features.stencil_buffer;
    c.provoking_vertex_last = m_features.provoking_vertex_last;
    return c;
}

// Runs the steps in order and stops at the first that fails, so the spin resources are set up only
// after all the pipelines compiled. A missing shader cache fails before anything is tried.
bool GSDeviceVK::CreateUtilityPipelines() {
    const VKUtilityContext c = UtilityContext();
    return c.cache && m_utility.CompileConvertPipelines(c) && m_utility.CompilePresentPipelines(c) &&
           m_utility.CompileInterlacePipelines(c) && m_utility.CompileMergePipelines(c) &&
           m_utility.CompilePostProcessingPipelines(c) && InitSpinResources();
}

// Allocates the uniform set and points it at the stream buffers. The descriptor pool, the uniform
// layout and the buffers used must exist beforehand, since their handles are written into the set
// here.
bool GSDeviceVK::CreatePersistentDescriptorSets() {
    auto ai = MakeVkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    ai.descriptorPool = m_global_descriptor_pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &m_tfx_uniform_ds_layout;
    if (vkAllocateDescriptorSets(m_core.device, &ai, &m_tfx_descriptor_set) != VK_SUCCESS) {
        // Cleared so that a failed allocation leaves no undefined handle in the member.
        m_tfx_descriptor_set = VK_NULL_HANDLE;
        return false;
    }
    // The ranges are the draw path's vertex and fragment constant blocks.
    struct Binding {
        u32 binding;
        VkDescriptorType type;
        VkBuffer buffer;
        VkDeviceSize range;
        bool used;
    } bindings[] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, m_vertex_uniform_stream_buffer.GetBuffer(), 48, true},
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, m_fragment_uniform_stream_buffer.GetBuffer(), 272, true},
        {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, m_vertex_stream_buffer.GetBuffer(), kVertexBufferSize,
         m_features.vs_expand},
        {3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, m_vs_resource_stream_buffer.GetBuffer(), kVsResourceBufferSize,
         m_features.aa1_vertex_expand},
    };
    VkDescriptorBufferInfo infos[4]{};
    VkWriteDescriptorSet writes[4]{};
    u32 n = 0;
    for (const Binding& b : bindings) {
        if (!b.used) continue;
        // The offset is 0 because the dynamic offset given at bind time picks the block. For the
        // uniform bindings the range is therefore the size of one block, not of the whole buffer.
        infos[n] = {b.buffer, 0, b.range};
        writes[n] = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[n].dstSet = m_tfx_descriptor_set;
        writes[n].dstBinding = b.binding;
        writes[n].descriptorCount = 1;
        writes[n].descriptorType = b.type;
        // The write keeps a pointer into infos, which is why that array sits outside the loop and
        // lives until the update call.
        writes[n].pBufferInfo = &infos[n];
        // Entries are packed, so n is a count and not a binding number. With vs_expand off and
        // aa1_vertex_expand on, writes[2] describes binding 3 and n ends at 3.
        ++n;
    }
    vkUpdateDescriptorSets(m_core.device, n, writes, 0, nullptr);
    return true;
}
