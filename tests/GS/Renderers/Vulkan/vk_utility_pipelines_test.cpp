/*
 * Builds the full set of utility pipelines on a Vulkan device and checks that each step succeeds,
 * that an unreadable shader file stops the build with a single report, and that the requested
 * render passes carry the expected keys. PipelineSet supplies the context: callbacks for shader
 * text, render passes and errors, plus the layouts and the shader cache. BuildAll then runs the
 * steps in order. Tests adjust the context between construction and building, which works because
 * the callbacks read their state only when called. The shader cache is one shared instance, so a
 * PipelineSet must be gone before the next is made.
 */
#include "GS/Renderers/Vulkan/VKUtilityPipelines.h"

#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// Serves as context.native_format; a code without a case gives VK_FORMAT_UNDEFINED, which is 0.
VkFormat native(u8 f) {
    switch (f) {
        case 1: return VK_FORMAT_R8G8B8A8_UNORM;
        case 4: return VK_FORMAT_R16G16B16A16_UNORM;
        case 6: return VK_FORMAT_R32_SFLOAT;
        case 8: return VK_FORMAT_R16_UINT;
        case 9: return VK_FORMAT_R32_UINT;
        default: return VK_FORMAT_UNDEFINED;
    }
}

// The render passes the pipelines ask for, made plainly (one subpass, the key's attachments and
// operations) and kept by key, as the device's cache keeps them.
class RenderPasses {
public:
    explicit RenderPasses(VkDevice device) : device_(device) {}
    ~RenderPasses() {
        for (auto& [key, rp] : passes_) vkDestroyRenderPass(device_, rp, nullptr);
    }
    VkRenderPass Get(const VKRenderPassDesc& d) {
        // One pass is made per key, so equal descriptions get the same handle. The feedback and
        // depth-sampling flags count in the key although nothing below reads them.
        const u32 key = d.Key();
        if (auto it = passes_.find(key); it != passes_.end()) return it->second;
        VkAttachmentDescription att[2]{};
        VkAttachmentReference colour_ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depth_ref{0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription sub{};
        sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        u32 n = 0;
        // A format of 0 leaves the attachment out. Initial and final layouts are the same, so the
        // pass does no layout transition of its own and an image must already be in its attachment
        // layout.
        if (d.colour) {
            att[n] = {0, d.colour, VK_SAMPLE_COUNT_1_BIT, d.colour_load, d.colour_store,
                      VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
            sub.colorAttachmentCount = 1;
            sub.pColorAttachments = &colour_ref;
            ++n;
        }
        if (d.depth) {
            att[n] = {0, d.depth, VK_SAMPLE_COUNT_1_BIT, d.depth_load, d.depth_store, d.stencil_load, d.stencil_store,
                      VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
            // The depth index depends on what came before: 1 after a colour attachment, 0 when
            // depth is alone.
            depth_ref.attachment = n;
            sub.pDepthStencilAttachment = &depth_ref;
            ++n;
        }
        auto ci = MakeVkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        ci.attachmentCount = n;
        ci.pAttachments = att;
        ci.subpassCount = 1;
        ci.pSubpasses = &sub;
        VkRenderPass rp = VK_NULL_HANDLE;
        // A failed creation is not stored, so a later call with the same key tries again.
        if (vkCreateRenderPass(device_, &ci, nullptr, &rp) != VK_SUCCESS) return VK_NULL_HANDLE;
        passes_.emplace(key, rp);
        return rp;
    }
    size_t Count() const { return passes_.size(); }

private:
    VkDevice device_;
    std::map<u32, VkRenderPass> passes_;
};

// One full set of utility pipelines on a device, with what they are made from.
class PipelineSet {
public:
    // The lambdas hold this, so the object must stay where it was built: in a copy they would
    // still point at the first one. The cache has to be created before context.cache is filled,
    // and the set layout before the pipeline layout that refers to it.
    PipelineSet(VKDeviceCore& core, const std::string& folder) : core_(core), passes_(core.device) {
        EmuFolders::Logs = folder;
        VKShaderCacheOptions o;
        o.directory = folder;
        VKShaderCache::Create(core.device, core.device_properties, o);
        VKSetLayoutBuilder dslb;
        dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
        dslb.SetPushFlag();
        set_layout_ = dslb.Create(core.device);
        VKPipelineLayoutBuilder plb;
        plb.AddDescriptorSet(set_layout_);
        // One 96-byte range is visible to both stages; Vulkan guarantees at least 128 bytes of
        // push constants, so it fits on any device.
        plb.AddPushConstants(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 96);
        context.utility_pipeline_layout = plb.Create(core.device);
        context.device = core.device;
        context.cache = VKShaderCache::Get();
        context.features = {true, false, false};
        context.read = [this](const char* name) -> std::optional<std::string> {
            // The comparison is made at each read, so a test can name the file after construction.
            if (missing == name) return std::nullopt;
            return FileSystem::ReadFileToString(Path::CombinePath(vk_test::shader_resources(), name).c_str());
        };
        context.get_render_pass = [this](const VKRenderPassDesc& d) { return passes_.Get(d); };
        context.report_error = [this](std::string_view m) { reports.emplace_back(m); };
        context.native_format = native;
    }
    // The pipelines go first, while the device and layouts still exist. passes_ frees its render
    // passes after this body, when the members are destroyed, so the device has to outlive the
    // whole object.
    ~PipelineSet() {
        pipelines.Destroy();
        vkDestroyPipelineLayout(core_.device, context.utility_pipeline_layout, nullptr);
        vkDestroyDescriptorSetLayout(core_.device, set_layout_, nullptr);
        VKShaderCache::Destroy();
    }

    // Every step in the device's order; the name of the first that fails, or empty.
    std::string BuildAll() {
        if (!pipelines.CreateRenderPasses(context)) return "render passes";
        if (!pipelines.CompileConvertPipelines(context)) return "convert";
        if (!pipelines.CompilePresentPipelines(context)) return "present";
        if (!pipelines.CompileInterlacePipelines(context)) return "interlace";
        if (!pipelines.CompileMergePipelines(context)) return "merge";
        if (!pipelines.CompilePostProcessingPipelines(context)) return "post-processing";
        if (!pipelines.CompileCASPipelines(context)) return "cas";
        if (!pipelines.CompileImGuiPipeline(context)) return "imgui";
        return {};
    }

    VKUtilityContext context;
    VKUtilityPipelines pipelines;
    std::vector<std::string> reports;
    std::string missing;

private:
    VKDeviceCore& core_;
    RenderPasses passes_;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
};

TEST(RenderPassKey, PacksAttachmentsAndOperations) {
    VKRenderPassDesc interlace;
    interlace.colour = VK_FORMAT_R8G8B8A8_UNORM;
    // The low byte 0x25 is 37, VK_FORMAT_R8G8B8A8_UNORM. The rest comes from the stencil defaults:
    // a don't-care load is 2 at bit 22, giving 0x800000, and a don't-care store is 1 at bit 24,
    // giving 0x1000000.
    EXPECT_EQ(interlace.Key(), 0x1800025u);
    VKRenderPassDesc d;
    d.depth = VK_FORMAT_D32_SFLOAT_S8_UINT;
    d.colour_load = VK_ATTACHMENT_LOAD_OP_CLEAR;
    d.colour_store = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    d.stencil_load = VK_ATTACHMENT_LOAD_OP_LOAD;
    d.stencil_store = VK_ATTACHMENT_STORE_OP_STORE;
    d.colour_feedback = true;
    d.depth_sampling = true;
    // 130 is the depth format in the second byte. Clear (1) lands at bit 16, the don't-care colour
    // store (1) at bit 18 and the two flags at bits 25 and 26. Stencil load and store are both 0
    // here, so bits 22 to 24 stay clear.
    EXPECT_EQ(d.Key(), (130u << 8) | (1u << 16) | (1u << 18) | (1u << 25) | (1u << 26));
}

TEST(UtilityPipelines, EveryPipelineIsCreated) {
    VK_TEST_DEVICE_OR_SKIP();
    qor_test::TempDir dir("qor-vk-pipelines");
    vk_test::LogLines log;
    // The set is declared last so that it is destroyed first, while the folder and the log are
    // still there.
    PipelineSet set(*core, dir.path().string());
    ASSERT_EQ(set.BuildAll(), "");
    const VKUtilityPipelines& p = set.pipelines;
    vk_test::expect_every_utility_pipeline(p);
    // With one handle per key, equal handles mean equal descriptions and different handles mean
    // the keys differ.
    EXPECT_EQ(p.primid_setup_render_passes[0][0], p.primid_setup_render_passes[0][1]);
    EXPECT_NE(p.primid_setup_render_passes[1][0], p.primid_setup_render_passes[1][1]);
    EXPECT_EQ(p.tfx_render_passes[0][0][0][2][0][0][0][0], VK_NULL_HANDLE) << "stencil index 2 stays empty";
    EXPECT_TRUE(set.reports.empty());
}

TEST(UtilityPipelines, WithoutStencilEveryDepthPassUsesPlainDepth) {
    VK_TEST_DEVICE_OR_SKIP();
    qor_test::TempDir dir("qor-vk-pipelines");
    PipelineSet set(*core, dir.path().string());
    set.context.stencil_buffer = false;
    std::set<u32> keys;
    // The original callback is copied before it is replaced; calling it through the context inside
    // the lambda would recurse without end.
    auto record = set.context.get_render_pass;
    set.context.get_render_pass = [&](const VKRenderPassDesc& d) {
        keys.insert(d.Key());
        return record(d);
    };
    ASSERT_TRUE(set.pipelines.CreateRenderPasses(set.context));
    for (u32 key : keys) {
        // Bits 8 to 15 hold the depth format: 126 for plain VK_FORMAT_D32_SFLOAT, where the format
        // with stencil would show 130.
        const u32 depth = (key >> 8) & 0xFF;
        EXPECT_TRUE(depth == 0 || depth == VK_FORMAT_D32_SFLOAT) << std::hex << key;
        if (depth) {
            EXPECT_EQ((key >> 22) & 3, static_cast<u32>(VK_ATTACHMENT_LOAD_OP_DONT_CARE)) << std::hex << key;
        }
    }
    EXPECT_NE(set.pipelines.date_setup_render_pass, VK_NULL_HANDLE);
}

TEST(UtilityPipelines, AMissingShaderFileIsReportedAndFailsItsStep) {
    VK_TEST_DEVICE_OR_SKIP();
    struct Case {
        const char* file;
        const char* failed_step;
    } cases[] = {
        {"shaders/vulkan/convert.glsl", "convert"},
        {"shaders/vulkan/present.glsl", "present"},
        {"shaders/common/fxaa.fx", "post-processing"},
    };
    for (const Case& c : cases) {
        qor_test::TempDir dir("qor-vk-pipelines");
        PipelineSet set(*core, dir.path().string());
        set.missing = c.file;
        EXPECT_EQ(set.BuildAll(), c.failed_step);
        // BuildAll stops at the first failing step, so later steps can add no reports. The
        // assertion also guards the access to reports[0].
        ASSERT_EQ(set.reports.size(), 1u) << c.file;
        EXPECT_EQ(set.reports[0], std::string("Failed to read ") + c.file + ".");
    }
}

TEST(UtilityPipelines, ValidationLayerReportsNoError) {
    VKDeviceCore validated;
    if (!validated.OpenHeadless("", true)) GTEST_SKIP() << "no Vulkan GPU with push descriptors";
    if (!validated.debug || !validated.debug_messenger)
        GTEST_SKIP() << "validation layer not installed (vulkan-validationlayers)";
    {
        qor_test::TempDir dir("qor-vk-pipelines");
        PipelineSet set(validated, dir.path().string());
        EXPECT_EQ(set.BuildAll(), "");
    }
    // The set's destructor needs the device, hence the inner scope above. The count is read after
    // Close so that errors raised during teardown are included.
    validated.Close();
    EXPECT_EQ(validated.debug_error_count, 0u);
}

} // namespace
