// The Direct3D shader sources compiled by glslang's HLSL front end (no DXBC compiler runs here): every TFX
// variant of the selector tables with the macros the devices give it, and every utility entry. What the
// front end lacks is listed below and those variants are left out.
#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX11/D3DTFXSelectors.h"
#include "tests/GS/Renderers/Common/hw_draw_records.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace D3D::TFX;
using Config = GSHWDrawConfig;
namespace fs = std::filesystem;

const fs::path kShaders = fs::path(QOR_GS_RESOURCES) / "shaders";

// Features of the sources that glslang 12's HLSL front end does not parse.
struct Lacking {
    const char* feature;
    u32 word, shift; // the pixel selector field whose variants need it
};
constexpr Lacking kLacking[] = {
    {"RasterizerOrderedTexture2D (rasterizer-ordered views): ordered-access colour", 2, 30},
    {"RasterizerOrderedTexture2D (rasterizer-ordered views): ordered-access depth", 3, 0},
};

class ShaderSources : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qor_test::run("command -v glslangValidator")) GTEST_SKIP() << "glslangValidator is not installed";
        if (!fs::exists(kShaders / "dx11" / "tfx.fx")) GTEST_SKIP() << "no shader resources at " << kShaders;
    }

    // Compiles one entry of a source with the given "-D" macros; the compiler's words on failure.
    std::string compile(const fs::path& source, const char* stage, const std::string& entry,
                        const std::string& defines) {
        const fs::path out = dir_.path() / "out.spv";
        int code = -1;
        const std::string text =
            qor_test::run_output("glslangValidator -D -V --quiet -S " + std::string(stage) + " -e " + entry + " " +
                                     defines + " -o " + qor_test::quoted(out) + " " + qor_test::quoted(source),
                                 &code);
        return code == 0 ? std::string() : (text.empty() ? "failed" : text);
    }
    template <size_t N> static std::string defines(const std::array<Macro, N>& macros) {
        std::string d;
        for (const Macro& m : macros) d += " -D" + std::string(m.name) + "=" + std::to_string(m.value);
        return d;
    }

private:
    qor_test::TempDir dir_{"qor-d3d-shader-sources"};
};

TEST_F(ShaderSources, EveryTFXVariantOfTheSelectorTablesCompiles) {
    const fs::path tfx = kShaders / "dx11" / "tfx.fx";
    u32 compiled = 0, left_out = 0;
    for (const hw_draw_test::PixelSelectorField& f : hw_draw_test::kPixelSelectorFields) {
        const bool lacking = std::any_of(std::begin(kLacking), std::end(kLacking),
                                         [&](const Lacking& l) { return l.word == f.word && l.shift == f.shift; });
        for (u32 value = 1; value < (1u << f.bits); ++value) {
            if (f.bits == 5 && value != 1 && value != 2 && value != 16 && value != 31) continue;
            if (lacking) {
                ++left_out;
                continue;
            }
            Config::PSSelector ps;
            ps.key[f.word] = value << f.shift;
            // The blend fields take effect with the shader's blend on; the others as they stand.
            if (f.word == 1 && f.shift >= 13 && f.shift <= 19) ps.abe = 1;
            for (const PixelFeatures features : {PixelFeatures{true, false}, PixelFeatures{false, true}}) {
                EXPECT_EQ(compile(tfx, "frag", kPixelEntry, defines(MakePixelMacros(ps, features))), "")
                    << f.name << " = " << value;
                ++compiled;
            }
        }
    }
    for (u32 key = 0; key < 0x60; ++key) {
        Config::VSSelector vs;
        vs.key = static_cast<u8>(key);
        EXPECT_EQ(compile(tfx, "vert", VertexEntry(vs), defines(MakeVertexMacros(vs)) + " -DDX12=1"), "")
            << "vs " << key;
        ++compiled;
    }
    EXPECT_GT(compiled, 300u);
    EXPECT_EQ(left_out, 4u) << "the ordered-access variants";
}

TEST_F(ShaderSources, EveryUtilityEntryCompiles) {
    const fs::path dx11 = kShaders / "dx11";
    const fs::path common = kShaders / "common";
    // The convert shaders with the macros the device gives each.
    EXPECT_EQ(compile(dx11 / "convert.fx", "vert", "vs_main", "-DVERTEX_SHADER=1"), "");
    for (u32 i = 0; i < D3D11::kConvertShaderCount; ++i) {
        const D3D11::ConvertShaderSource s = D3D11::ConvertShaderEntry(i);
        const u8 id = s.id;
        std::string d = " -DPIXEL_SHADER=1 -D__" + std::string(s.entry) + "__=1";
        d += " -DHAS_BILN=" + std::to_string(s.bilinear);
        d += " -DHAS_STENCIL_OUTPUT=" + std::to_string(id >= 3 && id <= 6);
        d += " -DHAS_INTEGER_OUTPUT=" + std::to_string(id == 2 || id == 12 || id == 13);
        d += " -DHAS_DEPTH_OUTPUT=" + std::to_string(s.depth_output);
        d += " -DHAS_FLOAT32_INPUT=" + std::to_string(id == 1 || (id >= 12 && id <= 16) || id == 21);
        d += " -DHAS_FLOAT32_OUTPUT=" + std::to_string(id == 1 || (id >= 17 && id <= 21));
        EXPECT_EQ(compile(dx11 / "convert.fx", "frag", s.entry, d), "") << s.entry << " (" << i << ")";
    }
    for (int n = 0; n < 4; ++n) {
        const std::string entry = "ps_primid_image_init_" + std::to_string(n);
        EXPECT_EQ(compile(dx11 / "convert.fx", "frag", entry, "-DPIXEL_SHADER=1 -D__" + entry + "__=1"), "") << entry;
    }
    EXPECT_EQ(compile(dx11 / "present.fx", "vert", "vs_main", ""), "");
    for (const char* e : {"ps_copy", "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular",
                          "ps_filter_complex", "ps_filter_crt_mask", "ps_4x_rgss", "ps_auto_supersampling"})
        EXPECT_EQ(compile(dx11 / "present.fx", "frag", e, ""), "") << e;
    for (const char* e : {"ps_main0", "ps_main1"}) EXPECT_EQ(compile(dx11 / "merge.fx", "frag", e, ""), "") << e;
    for (const char* e : {"ps_main0", "ps_main1", "ps_main2", "ps_main3", "ps_main4"})
        EXPECT_EQ(compile(dx11 / "interlace.fx", "frag", e, ""), "") << e;
    EXPECT_EQ(compile(dx11 / "shadeboost.fx", "frag", "ps_main", ""), "");
    EXPECT_EQ(compile(dx11 / "imgui.fx", "vert", "vs_main", ""), "");
    EXPECT_EQ(compile(dx11 / "imgui.fx", "frag", "ps_main", ""), "");
    EXPECT_EQ(compile(common / "fxaa.fx", "frag", "main", "-DFXAA_HLSL=1"), "");
    // The sharpening shader includes its two headers from beside it, as the device puts them in.
    const std::string include = " -I" + qor_test::quoted(common);
    EXPECT_EQ(compile(dx11 / "cas.hlsl", "comp", "main", include), "");
    EXPECT_EQ(compile(dx11 / "cas.hlsl", "comp", "main", "-DCAS_SHARPEN_ONLY=1" + include), "");
}

} // namespace
