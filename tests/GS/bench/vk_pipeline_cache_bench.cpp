// Shader and pipeline cache hits against misses on whatever Vulkan device is first (lavapipe here:
// VK_ICD_FILENAMES=.../lvp_icd.x86_64.json). Figures are worth only as ratios.
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKShaderCache.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times shader modules and graphics pipelines made with a warm cache against ones made with
// nothing cached. device() opens a headless device once and keeps the result, even a null one, so
// each benchmark checks it before anything else. A CacheScope then puts up the global
// VKShaderCache, which fragment_text and PipelineParts feed with shader source, and the loop makes
// and destroys one object per iteration. The hit variants make the object once before timing to
// fill the cache.
VKDeviceCore* device() {
    static std::unique_ptr<VKDeviceCore> core = [] {
        auto c = std::make_unique<VKDeviceCore>();
        if (!c->OpenHeadless("", false)) c.reset();
        return c;
    }();
    return core.get();
}

// Builds the same text on every call, which the hit case relies on to find its entry again. The
// GLSL file is read once and kept; if it cannot be read, its part of the text is empty and no
// error is raised here.
std::string fragment_text() {
    static const std::string convert =
        FileSystem::ReadFileToString(QOR_VK_SHADER_RESOURCES "/shaders/vulkan/convert.glsl").value_or("");
    return VKUtilitySourceText({true, false, false}, VKShaderType::Fragment,
                               ConvertShaderDefines(MakeConvertRequest(0)) + convert, "ps_copy");
}

// A cache in a folder of its own; disabled = every request compiles.
struct CacheScope {
    // As a member, the folder outlives the destructor's body, so the cache is shut down while its
    // directory object still exists.
    qor_test::TempDir dir{"qor-vk-bench"};
    explicit CacheScope(bool disabled) {
        EmuFolders::Logs = dir.path().string();
        VKShaderCacheOptions o;
        o.directory = dir.path().string();
        o.disabled = disabled;
        // Sets up the one cache that VKShaderCache::Get returns, so two scopes must not overlap,
        // and device() must have been checked for null by the caller.
        VKShaderCache::Create(device()->device, device()->device_properties, o);
    }
    ~CacheScope() { VKShaderCache::Destroy(); }
};

// For a miss the cache is disabled, so each request compiles; for a hit it is enabled and filled
// by one request before the loop. The caller owns every module returned, so a hit still includes
// making and destroying a module.
void shader_module(benchmark::State& state, bool hit) {
    if (!device()) return state.SkipWithError("no Vulkan device");
    CacheScope scope(!hit);
    const std::string text = fragment_text();
    // Destroying this module does not undo the warm-up: the cache keeps what it needs to make the
    // next one from the same text.
    if (hit) vkDestroyShaderModule(device()->device, VKShaderCache::Get()->GetFragmentShaderModule(text), nullptr);
    for (auto _ : state) {
        VkShaderModule m = VKShaderCache::Get()->GetFragmentShaderModule(text);
        if (!m) return state.SkipWithError("compile failed");
        vkDestroyShaderModule(device()->device, m, nullptr);
    }
}

void BM_ShaderModuleMiss(benchmark::State& state) { shader_module(state, false); }
void BM_ShaderModuleHit(benchmark::State& state) { shader_module(state, true); }

// One utility-style graphics pipeline against a plain colour render pass.
struct PipelineParts {
    // Borrowed from device(); the destructor destroys the objects made on it, not the device
    // itself.
    VkDevice dev;
    VkRenderPass pass = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkShaderModule vs = VK_NULL_HANDLE, fs = VK_NULL_HANDLE;

    // Needs a live VKShaderCache, so a CacheScope must exist first. The shader modules may come
    // out null; pipeline() checks them before building anything.
    explicit PipelineParts(VkDevice d) : dev(d) {
        VkAttachmentDescription a{};
        a.format = VK_FORMAT_R8G8B8A8_UNORM;
        a.samples = VK_SAMPLE_COUNT_1_BIT;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Equal layouts mean the pass makes no transition. It is never begun here; a pipeline just
        // needs a render pass to be built against.
        a.initialLayout = a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription sub{};
        sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        sub.colorAttachmentCount = 1;
        sub.pColorAttachments = &ref;
        auto rp = MakeVkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        rp.attachmentCount = 1;
        rp.pAttachments = &a;
        rp.subpassCount = 1;
        rp.pSubpasses = &sub;
        vkCreateRenderPass(dev, &rp, nullptr, &pass);
        VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        auto dsl = MakeVkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        // Push descriptors are written straight into the command buffer, without a pool; this flag
        // needs VK_KHR_push_descriptor on the device.
        dsl.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
        dsl.bindingCount = 1;
        dsl.pBindings = &b;
        vkCreateDescriptorSetLayout(dev, &dsl, nullptr, &set_layout);
        // One range seen by both stages; its 96 bytes stay within the 128 that every Vulkan device
        // must offer.
        VkPushConstantRange pc{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 96};
        auto pl = MakeVkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        pl.setLayoutCount = 1;
        pl.pSetLayouts = &set_layout;
        pl.pushConstantRangeCount = 1;
        pl.pPushConstantRanges = &pc;
        vkCreatePipelineLayout(dev, &pl, nullptr, &layout);
        const std::string convert =
            FileSystem::ReadFileToString(QOR_VK_SHADER_RESOURCES "/shaders/vulkan/convert.glsl").value_or("");
        vs = CompileUtilityVertexShader(*VKShaderCache::Get(), {true, false, false}, convert);
        fs = VKShaderCache::Get()->GetFragmentShaderModule(fragment_text());
    }
    // Vulkan ignores null handles in these calls, so a set with a failed shader is cleaned up the
    // same way.
    ~PipelineParts() {
        vkDestroyShaderModule(dev, vs, nullptr);
        vkDestroyShaderModule(dev, fs, nullptr);
        vkDestroyPipelineLayout(dev, layout, nullptr);
        vkDestroyDescriptorSetLayout(dev, set_layout, nullptr);
        vkDestroyRenderPass(dev, pass, nullptr);
    }

    // Builds the same pipeline on each call, so the cache passed in is the only thing that changes
    // between hit and miss. The caller owns the result, and gets a null handle if creation fails.
    VkPipeline Create(VkPipelineCache cache) const {
        VkPipelineShaderStageCreateInfo st[2]{};
        for (auto& s : st) s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        st[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        st[0].module = vs;
        st[0].pName = "main";
        st[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        st[1].module = fs;
        st[1].pName = "main";
        // A vertex is 32 bytes: four floats at 0 to 15 and two at 16 to 23 are read, the last 8
        // bytes are skipped.
        VkVertexInputBindingDescription vb{0, 32, VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription va[2] = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                                                   {1, 0, VK_FORMAT_R32G32_SFLOAT, 16}};
        auto vi = MakeVkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &vb;
        vi.vertexAttributeDescriptionCount = 2;
        vi.pVertexAttributeDescriptions = va;
        auto ia = MakeVkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        auto vp = MakeVkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        // The counts are needed even though the rectangles themselves are dynamic state and stay
        // unset here.
        vp.viewportCount = vp.scissorCount = 1;
        auto rs = MakeVkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        // Must be 1.0 unless the wide lines feature is on; a zeroed field would not be valid.
        rs.lineWidth = 1.0f;
        auto ms = MakeVkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState ba{};
        // Writes all four channels; a mask left at zero would write none. Blending stays off.
        ba.colorWriteMask = 0xF;
        auto cb = MakeVkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        cb.attachmentCount = 1;
        cb.pAttachments = &ba;
        VkDynamicState ds[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        auto dy = MakeVkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
        dy.dynamicStateCount = 2;
        dy.pDynamicStates = ds;
        // No depth-stencil state is given, as the subpass has no such attachment.
        auto ci = MakeVkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
        ci.stageCount = 2;
        ci.pStages = st;
        ci.pVertexInputState = &vi;
        ci.pInputAssemblyState = &ia;
        ci.pViewportState = &vp;
        ci.pRasterizationState = &rs;
        ci.pMultisampleState = &ms;
        ci.pColorBlendState = &cb;
        ci.pDynamicState = &dy;
        ci.layout = layout;
        ci.renderPass = pass;
        VkPipeline p = VK_NULL_HANDLE;
        vkCreateGraphicsPipelines(dev, cache, 1, &ci, nullptr, &p);
        return p;
    }

    // Held so that the destructor can release it; Create needs only the pipeline layout made from
    // it.
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
};

// The shader cache is enabled for hit and miss alike, since only the pipeline cache is compared.
// The shaders are compiled before the loop and stay out of the time.
void pipeline(benchmark::State& state, bool hit) {
    if (!device()) return state.SkipWithError("no Vulkan device");
    CacheScope scope(false);
    // Declared after the scope, so it is destroyed first, while the shader cache still stands.
    const PipelineParts parts(device()->device);
    if (!parts.vs || !parts.fs) return state.SkipWithError("compile failed");
    VkPipelineCache warm = VKShaderCache::Get()->GetPipelineCache(true);
    // The pipeline can go at once: the cache object keeps its own data, and later builds with it
    // find that.
    if (hit) vkDestroyPipeline(parts.dev, parts.Create(warm), nullptr);
    for (auto _ : state) {
        VkPipelineCache cache = warm;
        if (!hit) {
            // A new, empty cache each time: nothing to find.
            auto ci = MakeVkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
            // Making and destroying the empty cache falls inside the timed loop, so a miss
            // includes that small cost too.
            vkCreatePipelineCache(parts.dev, &ci, nullptr, &cache);
        }
        VkPipeline p = parts.Create(cache);
        if (!p) return state.SkipWithError("pipeline failed");
        vkDestroyPipeline(parts.dev, p, nullptr);
        // Only the cache made in this iteration is destroyed; the warm one belongs to
        // VKShaderCache.
        if (!hit) vkDestroyPipelineCache(parts.dev, cache, nullptr);
    }
}

void BM_PipelineMiss(benchmark::State& state) { pipeline(state, false); }
void BM_PipelineHit(benchmark::State& state) { pipeline(state, true); }

} // namespace

// Wall-clock time: the driver's compiler and the cache's files may work or wait where this thread's
// processor time does not see it.
BENCHMARK(BM_ShaderModuleMiss)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Does not depend on the miss run before it: each run has a fresh folder and warms its own cache,
// so the benchmarks can be filtered or reordered.
BENCHMARK(BM_ShaderModuleHit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PipelineMiss)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PipelineHit)->Unit(benchmark::kMicrosecond)->UseRealTime();
