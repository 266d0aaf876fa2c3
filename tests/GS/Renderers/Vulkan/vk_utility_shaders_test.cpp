/*
 * Checks the text and tables from which the utility shaders are built, then compiles the shaders
 * on a device. The plain tests need no GPU: they compare request indices, define lines, preludes
 * and inlined includes with exact expected values. The fixture tests join a shader file with its
 * defines and an entry name, pass it through the shared VKShaderCache and turn the result into a
 * module. SetUp makes that cache and TearDown destroys it, so each fixture test starts with its
 * own folder and cache.
 */
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include "GS/GSUtil/GSShaderNames.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

namespace {

std::optional<std::string> read_shader(const char* name) {
    return FileSystem::ReadFileToString(Path::CombinePath(vk_test::shader_resources(), name).c_str());
}

TEST(ConvertPipelineTable, RequestsAndIndicesAgree) {
    const auto& requests = ConvertPipelineRequests();
    // Looking up each listed request must give back its own position, so a duplicate in the list
    // would fail here for its later copy.
    for (size_t k = 0; k < requests.size(); ++k) EXPECT_EQ(ConvertPipelineIndex(requests[k]), static_cast<int>(k)) << k;

    struct Case {
        u32 request;
        int index;
    } cases[] = {
        {MakeConvertRequest(0, 0x0), 40},          {MakeConvertRequest(0, 0xF), 55},
        {MakeConvertRequest(9, 0x3), 59},          {MakeConvertRequest(1), 0},
        {MakeConvertRequest(1, 0xF, true), 1},     {MakeConvertRequest(15, 0x7), 14},
        {MakeConvertRequest(18, 0xF, true, true), 23}, {MakeConvertRequest(21, 0xF, true), 33},
        {MakeConvertRequest(27), 39},              {MakeConvertRequest(2, 0xF, true), -1},
        {MakeConvertRequest(21, 0xF, false, true), -1}, {MakeConvertRequest(28), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertPipelineIndex(c.request), c.index) << std::hex << c.request;
    EXPECT_EQ(ConvertRequestMask(requests[14]), 0x7u) << "DEPTH32_TO_RGB8 writes red, green and blue only";
}

TEST(ConvertPipelineTable, FloatOutputOnlyForDepthWritingShaders) {
    for (u32 shader = 0; shader < 28; ++shader) {
        // The float output belongs to shader 1 and shaders 17 to 21. The others must still define
        // the macro, as 0, and the newline in the searched text makes the whole line match.
        const bool want = shader == 1 || (shader >= 17 && shader <= 21);
        const std::string defines = ConvertShaderDefines(MakeConvertRequest(shader));
        EXPECT_NE(defines.find(fmt::format("#define HAS_FLOAT32_OUTPUT {}\n", want ? 1 : 0)), std::string::npos)
            << shader;
    }
    EXPECT_EQ(ConvertShaderDefines(MakeConvertRequest(4)),
              "#define HAS_BILN 0\n#define HAS_STENCIL_OUTPUT 1\n#define HAS_INTEGER_OUTPUT 0\n"
              "#define HAS_DEPTH_OUTPUT 0\n#define HAS_FLOAT32_INPUT 0\n#define HAS_FLOAT32_OUTPUT 0\n");
}

// The first flag, when false, adds DISABLE_TEXTURE_BARRIER; the second adds
// HAS_FEEDBACK_LOOP_LAYOUT; the third adds two extension lines. GLSL wants #version first and
// #extension ahead of ordinary code, so the order of the text matters as much as its content.
TEST(ShaderPrelude, FollowsTheDeviceFeatures) {
    struct Case {
        VKShaderFeatures f;
        const char* want;
    } cases[] = {
        {{false, false, false}, "#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n"
                                "#define DISABLE_TEXTURE_BARRIER 1\n"},
        {{true, true, false}, "#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n"
                              "#define HAS_FEEDBACK_LOOP_LAYOUT 1\n"},
        {{true, false, true}, "#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n"
                              "#extension GL_ARB_fragment_shader_interlock : require\n"
                              "#extension GL_ARB_shader_image_load_store : require\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(VKShaderPrelude(c.f), c.want);
    // The entry define renames ps_copy to main, which lets one file hold many entry functions and
    // have a single one chosen per compile. The stage and entry defines have to come before the
    // source they act on.
    EXPECT_EQ(VKUtilitySourceText({true, false, false}, VKShaderType::Fragment, "X", "ps_copy"),
              "#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n"
              "#define FRAGMENT_SHADER 1\n#define ps_copy main\nX");
}

TEST(ShaderSources, SharpeningIncludesAreInlinedOnlyWhenBothExist) {
    std::string src = "#include \"cas_common.h\"\nA\n#include \"cas.h\"\n";
    auto both = [](const char* n) -> std::optional<std::string> { return std::string("<") + n + ">"; };
    auto one = [](const char* n) -> std::optional<std::string> {
        // Only the second include is unreadable, so the first has already been found when the
        // lookup fails. The source must come back untouched, not half inlined.
        if (std::string_view(n).ends_with("common/cas.h")) return std::nullopt;
        return std::string("x");
    };
    // The function edits its argument in place, so the failing case works on a copy and src stays
    // intact for the successful one.
    std::string kept = src;
    EXPECT_FALSE(InlineCASIncludes(kept, one));
    EXPECT_EQ(kept, src);
    EXPECT_TRUE(InlineCASIncludes(src, both));
    // The lookup wraps each requested name in angle brackets, so the result also shows which paths
    // were asked for.
    EXPECT_EQ(src, "<shaders/common/cas_common.h>\nA\n<shaders/common/cas.h>\n");
}

class UtilityShaderCompile : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = vk_test::device();
        if (!core_) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
        validation_.emplace();
        // The folder is a member, so it stays in place until after TearDown has destroyed the
        // cache that uses it.
        EmuFolders::Logs = dir_.path().string();
        VKShaderCacheOptions o;
        o.directory = dir_.path().string();
        VKShaderCache::Create(core_->device, core_->device_properties, o);
        cache_ = VKShaderCache::Get();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp has skipped, so this is also reached with no
        // cache made. The guard is dropped second because it has to be watching while the cache
        // goes.
        VKShaderCache::Destroy();
        validation_.reset();
    }
    // Every error the layer reports while the test runs, the cache's destruction included, fails it.
    std::optional<vk_test::ValidationGuard> validation_;

    // Compiles and makes a module; false with the entry named on failure.
    void Expect(VkShaderModule m, const std::string& what) {
        EXPECT_NE(m, VK_NULL_HANDLE) << what;
        if (m) vkDestroyShaderModule(core_->device, m, nullptr);
        // Failures are counted too, because EXPECT_NE does not return. The total therefore tells
        // how many shaders were tried, not how many succeeded.
        ++made_;
    }

    std::string Source(const char* name) {
        std::optional<std::string> s = read_shader(name);
        EXPECT_TRUE(s) << name;
        // A file that cannot be read fails the test, but the remaining shaders are still tried.
        return s.value_or("");
    }

    VKDeviceCore* core_ = nullptr;
    qor_test::TempDir dir_{"qor-vk-shaders"};
    VKShaderCache* cache_ = nullptr;
    VKShaderFeatures features_{true, false, false};
    int made_ = 0;
};

TEST_F(UtilityShaderCompile, EveryUtilityShaderCompilesAndMakesAModule) {
    const std::string convert = Source("shaders/vulkan/convert.glsl");
    Expect(CompileUtilityVertexShader(*cache_, features_, convert), "convert vertex");
    // Several requests can share a shader, as those for shader 0 do with their different masks, so
    // the failure text adds the request in hex to tell them apart.
    for (u32 request : ConvertPipelineRequests()) {
        const char* entry = GSShaderConvertName(ConvertRequestShader(request));
        Expect(CompileUtilityFragmentShader(*cache_, features_, ConvertShaderDefines(request) + convert, entry),
               fmt::format("{} ({:#x})", entry, request));
    }
    for (int i = 0; i < 4; ++i) {
        const std::string entry = fmt::format("ps_primid_image_init_{}", i);
        Expect(CompileUtilityFragmentShader(*cache_, features_, convert, entry.c_str()), entry);
    }

    const std::string present = Source("shaders/vulkan/present.glsl");
    Expect(CompileUtilityVertexShader(*cache_, features_, present), "present vertex");
    for (u32 i = 0; i < 8; ++i)
        Expect(CompileUtilityFragmentShader(*cache_, features_, present, GSPresentShaderName(i)), GSPresentShaderName(i));

    const std::string interlace = Source("shaders/vulkan/interlace.glsl");
    for (int i = 0; i < 5; ++i) {
        const std::string entry = fmt::format("ps_main{}", i);
        Expect(CompileUtilityFragmentShader(*cache_, features_, interlace, entry.c_str()), "interlace " + entry);
    }
    const std::string merge = Source("shaders/vulkan/merge.glsl");
    for (int i = 0; i < 2; ++i) {
        const std::string entry = fmt::format("ps_main{}", i);
        Expect(CompileUtilityFragmentShader(*cache_, features_, merge, entry.c_str()), "merge " + entry);
    }

    // The define has to stand ahead of the source, whose conditionals can only see what was
    // defined earlier.
    Expect(CompileUtilityFragmentShader(*cache_, features_, "#define FXAA_GLSL_VK 1\n" + Source("shaders/common/fxaa.fx"),
                                        "ps_main"),
           "fxaa");
    const std::string shadeboost = Source("shaders/vulkan/shadeboost.glsl");
    Expect(CompileUtilityVertexShader(*cache_, features_, shadeboost), "shadeboost vertex");
    Expect(CompileUtilityFragmentShader(*cache_, features_, shadeboost), "shadeboost fragment");

    const std::string imgui = Source("shaders/vulkan/imgui.glsl");
    Expect(CompileUtilityVertexShader(*cache_, features_, imgui, "vs_main"), "imgui vertex");
    Expect(CompileUtilityFragmentShader(*cache_, features_, imgui, "ps_main"), "imgui fragment");

    std::string cas = Source("shaders/vulkan/cas.glsl");
    // The compute source goes straight to the cache, without the utility source text, so its
    // includes must be resolved first. A failure ends the test here because the compile after it
    // would mean nothing.
    ASSERT_TRUE(InlineCASIncludes(cas, read_shader));
    Expect(cache_->GetComputeShaderModule(cas), "cas");

    // The terms follow the order of the calls above and add up to 99; 72 is the number of convert
    // requests. A pipeline added to the table has to be added here as well.
    EXPECT_EQ(made_, 1 + 72 + 4 + 1 + 8 + 5 + 2 + 1 + 2 + 2 + 1);
}

TEST_F(UtilityShaderCompile, EveryPreludeVariantCompiles) {
    const std::string convert = Source("shaders/vulkan/convert.glsl");
    // The fixture's own features_ already cover the prelude with neither define; these two sets
    // bring in DISABLE_TEXTURE_BARRIER and HAS_FEEDBACK_LOOP_LAYOUT.
    for (const VKShaderFeatures f : {VKShaderFeatures{false, false, false}, VKShaderFeatures{true, true, false}}) {
        Expect(CompileUtilityVertexShader(*cache_, f, convert), "vertex");
        Expect(CompileUtilityFragmentShader(*cache_, f, ConvertShaderDefines(MakeConvertRequest(0)) + convert, "ps_copy"),
               "ps_copy");
    }
}

} // namespace
