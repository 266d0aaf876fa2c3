// The hardware draw path on the CPU driver: every shader variant builds, draw records give the pixels a
// CPU computes, state is recorded only when it changes, and a failed sampler drops only the draw.

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKTFXShaders.h"
#include "tests/GS/Renderers/Common/hw_draw_records.h"
#include "tests/GS/Renderers/Vulkan/vk_draw_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vk_draw;

// Each search string holds several defines joined without a gap, so a define that is missing,
// added in between or moved fails the test. The last string of each stage ends in BODY, which also
// pins the shader body directly behind the final define. Fields left at zero must still be written
// out, as VS_FST 0 is.
TEST(TFXShaderText, DefinesFollowTheSelectorsInOrder) {
    Config::VSSelector vs;
    vs.tme = 1;
    vs.expand = 3;
    const std::string v = TFXVertexSourceText({}, true, vs, "BODY");
    EXPECT_NE(v.find("#define VERTEX_SHADER 1\n#define VS_TME 1\n#define VS_FST 0\n#define VS_IIP 0\n"
                     "#define VS_POINT_SIZE 0\n#define VS_EXPAND 3\n#define VS_PROVOKING_VERTEX_LAST 1\nBODY"),
              std::string::npos)
        << v;
    Config::PSSelector ps;
    ps.fst = 1;
    ps.rov_depth = 2;
    const std::string f = TFXFragmentSourceText({}, ps, "BODY");
    EXPECT_NE(f.find("#define FRAGMENT_SHADER 1\n#define PS_FST 1\n#define PS_WMS 0\n"), std::string::npos);
    EXPECT_NE(f.find("#define PS_ROV_COLOR 0\n#define PS_ROV_DEPTH 2\nBODY"), std::string::npos);
    // A search backwards from position 0 can match nowhere but at the start of the text. GLSL
    // wants the version directive ahead of everything but comments and blank space, so it is not
    // enough that the line occurs somewhere.
    EXPECT_EQ(f.rfind("#version 460 core\n", 0), 0u);
    // The point-sampler bit gives no define: the same text, though another cache entry.
    Config::PSSelector point = ps;
    point.point_sampler = 1;
    EXPECT_EQ(TFXFragmentSourceText({}, point, "BODY"), f);
    EXPECT_FALSE(point == ps);
}

TEST(TFXPipelineKey, FillPipelineSelectorFollowsTheRecord) {
    // These addresses hold no texture. The cases need them just to be non-null and to differ from
    // each other, so FillPipelineSelector may compare them but must not read through them, or the
    // test crashes.
    GSTexture* const some = reinterpret_cast<GSTexture*>(16);
    GSTexture* const other = reinterpret_cast<GSTexture*>(32);
    struct Case {
        const char* name;
        // Edits a default Config, so a case states just the fields its rule depends on and the
        // rest stay at their defaults.
        std::function<void(Config&)> set;
        // Handed to FillPipelineSelector as its second argument in place of the device's
        // texture_barrier feature, which lets both answers be tested without a device.
        bool barrier_feature;
        std::function<void(const TFXPipelineSelector&)> check;
    } cases[] = {
        {"ordered colour access drops the target and blending",
         [&](Config& c) { c.rt = some; c.ps.rov_color = 1; c.blend.enable = 1; c.colormask = 1; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.rt, 0u); EXPECT_EQ(s.bs.key, 0u); EXPECT_EQ(s.cms, 0xF); }},
        {"ordered depth access passes every depth",
         [&](Config& c) { c.ds = some; c.ps.rov_depth = 1; c.depth.ztst = 2; c.depth.zwe = 1; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.ds, 0u); EXPECT_EQ(s.dss.key, 1); }},
        {"points write their size", [](Config& c) { c.topology = Config::Topology::Point; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.vs.point_size, 1); EXPECT_EQ(s.topology, 0u); }},
        {"a masked frame reads the target under a barrier",
         [&](Config& c) { c.rt = some; c.ps.fbmask = 1; c.require_one_barrier = true; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.feedback_loop, 1u); EXPECT_EQ(s.depth_feedback_loop, 0u); }},
        {"no feedback without the barrier feature",
         [&](Config& c) { c.rt = some; c.ps.fbmask = 1; c.require_one_barrier = true; }, false,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.feedback_loop, 0u); }},
        {"blend (Cs - Cd) * As + Cd reads the target",
         [&](Config& c) { c.rt = some; c.ps.blend_b = 1; c.ps.blend_d = 1; c.require_full_barrier = true; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.feedback_loop, 1u); }},
        {"blend with only Cs and As reads nothing",
         [&](Config& c) { c.rt = some; c.require_one_barrier = true; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.feedback_loop, 0u); }},
        {"software depth test reads the depth",
         [&](Config& c) { c.ds = some; c.ps.ztst = 2; c.require_one_barrier = true; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.depth_feedback_loop, 1u); EXPECT_EQ(s.depth_sampling, 0u); }},
        {"sampling its own depth target",
         [&](Config& c) { c.ds = some; c.tex = some; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.depth_sampling, 1u); }},
        {"sampling another texture", [&](Config& c) { c.ds = some; c.tex = other; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.depth_sampling, 0u); }},
        {"barrier date reads the colour",
         [&](Config& c) { c.rt = some; c.ps.date = 5; c.require_one_barrier = true; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.feedback_loop, 1u); }},
        {"expanded lines set a width", [](Config& c) { c.topology = Config::Topology::Line; c.line_expand = true; }, true,
         [](const TFXPipelineSelector& s) { EXPECT_EQ(s.line_width, 1u); EXPECT_EQ(s.topology, 1u); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Config c;
        k.set(c);
        TFXPipelineSelector s;
        FillPipelineSelector(c, k.barrier_feature, &s);
        k.check(s);
        // OR-ing the five bytes gives zero just when each of them is zero. Were the selector
        // compared or hashed as raw memory, a stray byte here would make two equal selectors look
        // different.
        EXPECT_EQ(s.pad[0] | s.pad[1] | s.pad[2] | s.pad[3] | s.pad[4], 0) << "bytes without a field stay zero";
    }
}

// Each selector field at each of its values, the others at zero: every value compiles to a module and a
// pipeline (the full product of the fields is far too large to build).
TEST_F(DeviceDraw, EveryVariantOfTheSelectorTablesBuildsAPipeline) {
    std::unique_ptr<GSTextureVK> rt = Target();
    std::unique_ptr<GSTextureVK> ds = Target(Format::DepthStencil);
    ASSERT_TRUE(rt && ds);
    const bool rov = dev()->Features().rov;
    // Counts the selectors asked for. It is compared with the device's own pipeline count at the
    // end, so each pass of the two loops has to produce a selector that has not been seen before.
    u32 built = 0;
    for (const hw_draw_test::PixelSelectorField& f : hw_draw_test::kPixelSelectorFields) {
        // Ordered access needs the interlock extension, which the prelude enables only where it exists.
        if (!rov && (f.word == 3 || (f.word == 2 && f.shift == 30))) continue;
        // A field of two bits runs through 1, 2 and 3. Zero is left out because it gives the same
        // selector whichever field is being tried, and counting it again would put built ahead of
        // the number of pipelines.
        for (u32 value = 1; value < (1u << f.bits); ++value) {
            Config c;
            c.rt = rt.get();
            c.ds = ds.get();
            c.topology = Config::Topology::Triangle;
            c.colormask = 0xF;
            c.require_one_barrier = true;
            // Assigning the whole word, not OR-ing into it, keeps the neighbouring fields at zero:
            // value 2 at shift 4 stores 0x20 and nothing else.
            c.ps.key[f.word] = value << f.shift;
            // Has to come after the key is written, since it reads tfx back out of it. The vertex
            // shader then passes texture coordinates for each tfx value but 4, so the two stages
            // agree on their interface.
            c.vs.tme = c.ps.tfx != 4;
            TFXPipelineSelector s;
            FillPipelineSelector(c, dev()->Features().texture_barrier, &s);
            // The module is fetched before the pipeline that uses it, so a failure to compile the
            // shader can be told from a failure to create the pipeline.
            EXPECT_NE(dev()->FetchTFXFragmentModule(s.ps), VK_NULL_HANDLE) << f.name << " = " << value;
            EXPECT_NE(dev()->LookupTFXPipeline(s), VK_NULL_HANDLE) << f.name << " = " << value;
            ++built;
        }
    }
    // Every vertex selector: the four bits with each expansion. Antialiased triangles are expanded only by a
    // device set up for them (it reads their indices from a buffer of its own).
    for (u32 key = 0; key < 0x60; ++key) {
        Config c;
        c.rt = rt.get();
        c.colormask = 0xF;
        c.topology = Config::Topology::Triangle;
        c.vs.key = static_cast<u8>(key);
        TFXPipelineSelector s;
        FillPipelineSelector(c, dev()->Features().texture_barrier, &s);
        const bool made = (key >> 4) != 5 || dev()->Features().aa1_vertex_expand;
        EXPECT_EQ(dev()->FetchTFXVertexModule(s.vs) != VK_NULL_HANDLE, made) << "vs " << key;
        EXPECT_EQ(dev()->LookupTFXPipeline(s) != VK_NULL_HANDLE, made) << "vs " << key;
        // Counted even when the lookup returned a null handle. The final equality therefore also
        // needs the device to keep an entry for a selector it could not build, so that a later
        // lookup finds the failure.
        ++built;
    }
    // The vertex loop alone gives 96, so more than 104 must come from the pixel fields. This
    // catches a field table that has shrunk or been skipped, which the equality below would not
    // notice.
    EXPECT_GT(built, 200u);
    EXPECT_EQ(dev()->GetTFXPipelineCount(), built) << "each selector is its own pipeline";
}

TEST_F(DeviceDraw, BlendingThatCannotChangeAWrittenChannelIsDropped) {
    std::unique_ptr<GSTextureVK> rt = Target();
    ASSERT_TRUE(rt);
    Config c;
    c.rt = rt.get();
    c.topology = Config::Topology::Triangle;
    // No channel is written, so the blend set below cannot show in the result. Its factors 10 and
    // 11 take the shader's second colour, and once the blend is dropped that output is not needed
    // either.
    c.colormask = 0;
    c.blend.enable = 1;
    c.blend.src_factor = 10;
    c.blend.dst_factor = 11;
    c.ps.tfx = 4;
    c.ps.fog = 1; // a selector no other test builds
    TFXPipelineSelector s;
    FillPipelineSelector(c, dev()->Features().texture_barrier, &s);
    ASSERT_NE(dev()->LookupTFXPipeline(s), VK_NULL_HANDLE);
    // The lookup makes this change on its own while building, so the test finds it by asking the
    // module cache for both forms: the one with no_color1 set must be there, and the one as
    // requested must not.
    Config::PSSelector without_second_colour = c.ps;
    without_second_colour.no_color1 = 1;
    EXPECT_TRUE(dev()->HasTFXFragmentModule(without_second_colour));
    EXPECT_FALSE(dev()->HasTFXFragmentModule(c.ps)) << "the shader with a second colour output was not made";
}

TEST_F(DeviceDraw, AFlatTriangleCoversThePixelsWhoseCentresItHolds) {
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0x11223344);
    ASSERT_TRUE(rt);
    const u32 colour = 0x80C04020;
    // (0,0), (16,0), (0,8): a centre is inside when x + 2y + 1.5 < 16, never on the edge.
    const std::vector<Vertex> v = {at(0, 0, colour), at(16, 0, colour), at(0, 8, colour)};
    const std::vector<u16> idx = {0, 1, 2};
    Config c = base_config(rt.get(), v, idx);
    dev()->RenderHW(c);
    // A centre (x + 0.5, y + 0.5) lies inside when (x + 0.5) / 16 + (y + 0.5) / 8 < 1, which times
    // 16 is this test. Row 0 needs x < 14.5, row 4 needs x < 6.5 and so covers columns 0 to 6, and
    // row 7 keeps column 0 alone.
    ExpectPixels(ReadBack(rt.get()), [&](int x, int y) { return x + 2 * y + 1.5 < 16 ? colour : 0x11223344u; });
}

// The same sprite as two triangles and as two corners the vertex shader expands into a quad.
TEST_F(DeviceDraw, ATexturedSpriteSamplesItsNearestTexels) {
    std::unique_ptr<GSTextureVK> tex(GSTextureVK::Create(GSTexture::Texture, Format::Color, 4, 4, 1));
    ASSERT_TRUE(tex);
    u32 texels[16];
    // No channel spills into the next: the last texel, i = 15, has red 0xF0, green 150 and blue
    // 195. Red differs for each texel, so a pixel that sampled the wrong one cannot match by
    // chance.
    for (u32 i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 0x10) | ((255 - i * 7) << 8) | ((i * 13) << 16);
    ASSERT_TRUE(tex->Update({0, 0, 4, 4}, texels, 16));
    std::vector<Vertex> corners = quad(0, 0, kW, kH, 0x80808080);
    // UV is fixed point with sixteen steps to a texel, so the far edge of the four-texel image is
    // 64. Corners 1 and 3 are the right-hand ones, 2 and 3 the lower ones.
    corners[1].u = corners[3].u = 4 * 16;
    corners[2].v = corners[3].v = 4 * 16;
    const std::vector<Vertex> two = {corners[0], corners[3]};
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded by the vertex shader" : "two triangles");
        // Leaves out this pass and not the whole test, because the two-triangle pass has already
        // been checked by then.
        if (expanded && !dev()->Features().vs_expand) continue;
        std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
        ASSERT_TRUE(rt);
        Config c = base_config(rt.get(), expanded ? two : corners, kQuadIndices);
        if (expanded) c.vs.expand = static_cast<u8>(Config::VSExpand::Sprite);
        c.tex = tex.get();
        c.vs.tme = 1;
        c.vs.fst = c.ps.fst = 1; // integer UV
        c.ps.tfx = 1; // decal
        c.ps.tcc = 1;
        // Brings the fixed-point UV to the 0 to 1 range: 64 / (16 * 4) = 1.
        c.cb_vs.texture_scale[0] = c.cb_vs.texture_scale[1] = 1.0f / (16 * 4);
        dev()->RenderHW(c);
        // The target is twice as wide and high as the texture, so each texel covers two by two
        // pixels. Pixel x = 5 has its centre at 5.5 / 2 = 2.75 texels, which is texel 2, the same
        // as 5 / 2 in integers.
        ExpectPixels(ReadBack(rt.get()), [&](int x, int y) { return texels[(y / 2) * 4 + x / 2]; });
    }
}

TEST_F(DeviceDraw, AlphaBlendMixesByTheSourceAlpha) {
    const u32 dst = 0xFF204080;
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, dst);
    ASSERT_TRUE(rt);
    // Alpha 64 is one half on the GS's scale.
    const u32 src = 0x40C86432;
    std::vector<Vertex> v = quad(0, 0, kW, kH, src);
    Config c = base_config(rt.get(), v, kQuadIndices);
    c.blend.enable = 1;
    c.blend.src_factor = 10; // As1
    c.blend.dst_factor = 11; // 1 - As1
    // Factors 14 and 15 are one and zero, so the alpha written is the source's, unblended. That is
    // why mix copies the top byte of s.
    c.blend.src_factor_alpha = 14;
    c.blend.dst_factor_alpha = 15;
    dev()->RenderHW(c);
    // For these two colours the halves come out whole: red (50 + 128) / 2 = 89, green (100 + 64) /
    // 2 = 82, blue (200 + 32) / 2 = 116.
    auto mix = [](u32 s, u32 d) {
        u32 out = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const float sc = ((s >> (8 * ch)) & 0xFF) / 255.0f, dc = ((d >> (8 * ch)) & 0xFF) / 255.0f;
            out |= static_cast<u32>((sc * 0.5f + dc * 0.5f) * 255.0f + 0.5f) << (8 * ch);
        }
        return out | (s & 0xFF000000u);
    };
    // One step of rounding either way in the driver's blend unit.
    ExpectPixels(ReadBack(rt.get()), [&](int, int) { return mix(src, dst); }, 1);
}

TEST_F(DeviceDraw, TheDepthTestKeepsOnlyNearerOrEqualPixels) {
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    float half = 0.5f;
    u32 half_bits;
    // The clear value is handed over as a u32, so a depth target receives the bit pattern of its
    // float. Converting 0.5f to u32 by value would give 0.
    std::memcpy(&half_bits, &half, 4);
    std::unique_ptr<GSTextureVK> ds = Target(Format::DepthStencil, half_bits);
    ASSERT_TRUE(rt && ds);
    std::vector<Vertex> v = quad(0, 0, kW / 2, kH, 0xFF0000FF, 0xC0000000u);
    // Larger depths are nearer. On the 32-bit scale the left quad's 0xC0000000 is 0.75 and passes
    // against the stored 0.5, while this one's 0x40000000 is 0.25 and fails, which leaves the
    // right half at its clear.
    const std::vector<Vertex> right = quad(kW / 2, 0, kW, kH, 0xFF00FF00, 0x40000000u);
    v.insert(v.end(), right.begin(), right.end());
    // The second quad was appended to the same vertex list, so its corners are 4 to 7 and its
    // indices are those of the first plus four.
    const std::vector<u16> idx = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7};
    Config c = base_config(rt.get(), v, idx);
    c.ds = ds.get();
    c.depth.ztst = 2; // GEQUAL
    c.depth.zwe = 1;
    dev()->RenderHW(c);
    ExpectPixels(ReadBack(rt.get()), [&](int x, int) { return x < kW / 2 ? 0xFF0000FFu : 0u; });
}

TEST_F(DeviceDraw, StateIsRecordedOnlyWhereItChanged) {
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    ASSERT_TRUE(rt);
    std::vector<Vertex> v = quad(0, 0, kW, kH, 0xFF336699);
    Config c = base_config(rt.get(), v, kQuadIndices);
    dev()->RenderHW(c);
    const u32 first = dev()->GetStateCommandCount();
    // Built anew instead of passing c again, because RenderHW may alter the record it is given;
    // colclip_mode and ps.date are changed that way in other tests here.
    Config same = base_config(rt.get(), v, kQuadIndices);
    dev()->RenderHW(same);
    EXPECT_EQ(dev()->GetStateCommandCount(), first) << "an identical draw records no state";
    Config fog = base_config(rt.get(), v, kQuadIndices);
    fog.cb_ps.FogColor_AREF[0] = 1.0f;
    dev()->RenderHW(fog);
    EXPECT_EQ(dev()->GetStateCommandCount(), first + 1) << "new fragment constants rebind only the uniform set";
    // Copied from fog so that the scissor is the sole difference. Starting from base_config would
    // also put the fog constant back, and that would be counted as a second state command.
    Config scissored = fog;
    scissored.scissor = {0, 0, 4, 4};
    dev()->RenderHW(scissored);
    EXPECT_EQ(dev()->GetStateCommandCount(), first + 2) << "a new scissor records only the scissor";
}

TEST_F(DeviceDraw, AFailedSamplerDropsTheDrawAndALaterDrawMakesIt) {
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0x01010101);
    // With a single texel, any coordinate samples the same colour, so the quad needs no UV set and
    // the check does not depend on how the sampler wraps.
    std::unique_ptr<GSTextureVK> tex(GSTextureVK::Create(GSTexture::Texture, Format::Color, 1, 1, 1));
    ASSERT_TRUE(rt && tex);
    const u32 texel = 0xFF7F3F1F;
    ASSERT_TRUE(tex->Update({0, 0, 1, 1}, &texel, 4));
    std::vector<Vertex> v = quad(0, 0, kW, kH, 0x80808080);
    Config c = base_config(rt.get(), v, kQuadIndices);
    c.tex = tex.get();
    c.vs.tme = 1;
    c.vs.fst = c.ps.fst = 1; // integer UV
    c.ps.tfx = 1;
    c.ps.tcc = 1;
    // The forced result is spent when a sampler is created. A sampler that was already in the
    // cache would be reused, the draw would succeed and the failure would stay armed.
    c.sampler.tau = c.sampler.tav = 1; // a sampler not made yet
    dev()->ForceNextSamplerResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // Both draws start from their own copy of one record, so the retry asks for exactly the
    // sampler that failed. It passes only if the failure was not remembered as that sampler's
    // result.
    Config failing = c;
    dev()->RenderHW(failing);
    ExpectPixels(ReadBack(rt.get()), [](int, int) { return 0x01010101u; });
    Config retry = c;
    dev()->RenderHW(retry);
    ExpectPixels(ReadBack(rt.get()), [&](int, int) { return texel; });
}

TEST_F(DeviceDraw, ColourClippingWrapsSumsPastTheTopAtTheResolve) {
    // Red 100, green 50 to start; two additive draws push red and green past 255.
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0x80003264);
    ASSERT_TRUE(rt);
    auto additive = [&](const std::vector<Vertex>& v, u8 mode) {
        Config c = base_config(rt.get(), v, kQuadIndices);
        c.blend.enable = 1;
        c.blend.src_factor = c.blend.dst_factor = 14; // 1 + 1
        // Alpha takes one times the source and zero times the target, so it is replaced while red,
        // green and blue add up.
        c.blend.src_factor_alpha = 14;
        c.blend.dst_factor_alpha = 15;
        // Sends the draw to the device's clip target, which must hold sums above 255 until the
        // resolve. Blending straight into the 8-bit target would stop red at 255 on the first
        // draw.
        c.ps.colclip_hw = 1;
        c.colclip_mode = mode;
        dev()->RenderHW(c);
        // This matters for the second call, which goes in with mode 2, the one that resolves after
        // drawing, and must come back with 0.
        EXPECT_EQ(c.colclip_mode, 0) << "the mode is spent by the draw";
    };
    const std::vector<Vertex> first = quad(0, 0, kW, kH, 0x800A64C8);
    // Green passes 255 only with this draw: 50 + 100 = 150 after the first, 300 after this one.
    // The clip target must therefore carry its contents from one draw to the next.
    const std::vector<Vertex> second = quad(0, 0, kW, kH, 0x80009600);
    additive(first, 0);
    EXPECT_NE(dev()->GetColorClipTarget(), nullptr) << "the clip target lives on until a resolve";
    additive(second, 2);
    EXPECT_EQ(dev()->GetColorClipTarget(), nullptr);
    // red (100 + 200 + 0) & 255, green (50 + 100 + 150) & 255, blue 10, alpha from the last draw.
    ExpectPixels(ReadBack(rt.get()), [](int, int) { return 0x800A2C2Cu; });
}

TEST_F(DeviceDraw, PrimitiveIDDestinationAlphaLetsOnlyTheFirstPrimitiveDraw) {
    if (!dev()->Features().primitive_id) GTEST_SKIP() << "the GPU gives no primitive IDs";
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    ASSERT_TRUE(rt);
    // Gives the target its two halves before the tested draw. The right one ends as 0xFF202020,
    // whose top alpha bit is set, so with datm 0 it must come through unchanged.
    DrawAlphaHalves(rt.get());
    const std::vector<Vertex> v = TwoFullQuads();
    Config c = base_config(rt.get(), v, kTwoQuadIndices);
    c.destination_alpha = Config::DestinationAlphaMode::PrimIDTracking;
    c.datm = 0;
    c.ps.date = 1;
    dev()->RenderHW(c);
    // RenderHW writes its progress into the caller's record: date goes in as 1 for the pass that
    // fills the image and is 3 for the draw itself.
    EXPECT_EQ(c.ps.date, 3) << "the draw ran against the primitive-ID image";
    ExpectPixels(ReadBack(rt.get()), [](int x, int) { return x < kW / 2 ? 0x40C00000u : 0xFF202020u; });
}

TEST_F(DeviceDraw, ADrawWithoutDepthKeepsTheOpenPassAndItsDepth) {
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    std::unique_ptr<GSTextureVK> ds = Target(Format::DepthStencil, 0);
    ASSERT_TRUE(rt && ds);
    std::vector<Vertex> v = quad(0, 0, kW / 2, kH, 0xFF0000FF, 0x10000000u);
    Config with_depth = base_config(rt.get(), v, kQuadIndices);
    with_depth.ds = ds.get();
    with_depth.depth.ztst = 2;
    with_depth.depth.zwe = 1;
    dev()->RenderHW(with_depth);
    ASSERT_TRUE(dev()->InRenderPass());
    const std::vector<Vertex> w = quad(kW / 2, 0, kW, kH, 0xFF00FF00);
    // No depth target is set here. Ending the open pass just to drop an attachment the draw does
    // not use would cost a store and a load, so the device is expected to carry on with the one
    // already bound.
    Config colour_only = base_config(rt.get(), w, kQuadIndices);
    dev()->RenderHW(colour_only);
    EXPECT_TRUE(dev()->InRenderPass());
    EXPECT_EQ(dev()->GetCurrentDepth(), ds.get()) << "the second draw took the pass's depth attachment";
    // Has to follow the checks on the pass, because Vulkan does not allow an image to be copied to
    // a buffer inside a render pass, so the read-back ends it.
    ExpectPixels(ReadBack(rt.get()), [](int x, int) { return x < kW / 2 ? 0xFF0000FFu : 0xFF00FF00u; });
}

TEST_F(DeviceDraw, CopyRectCopiesClearsAndSkipsAsTheSourceAsks) {
    u32 pattern[kW * kH];
    // The largest product in the 8 by 8 image is 63 * 0x030507 = 0xBE3CB9, which stays below the
    // alpha byte. Carries between the colour channels do no harm, as the values still all differ.
    for (int i = 0; i < kW * kH; ++i) pattern[i] = 0xFF000000u | static_cast<u32>(i * 0x030507);
    struct Case {
        const char* name;
        // self makes the destination its own source. cleared_source leaves the source with a clear
        // that has not been carried out, so the copy has to produce the clear colour without there
        // being pixels to read.
        bool self, cleared_source;
        GSVector4i rect;
        u32 x, y;
        std::function<u32(int, int)> expect;
    } cases[] = {
        {"a rectangle to another place", false, false, {1, 2, 4, 5}, 4, 0,
         [&](int x, int y) { return x >= 4 && x < 7 && y < 3 ? pattern[(y + 2) * kW + x - 3] : 0x01020304u; }},
        {"within one texture", true, false, {0, 0, 2, 2}, 6, 6,
         [&](int x, int y) { return x >= 6 && y >= 6 ? pattern[(y - 6) * kW + x - 6] : pattern[y * kW + x]; }},
        {"from a cleared source", false, true, {0, 0, 3, 3}, 2, 2,
         [](int x, int y) { return x >= 2 && x < 5 && y >= 2 && y < 5 ? 0xFFAA5500u : 0x01020304u; }},
        {"an empty rectangle", false, false, {3, 3, 3, 6}, 0, 0, [](int, int) { return 0x01020304u; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> src = Target(Format::Color, 0xFFAA5500);
        std::unique_ptr<GSTextureVK> dst = Target(Format::Color, 0x01020304);
        ASSERT_TRUE(src && dst);
        GSTextureVK* from = k.self ? dst.get() : src.get();
        if (!k.cleared_source) {
            ASSERT_TRUE(from->Update({0, 0, kW, kH}, pattern, kW * 4));
        }
        // Turns the destination's clear into real pixels first, so that what lies outside the
        // copied rectangle is known to read 0x01020304.
        dst->CommitPendingClear();
        if (k.self) {
            // Uploaded after the clear was committed, so that the clear cannot land on top of the
            // pattern.
            ASSERT_TRUE(dst->Update({0, 0, kW, kH}, pattern, kW * 4));
        }
        dev()->CopyRect(from, dst.get(), k.rect, k.x, k.y);
        ExpectPixels(ReadBack(dst.get()), k.expect);
    }
}

// Each group reads what the one before wrote: (Cs - 0) * As + Cd over three quads, one group each.
TEST_F(DeviceDraw, AFullBarrierDrawAddsEachGroupOverThePreviousOnes) {
    FullBarrierGroupsAdd();
}

// A device without framebuffer fetch: reads of the target wait on barriers, and it has a stencil buffer.
class DeviceDrawWithoutFetch : public DeviceDraw {
protected:
    void SetUp() override {
        // Set before the base SetUp, which brings up the device, because the choice has to be in
        // place when the device works out its features.
        GSConfig.DisableFramebufferFetch = true;
        DeviceDraw::SetUp();
    }
    void TearDown() override {
        DeviceDraw::TearDown();
        // GSConfig is global and outlives the fixture. Left set, this would also turn off
        // framebuffer fetch for the tests that run afterwards.
        GSConfig.DisableFramebufferFetch = false;
    }
};

TEST_F(DeviceDrawWithoutFetch, AFullBarrierDrawAddsEachGroupOverThePreviousOnes) {
    ASSERT_FALSE(dev()->Features().framebuffer_fetch);
    FullBarrierGroupsAdd();
}

// The statistics of a known sequence: two uploads, a stretch, a copy, a draw of three barrier groups and a
// read-back.
TEST_F(DeviceDrawWithoutFetch, TheStatisticsCountWhatTheDeviceRecorded) {
    GSPerfCounters perf;
    dev()->SetPerfCounters(&perf);
    std::unique_ptr<GSTextureVK> tex(GSTextureVK::Create(GSTexture::Texture, Format::Color, kW, kH, 1));
    std::unique_ptr<GSTextureVK> copy = Target(Format::Color, 0);
    ASSERT_TRUE(tex && copy);
    std::vector<u32> px(kW * kH, 0x80102030u);
    ASSERT_TRUE(tex->Update({0, 0, kW, kH}, px.data(), kW * 4));
    // The pitch still describes full rows of px although half their width is uploaded: it is the
    // distance between source rows, not the width of the rectangle.
    ASSERT_TRUE(tex->Update({0, 0, kW / 2, kH}, px.data(), kW * 4));
    dev()->StretchRect(tex.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), copy.get(), GSVector4(0, 0, kW, kH));
    dev()->CopyRect(tex.get(), copy.get(), {0, 0, kW, kH}, 0, 0);
    FullBarrierGroupsAdd(); // three groups, and the read-back of their target
    // Detached before the results are read, so nothing later is counted, and before perf goes out
    // of scope, since the device holds a pointer to this local.
    dev()->SetPerfCounters(nullptr);

    const struct {
        GSPerfCounters::Counter counter;
        double want;
    } expect[] = {
        {GSPerfCounters::TextureUploads, 2},
        {GSPerfCounters::TextureCopies, 2}, // the stretch's quad and the copy
        {GSPerfCounters::DrawCalls, 3},     // one per barrier group
        {GSPerfCounters::Barriers, 3},      // the colour barrier before each group
        {GSPerfCounters::Readbacks, 1},
        {GSPerfCounters::RenderPasses, 2},  // the stretch's pass and the draw's
        {GSPerfCounters::OrderedAccessDraws, 0},
        {GSPerfCounters::StorageBarriers, 0},
        {GSPerfCounters::Prim, 0}, // counted by the GS core, not the device
    };
    for (const auto& e : expect)
        EXPECT_EQ(perf.counters[e.counter], e.want) << GSPerfCounters::GetCounterName(e.counter, true) << " ("
                                                    << e.counter << ")";
}

TEST_F(DeviceDrawWithoutFetch, StencilDestinationAlphaDrawsOnlyWhereTheAlphaBitIsClear) {
    if (!dev()->Features().stencil_buffer) GTEST_SKIP() << "the GPU has no depth format with stencil";
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    std::unique_ptr<GSTextureVK> ds = Target(Format::DepthStencil, 0);
    ASSERT_TRUE(rt && ds);
    DrawAlphaHalves(rt.get());
    const std::vector<Vertex> v = quad(0, 0, kW, kH, 0x40C00000);
    Config c = base_config(rt.get(), v, kQuadIndices);
    // The draw has no use for depth, but the stencil lives in the depth target, so one must be
    // bound.
    c.ds = ds.get();
    c.destination_alpha = Config::DestinationAlphaMode::Stencil;
    c.datm = 0;
    // Turns on the stencil test for the draw itself; destination_alpha above selects how the
    // stencil is prepared.
    c.depth.date = 1;
    dev()->RenderHW(c);
    ExpectPixels(ReadBack(rt.get()), [](int x, int) { return x < kW / 2 ? 0x40C00000u : 0xFF202020u; });
}

// With a barrier the stencil set-up pass is not run: the stencil is set to one inside the pass, the shader
// tests the alpha, and the first primitive to draw a pixel clears its stencil bit.
TEST_F(DeviceDrawWithoutFetch, StencilOneWithABarrierClearsTheStencilInThePass) {
    if (!dev()->Features().stencil_buffer) GTEST_SKIP() << "the GPU has no depth format with stencil";
    // Made by hand to add the Feedback usage: the shader reads this target's alpha while drawing
    // to it. The clear that Target would take as an argument is therefore set separately below.
    std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget | GSTexture::Feedback, Format::Color,
                                                        kW, kH, 1));
    std::unique_ptr<GSTextureVK> ds = Target(Format::DepthStencil, 0);
    ASSERT_TRUE(rt && ds);
    rt->SetClearColor(0);
    DrawAlphaHalves(rt.get());
    const std::vector<Vertex> v = TwoFullQuads();
    Config c = base_config(rt.get(), v, kTwoQuadIndices);
    c.ds = ds.get();
    c.destination_alpha = Config::DestinationAlphaMode::StencilOne;
    c.require_one_barrier = true;
    c.ps.date = 5;
    c.depth.date = 1;
    c.depth.date_one = 1;
    dev()->RenderHW(c);
    // The mode must come back unchanged, which shows that the device did not fall back to another
    // way of testing the alpha.
    EXPECT_EQ(c.destination_alpha, Config::DestinationAlphaMode::StencilOne);
    ExpectPixels(ReadBack(rt.get()), [](int x, int) { return x < kW / 2 ? 0x40C00000u : 0xFF202020u; });
}

// A device told to do without texture barriers.
class DeviceDrawWithoutBarriers : public DeviceDraw {
protected:
    void SetUp() override {
        GSConfig.OverrideTextureBarriers = 0;
        DeviceDraw::SetUp();
    }
    void TearDown() override {
        DeviceDraw::TearDown();
        // Puts the global option back to -1, so that the next fixture's device is not also made
        // without barriers.
        GSConfig.OverrideTextureBarriers = -1;
    }
};

TEST_F(DeviceDrawWithoutBarriers, ADrawSamplingItsOwnTargetReadsACopyOfIt) {
    ASSERT_FALSE(dev()->Features().texture_barrier);
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    ASSERT_TRUE(rt);
    u32 pattern[kW * kH];
    for (int i = 0; i < kW * kH; ++i) pattern[i] = 0xFF000000u | static_cast<u32>(i * 0x040302 + 0x10);
    rt->CommitPendingClear();
    ASSERT_TRUE(rt->Update({0, 0, kW, kH}, pattern, kW * 4));
    // Each pixel takes the texel to its right, the last column its own.
    std::vector<Vertex> v = quad(0, 0, kW, kH, 0x80808080);
    // Moves the UV one texel to the right, from 16 to 144 instead of 0 to 128. Pixel x then
    // samples at x + 1.5, which is texel x + 1; the last column lands at 8.5 and is clamped to
    // texel 7.
    v[0].u = v[2].u = 16;
    v[1].u = v[3].u = (kW + 1) * 16;
    v[2].v = v[3].v = kH * 16;
    Config c = base_config(rt.get(), v, kQuadIndices);
    c.tex = rt.get();
    // Tells the device that the texture and the target are one image. Reading the live target
    // could return neighbours this draw has already replaced, so the expected pixels come from the
    // untouched pattern.
    c.tex_hazard = Config::TextureHazard::RT;
    c.require_one_barrier = true;
    c.samplearea = {0, 0, kW, kH};
    c.vs.tme = 1;
    c.vs.fst = c.ps.fst = 1; // integer UV
    c.ps.tfx = 1;
    c.ps.tcc = 1;
    c.cb_vs.texture_scale[0] = 1.0f / (16 * kW);
    c.cb_vs.texture_scale[1] = 1.0f / (16 * kH);
    dev()->RenderHW(c);
    ExpectPixels(ReadBack(rt.get()), [&](int x, int y) { return pattern[y * kW + std::min(x + 1, kW - 1)]; });
}

} // namespace
