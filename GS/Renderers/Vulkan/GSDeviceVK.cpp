/*
 * Opens, sets up and tears down the Vulkan device of the GS renderer, and lists the GPUs for the
 * settings. Create first opens the device with its allocator, pools and command buffers, then
 * derives the feature flags, and only then builds the objects whose usage or size depends on those
 * flags. Destroy finishes the pending GPU work and releases things in an order that keeps the
 * device and the allocator alive until their users are gone. Opening, closing and listing share
 * one mutex, so a listing cannot use an instance that is being closed.
 */
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"
#include "common/DynamicLibrary.h"
#include "common/EmuFolders.h"
#include "common/Host.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// Guards the Vulkan library and instance: opening and closing the device and listing the GPUs. Never
// destroyed: a device left to the end of the process is destroyed after function statics.
std::mutex& device_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Indexed by the value of GSTexture::Format, so the order must follow that enum.
// DeriveFeatureSupport also relies on positions: entry 5 is checked as depth, entries 1 and 6 for
// storage use.
constexpr VkFormat kNativeFormats[] = {
    VK_FORMAT_UNDEFINED,
    VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_A2B10G10R10_UNORM_PACK32,
    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R16G16B16A16_UNORM,
    VK_FORMAT_D32_SFLOAT_S8_UINT,
    VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R8_UNORM,
    VK_FORMAT_R16_UINT,
    VK_FORMAT_R32_UINT,
    VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
    VK_FORMAT_BC2_UNORM_BLOCK,
    VK_FORMAT_BC3_UNORM_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK,
};

// Copies the current global entry points, so the Vulkan library must be loaded and the device
// functions resolved before the call. The memory budget query is left to CreateAllocator, as it
// depends on an extension.
VKMemoryFunctions memory_functions() {
    VKMemoryFunctions f;
    f.get_memory_properties = vkGetPhysicalDeviceMemoryProperties;
    f.get_properties = vkGetPhysicalDeviceProperties;
    f.allocate = vkAllocateMemory;
    f.free = vkFreeMemory;
    f.map = vkMapMemory;
    f.unmap = vkUnmapMemory;
    f.flush = vkFlushMappedMemoryRanges;
    f.invalidate = vkInvalidateMappedMemoryRanges;
    f.create_buffer = vkCreateBuffer;
    f.destroy_buffer = vkDestroyBuffer;
    f.buffer_requirements = vkGetBufferMemoryRequirements;
    f.bind_buffer = vkBindBufferMemory;
    f.create_image = vkCreateImage;
    f.destroy_image = vkDestroyImage;
    f.image_requirements = vkGetImageMemoryRequirements;
    f.bind_image = vkBindImageMemory;
    return f;
}

// Without a device the list comes from one instance of a loader handle of its own, kept for the life of
// the process: the CPU driver keeps allocations that it frees only while it is loaded, so unloading after
// each listing would lose them.
struct LoaderInstance {
    DynamicLibrary loader;
    PFN_vkGetInstanceProcAddr get_proc = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
};

// Null when Vulkan cannot be loaded or gives no instance; tried once.
// The settings offer upscale multipliers up to what the largest texture holds: 1280 pixels per step.
u32 upscale_limit(u32 max_texture_size) { return std::max<u32>(1, max_texture_size / 1280); }

// The static initialiser runs once even with several callers, and its result is kept, a failure
// included: after a null result later calls return null without trying to load the library again.
LoaderInstance* loader_instance() {
    static LoaderInstance* li = [] () -> LoaderInstance* {
        auto l = std::make_unique<LoaderInstance>();
        if (!l->loader.Open(Vulkan::kLoaderFileName) || !l->loader.GetSymbol("vkGetInstanceProcAddr", &l->get_proc))
            return nullptr;
        // vkCreateInstance is looked up with a null instance because no instance exists yet;
        // Vulkan permits this for global commands.
        auto create = reinterpret_cast<PFN_vkCreateInstance>(l->get_proc(nullptr, "vkCreateInstance"));
        if (!create) return nullptr;
        auto app = MakeVkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        app.pApplicationName = "qor_gs";
        app.apiVersion = VK_API_VERSION_1_1;
        auto ci = MakeVkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        ci.pApplicationInfo = &app;
        if (create(&ci, nullptr, &l->instance) != VK_SUCCESS) {
            LogWarning("Vulkan instance creation failed; no GPUs listed");
            return nullptr;
        }
        // Ownership is given up on purpose: nothing deletes the object, so the library and the
        // instance last until the process ends.
        return l.release();
    }();
    return li;
}

} // namespace

// Fills limits, which must have room for VK_MAX_MEMORY_HEAPS entries, and returns how many heaps
// were closed to allocation. A heap is closed when one of its types is both device-local and
// host-visible and the heap is smaller than 512 MB. A 256 MB upload heap gets limit 0, while an 8
// GB heap with the same flags stays unlimited.
u32 DebugDeviceHeapLimits(const VkPhysicalDeviceMemoryProperties& props, VkDeviceSize* limits) {
    u32 limited = 0;
    for (u32 i = 0; i < VK_MAX_MEMORY_HEAPS; ++i) limits[i] = VKMemoryAllocator::kUnlimited;
    for (u32 t = 0; t < props.memoryTypeCount; ++t) {
        const VkMemoryType& type = props.memoryTypes[t];
        const VkMemoryPropertyFlags upload = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        const VkDeviceSize size = props.memoryHeaps[type.heapIndex].size;
        // Several memory types can point to one heap. The test for a limit that is already 0 keeps
        // such a heap from being logged and counted twice.
        if ((type.propertyFlags & upload) != upload || size > 0x1FFFFFFF || limits[type.heapIndex] == 0) continue;
        LogWarning("VK: Disabling allocation from upload heap #%u (%.2f MB) due to debug device.", type.heapIndex,
                   static_cast<double>(size) / 1048576.0);
        limits[type.heapIndex] = 0;
        ++limited;
    }
    return limited;
}

GSDeviceVK::GSDeviceVK() = default;

GSDeviceVK::~GSDeviceVK() {
    // A device dropped without Destroy still frees its GPU objects before its members go.
    if (m_core.device) Destroy();
}

// The API check is what makes the static_cast valid. The result is null when no device exists or
// when another renderer is active.
GSDeviceVK* GSDeviceVK::GetInstance() {
    GSDevice* dev = g_gs_device.get();
    return dev && dev->GetRenderAPI() == RenderAPI::Vulkan ? static_cast<GSDeviceVK*>(dev) : nullptr;
}

// For depth the answer depends on m_features.stencil_buffer, so it is final only once
// DeriveFeatureSupport has set that flag. A value beyond the table gives VK_FORMAT_UNDEFINED.
VkFormat GSDeviceVK::LookupNativeFormat(GSTexture::Format format) const {
    if (format == GSTexture::Format::DepthStencil && !m_features.stencil_buffer) return VK_FORMAT_D32_SFLOAT;
    const u32 i = static_cast<u32>(format);
    return i < std::size(kNativeFormats) ? kNativeFormats[i] : VK_FORMAT_UNDEFINED;
}

std::string GSDeviceVK::GetDriverInfo() const {
    return m_core.GetDriverInfo();
}

// The order of the steps matters: the dummy texture records into the command buffer that
// OpenDevice made, the dummy framebuffer takes its size from the limits read by
// DeriveFeatureSupport, and CreateBuffers reads its feature flags. A failed step returns false
// without undoing the earlier ones; what they made stays in the members until Destroy.
bool GSDeviceVK::Create(u8 vsync_mode, bool allow_present_throttle) {
    if (!GSDevice::Create(vsync_mode, allow_present_throttle)) return false;
    if (!OpenDevice()) return false;
    if (!DeriveFeatureSupport()) {
        Host::ReportErrorAsync("GS", Host::TranslateView("GSDeviceVK", "Your GPU does not support the required Vulkan features."));
        return false;
    }
    if (!CreateDummyTexture()) {
        Host::ReportErrorAsync("GS", "Failed to create dummy texture");
        return false;
    }
    m_dummy_framebuffer = GSTextureVK::CreateAttachmentlessFramebuffer(m_max_framebuffer_width, m_max_framebuffer_height);
    if (!m_dummy_framebuffer) {
        Host::ReportErrorAsync("GS", "Failed to create dummy framebuffer");
        return false;
    }
    if (!ReadTFXSource()) {
        Host::ReportErrorAsync("GS", "Failed to read shaders/vulkan/tfx.glsl.");
        return false;
    }
    if (!CreatePipelineLayouts()) {
        Host::ReportErrorAsync("GS", "Failed to create pipeline layouts");
        return false;
    }
    if (!m_utility.CreateRenderPasses(UtilityContext())) {
        Host::ReportErrorAsync("GS", "Failed to create render passes");
        return false;
    }
    if (!CreateBuffers()) return false;
    if (!CreateUtilityPipelines()) {
        Host::ReportErrorAsync("GS", "Failed to compile utility pipelines");
        return false;
    }
    if (!CreatePersistentDescriptorSets()) {
        Host::ReportErrorAsync("GS", "Failed to create persistent descriptor sets");
        return false;
    }
    if (const VKUtilityContext c = UtilityContext(); !m_utility.CompileCASPipelines(c) || !m_utility.CompileImGuiPipeline(c))
        return false;
    // Copied only after compilation, so that the feature flag reflects the pipelines that really
    // exist.
    m_features.cas_pipelines = m_utility.cas_pipelines;
    InitializeDrawState();
    return true;
}

// Holds the device mutex for the whole opening. The mutex is not recursive and Destroy takes it
// too, so a failure in here has to return rather than call Destroy.
bool GSDeviceVK::OpenDevice() {
    std::lock_guard lock(device_mutex());
    if (!AcquireWindow()) return false;
    const bool window = m_window_info.type != RenderWindowInfo::Type::Surfaceless;
    if (!(window ? m_core.OpenWithWindow(GSConfig.Adapter, GSConfig.UseDebugDevice, VKWindowOf(m_window_info))
                 : m_core.OpenHeadless(GSConfig.Adapter, GSConfig.UseDebugDevice)))
        return false;
    // These overrides must come before CreateGlobalDescriptorPool, which reads spin_supported to
    // decide on the timestamp queries.
    if (m_force_spin_unsupported) m_core.spin_supported = false;
    if (m_force_no_calibration) m_core.optional_extensions.vk_ext_calibrated_timestamps = false;
    m_adapter_name = m_core.adapter_name;
    if (!CreateAllocator() || !CreateGlobalDescriptorPool() || !CreateCommandBuffers()) return false;
    VKShaderCacheOptions cache;
    cache.directory = EmuFolders::Cache;
    cache.disabled = ShaderCacheFilesDisabled();
    cache.debug_device = m_core.debug;
    cache.non_semantic_info = m_core.optional_extensions.vk_khr_shader_non_semantic_info;
    // The cache needs the open device and its properties, and has to exist before Create compiles
    // its pipelines.
    VKShaderCache::Create(m_core.device, m_core.device_properties, cache);
    // A surfaceless device is complete without a swap chain.
    return !window || CreateSwapChainForWindow();
}

// Creates the memory allocator, on a debug device with small upload heaps closed. It must run
// before buffers or textures are made.
bool GSDeviceVK::CreateAllocator() {
    // Filled only on a debug device. Otherwise limited stays false and a null pointer is passed
    // below, so the unset values are not read.
    VkDeviceSize limits[VK_MAX_MEMORY_HEAPS];
    bool limited = false;
    if (m_core.debug) {
        VkPhysicalDeviceMemoryProperties props{};
        vkGetPhysicalDeviceMemoryProperties(m_core.physical_device, &props);
        limited = DebugDeviceHeapLimits(props, limits) > 0;
    }
    VKMemoryFunctions fn = memory_functions();
    // The budget query is handed over only when the extension is enabled; without it the pointer
    // keeps the default of VKMemoryFunctions.
    if (m_core.optional_extensions.vk_ext_memory_budget) fn.get_memory_properties2 = vkGetPhysicalDeviceMemoryProperties2;
    if (!m_allocator.Create(fn, m_core.physical_device, m_core.device, limited ? limits : nullptr)) {
        LogVulkanError("CreateAllocator", VK_ERROR_INITIALIZATION_FAILED, "vmaCreateAllocator failed: ");
        return false;
    }
    return true;
}

// Creates the pool for long-lived descriptor sets and, where supported, the query pools for
// timestamps and pipeline statistics. A failed query pool clears its support flags and also fails
// the opening of the device.
bool GSDeviceVK::CreateGlobalDescriptorPool() {
    // These counts are totals for the pool, not per set. A layout that needs another persistent
    // dynamic uniform or storage buffer must raise them, whatever maxSets allows.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3}};
    auto ci = MakeVkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Vulkan demands this flag for freeing single sets, which DestroyResources does with the TFX
    // set.
    ci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    ci.maxSets = 1024;
    ci.poolSizeCount = static_cast<u32>(std::size(sizes));
    ci.pPoolSizes = sizes;
    VkResult res = vkCreateDescriptorPool(m_core.device, &ci, nullptr, &m_global_descriptor_pool);
    if (res != VK_SUCCESS) {
        LogVulkanError("CreateGlobalDescriptorPool", res, "vkCreateDescriptorPool failed: ");
        return false;
    }
    // Spinning times its work in the same pool, also where frame timing is unavailable.
    if (m_core.gpu_timing_supported || m_core.spin_supported) {
        auto qi = MakeVkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
        qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
        qi.queryCount = 12;
        res = vkCreateQueryPool(m_core.device, &qi, nullptr, &m_timestamp_query_pool);
        if (res != VK_SUCCESS) {
            LogVulkanError("CreateGlobalDescriptorPool", res, "vkCreateQueryPool failed: ");
            m_core.gpu_timing_supported = m_core.spin_supported = false;
            return false;
        }
    }
    if (m_core.stats_supported) {
        auto qi = MakeVkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
        qi.queryType = VK_QUERY_TYPE_PIPELINE_STATISTICS;
        // One query for each command buffer.
        qi.queryCount = kNumCommandBuffers;
        // Vulkan returns the counters in the order of their bits, so a reader finds vertex
        // invocations first and fragment invocations second.
        qi.pipelineStatistics = VK_QUERY_PIPELINE_STATISTIC_VERTEX_SHADER_INVOCATIONS_BIT |
                                VK_QUERY_PIPELINE_STATISTIC_FRAGMENT_SHADER_INVOCATIONS_BIT;
        res = vkCreateQueryPool(m_core.device, &qi, nullptr, &m_stats_query_pool);
        if (res != VK_SUCCESS) {
            LogVulkanError("CreateGlobalDescriptorPool", res, "vkCreateQueryPool failed: ");
            m_core.stats_supported = false;
            return false;
        }
    }
    return true;
}

// Combines the settings, the device features and the extensions into m_features, and reads the
// size limits. The order is significant, since later flags build on earlier ones and the format
// check uses stencil_buffer. It returns false only when a required format lacks a needed use;
// other gaps just switch features off.
bool GSDeviceVK::DeriveFeatureSupport() {
    FeatureSupport& f = m_features;
    const VkPhysicalDeviceFeatures& df = m_core.device_features;
    const VKOptionalExtensions& ext = m_core.optional_extensions;
    const bool fetch_candidate = !GSConfig.DisableFramebufferFetch && ext.vk_ext_rasterization_order_attachment_access;
    // Only the value 0 turns barriers off; other values, negative ones included, leave them on.
    f.texture_barrier = GSConfig.OverrideTextureBarriers != 0;
    f.primitive_id = df.geometryShader;
    f.vs_expand = !GSConfig.DisableVertexShaderExpand;
    f.provoking_vertex_last = ext.vk_ext_provoking_vertex;
    f.avoid_same_frame_reuse = true;
    if (GSConfig.OverrideTextureBarriers == 0)
        LogWarning("VK: Texture buffers are disabled. This may break some graphical effects.");

    VkFormatProperties ds{};
    vkGetPhysicalDeviceFormatProperties(m_core.physical_device, VK_FORMAT_D32_SFLOAT_S8_UINT, &ds);
    f.framebuffer_fetch = fetch_candidate && f.texture_barrier;
    // Stencil needs a usable D32S8 format and is given up when framebuffer fetch is active. From
    // here on LookupNativeFormat answers with plain D32 for depth if the flag is false.
    f.stencil_buffer = (ds.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) &&
                       !(f.texture_barrier && f.framebuffer_fetch);
    f.sample_own_target = true;

    const VkPhysicalDeviceLimits& lim = m_core.device_properties.limits;
    const float scale = GSConfig.upscale_multiplier;
    // Hardware points and lines must be as wide as the upscale factor. With a factor of 3, a point
    // range of 1 to 64 passes, but a line range of 1 to 1 fails and lines are expanded from
    // vertices.
    f.point_expand = df.largePoints && scale >= lim.pointSizeRange[0] && scale <= lim.pointSizeRange[1];
    f.line_expand = df.wideLines && scale >= lim.lineWidthRange[0] && scale <= lim.lineWidthRange[1];
    f.depth_feedback_loop = f.texture_barrier;
    // Needs depth_feedback_loop, set just above. CreateBuffers uses the result to size the vertex
    // shader resource buffer.
    f.aa1_vertex_expand = f.vs_expand && GSConfig.HWAA1 && f.depth_feedback_loop;
    LogDev("Optional features:%s%s%s%s%s", f.primitive_id ? " primitive_id" : "",
           f.texture_barrier ? " texture_barrier" : "", f.framebuffer_fetch ? " framebuffer_fetch" : "",
           f.provoking_vertex_last ? " provoking_vertex_last" : "", f.vs_expand ? " vs_expand" : "");
    LogDev("Using %s for point expansion and %s for line expansion.", f.point_expand ? "hardware" : "vertex expanding",
           f.line_expand ? "hardware" : "vertex expanding");

    bool storage_ok = true;
    // Walks formats 1 to 9, the uncompressed entries that must work on the device; the
    // block-compressed ones depend on a feature bit further down. Each format needs sampling plus
    // use as an attachment, depth for 5 and colour for the rest.
    for (u32 fmt = 1; fmt <= 9; ++fmt) {
        const VkFormat vf = LookupNativeFormat(static_cast<GSTexture::Format>(fmt));
        const u32 needs = fmt == 5 ? (VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
                                   : (VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
        VkFormatProperties p{};
        vkGetPhysicalDeviceFormatProperties(m_core.physical_device, vf, &p);
        // Comparing with the full mask requires both bits; a plain non-zero test would accept a
        // format that can be sampled but not rendered to.
        if ((p.optimalTilingFeatures & needs) != needs) {
            Host::ReportErrorAsyncFmt("VK: Renderer Unavailable",
                                      "Required format %u is missing bits, you may need to update your driver. "
                                      "(vk:%u, has:0x%x, needs:0x%x)",
                                      fmt, static_cast<u32>(vf), p.optimalTilingFeatures, needs);
            return false;
        }
        // Missing storage support on these two formats is not an error, it only rules out rov
        // below.
        if ((fmt == 1 || fmt == 6) && !(p.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
            storage_ok = false;
    }
    // One Vulkan feature covers the whole BC family, so both flags follow the same bit.
    f.bc1_3_textures = df.textureCompressionBC;
    f.bc7_textures = df.textureCompressionBC;
    if (!f.texture_barrier && !f.stencil_buffer)
        ImGuiManager::QueueOSDMessageString(
            "GSDeviceVK_NoTextureBarrierOrStencilBuffer",
            Host::TranslateStdString("GS", "Stencil buffers and texture barriers are both unavailable, this will break "
                                           "some graphical effects."),
            10.0f);
    // Create uses the two framebuffer limits right after this for the attachmentless framebuffer.
    m_max_texture_size = lim.maxImageDimension2D;
    m_max_framebuffer_width = lim.maxFramebufferWidth;
    m_max_framebuffer_height = lim.maxFramebufferHeight;
    // Rov needs shader writes, storage images and the interlock extension together, and is not
    // combined with framebuffer fetch.
    f.rov = df.fragmentStoresAndAtomics && !f.framebuffer_fetch && storage_ok && ext.vk_ext_fragment_shader_interlock;
    return true;
}

// Makes a 1x1 colour texture cleared to zero. A new Vulkan image has undefined contents, so it is
// cleared before use. The commands are only recorded here and run when the current command buffer
// is submitted.
bool GSDeviceVK::CreateDummyTexture() {
    m_dummy_texture.reset(GSTextureVK::Create(GSTexture::RenderTarget | GSTexture::Feedback | GSTexture::RWTexture,
                                              GSTexture::Format::Color, 1, 1, 1));
    if (!m_dummy_texture) return false;
    GSTextureVK* t = m_dummy_texture.get();
    // The clear command expects the image in the transfer destination layout named in its
    // arguments, so this transition must be recorded first.
    t->TransitionLayout(GSTextureVK::Layout::ClearDestination);
    const VkClearColorValue black{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(m_current_command_buffer, t->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1,
                         &range);
    // The general layout suits the uses requested above, as it permits sampling as well as shader
    // writes.
    t->TransitionLayout(GSTextureVK::Layout::General);
    return true;
}

bool GSDeviceVK::CreateBuffers() {
    // With vertex shader expansion the shader fetches vertices itself, which requires storage
    // usage on the vertex buffer.
    const VkBufferUsageFlags vertex_usage =
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | (m_features.vs_expand ? VK_BUFFER_USAGE_STORAGE_BUFFER_BIT : 0);
    // Each row ties a member buffer to its usage, size and error text. The resource buffer shrinks
    // to 4 bytes when aa1_vertex_expand is off, so a valid buffer exists in both cases.
    struct Stream {
        VKStreamBuffer& buffer;
        VkBufferUsageFlags usage;
        u32 size;
        const char* failure;
    } streams[] = {
        {m_vertex_stream_buffer, vertex_usage, kVertexBufferSize, "Failed to allocate vertex buffer"},
        {m_index_stream_buffer, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kIndexBufferSize, "Failed to allocate index buffer"},
        {m_vs_resource_stream_buffer, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
         m_features.aa1_vertex_expand ? kVsResourceBufferSize : 4u,
         "Failed to allocate expansion index buffer (VS resource)"},
        {m_vertex_uniform_stream_buffer, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kVertexUniformBufferSize,
         "Failed to allocate vertex uniform buffer"},
        {m_fragment_uniform_stream_buffer, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kFragmentUniformBufferSize,
         "Failed to allocate fragment uniform buffer"},
        {m_texture_stream_buffer, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kTextureUploadBufferSize,
         "Failed to allocate texture upload buffer"},
    };
    // Stops at the first failure; buffers made before it stay in their members and are released by
    // DestroyResources.
    for (Stream& s : streams) {
        if (!s.buffer.Create(*this, s.usage, s.size)) {
            Host::ReportErrorAsync("GS", s.failure);
            return false;
        }
    }
    m_texture_stream_buffer.Prefault();
    // The index data is constant, so it goes into a buffer of its own, filled once by the
    // generator passed here instead of being streamed.
    if (!AllocatePreinitializedGPUBuffer(kExpandIndexBufferSize, &m_expand_index_buffer, &m_expand_index_allocation,
                                         &GSDevice::GenerateExpansionIndexBuffer)) {
        Host::ReportErrorAsync("GS", "Failed to allocate expansion index buffer");
        return false;
    }
    return true;
}

// Tears the device down from the outside in: pending work, swap chain, device objects, shader
// cache, and finally the device itself. It also copes with a Create that stopped halfway, because
// the parts are guarded by the handles they need.
void GSDeviceVK::Destroy() {
    std::lock_guard lock(device_mutex());
    GSDevice::Destroy();
    // A live command buffer may hold recorded work that refers to the objects freed below. The
    // render pass is ended first because a command buffer cannot be submitted with one open, and
    // the idle wait ensures that the GPU has finished with those objects.
    if (m_current_command_buffer) {
        EndRenderPass();
        ExecuteCommandBuffer(WaitType::None);
        WaitForDeviceIdle();
    }
    m_swap_chain.reset();
    // The opening can fail before there is a device, and then there are no device objects to free.
    if (m_core.device) {
        DestroyPresentResources();
        DestroySpinResources();
        DestroyResources();
    }
    VKShaderCache::Destroy();
    // Must stay last, since the calls above still use the device handle.
    m_core.Close();
}

// Frees the objects created on the device; the caller must have made the GPU idle. Handles are
// tested before use and mostly reset afterwards, so a partly built device can be taken down too.
// Descriptor sets go before their pool, and users of memory before the allocator.
void GSDeviceVK::DestroyResources() {
    delete m_colclip_target;
    m_colclip_target = nullptr;
    // Freed while the pool still exists; the pool itself is destroyed further down.
    if (m_tfx_descriptor_set) vkFreeDescriptorSets(m_core.device, m_global_descriptor_pool, 1, &m_tfx_descriptor_set);
    m_tfx_descriptor_set = VK_NULL_HANDLE;
    DestroyTFXObjects();
    m_utility.Destroy();
    DestroySamplers();
    for (VKStreamBuffer* s : {&m_texture_stream_buffer, &m_fragment_uniform_stream_buffer,
                              &m_vertex_uniform_stream_buffer, &m_index_stream_buffer, &m_vertex_stream_buffer,
                              &m_vs_resource_stream_buffer})
        s->Destroy(false);
    // This buffer was allocated directly and not through a stream buffer, so it is returned to the
    // allocator here together with its allocation.
    if (m_expand_index_buffer) m_allocator.DestroyBuffer(m_expand_index_buffer, m_expand_index_allocation);
    m_expand_index_buffer = VK_NULL_HANDLE;
    m_expand_index_allocation = nullptr;
    for (VkPipelineLayout* l : {&m_tfx_pipeline_layout, &m_utility_pipeline_layout}) {
        if (*l) vkDestroyPipelineLayout(m_core.device, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
    for (VkDescriptorSetLayout* l : {&m_tfx_texture_ds_layout, &m_tfx_uniform_ds_layout, &m_utility_ds_layout}) {
        if (*l) vkDestroyDescriptorSetLayout(m_core.device, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
    if (m_dummy_framebuffer) vkDestroyFramebuffer(m_core.device, m_dummy_framebuffer, nullptr);
    m_dummy_framebuffer = VK_NULL_HANDLE;
    if (m_dummy_texture) m_dummy_texture->ReleaseObjects(false);
    m_dummy_texture.reset();

    // Runs the deferred releases of each frame before its fence and pool go. With the GPU idle
    // there is no need to wait for the fences, but the callbacks need a live device and allocator.
    for (FrameResources& f : m_frames) {
        for (auto& cleanup : f.cleanup_resources) cleanup();
        f.cleanup_resources.clear();
        if (f.fence) vkDestroyFence(m_core.device, f.fence, nullptr);
        // The first handle stands for the whole array: if it is null, nothing is freed.
        if (f.command_buffers[0])
            vkFreeCommandBuffers(m_core.device, f.command_pool, static_cast<u32>(f.command_buffers.size()),
                                 f.command_buffers.data());
        if (f.command_pool) vkDestroyCommandPool(m_core.device, f.command_pool, nullptr);
        f = FrameResources{};
    }
    // The handle belonged to one of the frames just freed. Left set, it would make another Destroy
    // try to submit a dead command buffer.
    m_current_command_buffer = VK_NULL_HANDLE;
    if (m_timestamp_query_pool) vkDestroyQueryPool(m_core.device, m_timestamp_query_pool, nullptr);
    if (m_stats_query_pool) vkDestroyQueryPool(m_core.device, m_stats_query_pool, nullptr);
    m_timestamp_query_pool = m_stats_query_pool = VK_NULL_HANDLE;
    if (m_global_descriptor_pool) vkDestroyDescriptorPool(m_core.device, m_global_descriptor_pool, nullptr);
    m_global_descriptor_pool = VK_NULL_HANDLE;
    for (auto& [key, rp] : m_render_pass_cache) vkDestroyRenderPass(m_core.device, rp, nullptr);
    m_render_pass_cache.clear();
    // The allocator goes last because the buffers, the dummy texture and the frame cleanups above
    // give memory back to it.
    m_allocator.Destroy();
}

// Writes a header line and then one line for each adapter, with name, type, vendor, driver
// version, API version and a 1 for the current adapter, separated by bars. The current adapter is
// matched by its full name, so the names have to be unique.
std::string FormatVulkanDeviceInfo(const std::vector<GSAdapterInfo>& adapters, const std::string& current) {
    static constexpr const char* kTypes[] = {"other", "integrated", "discrete", "virtual", "cpu"};
    std::string text = "vulkan\n";
    for (const GSAdapterInfo& a : adapters) {
        char line[512];
        // Both versions are unpacked from Vulkan's 10, 10 and 12 bit fields: 0x4030FA reads as
        // 1.3.250. The API major keeps only 7 bits because the top three hold the variant. A
        // device type above 4 is shown as "other".
        const u32 d = a.driver_version, v = a.api_version;
        std::snprintf(line, sizeof line, "%s|%s|0x%04X|%u.%u.%u|%u.%u.%u|%d\n", a.name.c_str(),
                      kTypes[a.device_type <= 4 ? a.device_type : 0], a.vendor_id, d >> 22, (d >> 12) & 0x3FF,
                      d & 0xFFF, (v >> 22) & 0x7F, (v >> 12) & 0x3FF, v & 0xFFF, a.name == current ? 1 : 0);
        text += line;
    }
    return text;
}

// Lists the GPUs through the running device's instance if there is one, otherwise through the
// separate loader instance. Both ways fill the same fields, and failures give an empty list rather
// than an error.
std::vector<GSAdapterInfo> GSDeviceVK::GetAdapterList() {
    std::lock_guard lock(device_mutex());
    std::vector<GSAdapterInfo> out;
    // A device object can exist before it is opened or after it is closed, so its instance is
    // tested as well.
    if (GSDeviceVK* dev = GetInstance(); dev && dev->m_core.instance) {
        for (const auto& [gpu, adapter] : EnumerateGPUs(dev->m_core.instance)) {
            VkPhysicalDeviceProperties p{};
            vkGetPhysicalDeviceProperties(gpu, &p);
            out.push_back({adapter.name, static_cast<u32>(p.deviceType), p.vendorID, p.driverVersion, p.apiVersion, {},
                           adapter.max_texture_size, upscale_limit(adapter.max_texture_size)});
        }
        return out;
    }
    LoaderInstance* li = loader_instance();
    if (!li) return out;
    // The functions are fetched for this very instance. The global entry points used in the branch
    // above belong to an opened device and may not be loaded here.
    auto enumerate =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(li->get_proc(li->instance, "vkEnumeratePhysicalDevices"));
    auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(li->get_proc(li->instance, "vkGetPhysicalDeviceProperties"));
    u32 count = 0;
    // The first call passes no array and only asks for the count; zero GPUs ends the listing here.
    if (!enumerate || !properties || enumerate(li->instance, &count, nullptr) != VK_SUCCESS || count == 0) return out;
    std::vector<VkPhysicalDevice> gpus(count);
    // VK_INCOMPLETE is a positive code and passes this test, so a GPU that appears between the two
    // calls does not lose the list. The resize then drops entries that were not filled.
    if (enumerate(li->instance, &count, gpus.data()) < VK_SUCCESS) return out;
    gpus.resize(count);
    // Collects the names given so far, so that UniqueAdapterName can compare each new one with
    // them, as for two identical cards.
    std::vector<VKAdapter> named;
    for (VkPhysicalDevice gpu : gpus) {
        VkPhysicalDeviceProperties p{};
        properties(gpu, &p);
        // A render target must fit both limits, so the smaller one counts. Limits of 32768 and
        // 16384 give 16384, and upscale_limit turns that into 12.
        const u32 max_texture_size = std::min(p.limits.maxImageDimension2D, p.limits.maxFramebufferWidth);
        named.push_back({UniqueAdapterName(named, p.deviceName), max_texture_size});
        out.push_back({named.back().name, static_cast<u32>(p.deviceType), p.vendorID, p.driverVersion, p.apiVersion, {},
                       max_texture_size, upscale_limit(max_texture_size)});
    }
    return out;
}
