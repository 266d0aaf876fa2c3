// The post-processing front ends: their work textures, sizes, rectangles and constants, and the order in
// which the chain leaves its output.
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/GSState/GSConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using F = GSTexture::Format;

// One recorded draw. The texture pointers are not owned and serve to compare identity. Passes
// without a rectangle, shader or constants of their own leave those members zero.
struct Pass {
    std::string what;
    GSTexture* src;
    GSTexture* dst;
    GSVector4 dRect;
    // The interlace shader index, or for a stretch the bits of the whole conversion request, so
    // compare stretches with ShaderConvertRequest::Make(...).bits.
    u32 shader;
    bool linear;
    GSVector4 constants;
};

class ChainDevice : public GSDevice {
public:
    ChainDevice() { m_features.cas_pipelines = true; }
    // Recorded and then really drawn by the base class, unlike the shade boost, FXAA, stretch and
    // CAS overrides, which leave the pixels alone. Tests of those passes can check textures and
    // order but not picture content.
    void DoInterlace(GSTexture* s, const GSVector4& sr, GSTexture* d, const GSVector4& dr, u32 shader, bool linear,
                     const GSVector4& c) override {
        passes.push_back({"interlace", s, d, dr, shader, linear, c});
        GSDevice::DoInterlace(s, sr, d, dr, shader, linear, c);
    }
    void DoShadeBoost(GSTexture* s, GSTexture* d, const float p[4]) override {
        passes.push_back({"shadeboost", s, d, {}, 0, false, GSVector4(p[0], p[1], p[2], p[3])});
    }
    void DoFXAA(GSTexture* s, GSTexture* d) override { passes.push_back({"fxaa", s, d, {}, 0, true, {}}); }
    void DoStretchRectConvert(GSTexture* s, const GSVector4& sr, GSTexture* d, const GSVector4& dr,
                              ShaderConvertRequest r, bool linear) override {
        passes.push_back({"stretch", s, d, dr, r.bits, linear, {}});
    }
    // The return value comes from cas_result, so a test can make the pass fail. The constants are
    // kept apart because they do not fit into a Pass.
    bool DoCAS(GSTexture* s, GSTexture* d, bool sharpen_only, const std::array<u32, 12>& c) override {
        passes.push_back({sharpen_only ? "sharpen" : "upscale", s, d, {}, 0, false, {}});
        cas = c;
        return cas_result;
    }
    // A merged picture of this size as the chain's input.
    void MergeBlack(int w, int h) {
        GSTexture* none[3] = {};
        GSVector4 rects[3];
        Merge(none, rects, rects, GSVector2i{w, h}, 0, 0, 0);
        passes.clear();
    }
    std::vector<Pass> passes;
    std::array<u32, 12> cas{};
    bool cas_result = true;
};

// The tests change the global GSConfig; saving and restoring it here keeps one test's settings
// from reaching the next, even when an assertion ends the test early.
class PostChain : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GSConfig; }
    void TearDown() override { GSConfig = saved_; }
    ZamrixConfig::GSOptions saved_;
};

TEST_F(PostChain, InterlaceModesDrawTheirPasses) {
    struct Case {
        const char* name;
        int field, mode;
        float offset;
        bool disable_offset;
        // The offset moves both the top and the bottom of the target rectangle: 0.5 turns rows 0
        // to 32 into 0.5 to 32.5. disable_interlace_offset drops that shift for weave, but bob
        // keeps it.
        std::vector<GSVector4> rects;
        std::vector<u32> shaders;
    } cases[] = {
        {"weave, field 1", 1, 0, 0.5f, false, {{0.0f, 0.5f, 64.0f, 32.5f}}, {0}},
        {"weave without the offset", 1, 0, 0.5f, true, {{0.0f, 0.0f, 64.0f, 32.0f}}, {0}},
        {"bob ignores the option", 0, 1, 0.5f, true, {{0.0f, 0.5f, 64.0f, 32.5f}}, {1}},
        {"blend", 0, 2, 0.0f, false, {{0, 0, 64, 32}, {0, 0, 64, 32}}, {0, 2}},
        {"motion adaptive", 1, 3, 0.0f, false, {{0, 0, 64, 32}, {0, 0, 64, 32}}, {3, 4}},
        {"unknown mode", 0, 7, 0.0f, false, {}, {}},
    };
    for (const Case& c : cases) {
        GSConfig.disable_interlace_offset = c.disable_offset;
        // A new device for each case, so that neither targets nor the motion counter carry over
        // from the case before.
        ChainDevice d;
        d.MergeBlack(64, 32);
        GSTexture* merged = d.GetCurrent();
        d.Interlace(GSVector2i{64, 32}, c.field, c.mode, c.offset);
        // Must stop on a mismatch, since the loop below indexes the recorded passes by the
        // expected count.
        ASSERT_EQ(d.passes.size(), c.rects.size()) << c.name;
        for (size_t i = 0; i < c.rects.size(); ++i) {
            EXPECT_EQ(d.passes[i].dRect, c.rects[i]) << c.name << " pass " << i;
            EXPECT_EQ(d.passes[i].shader, c.shaders[i]) << c.name;
            EXPECT_FLOAT_EQ(d.passes[i].constants.w, 0.08f);
        }
        // An unknown mode draws nothing and leaves the merged picture as the output, so there is
        // no last pass to look at.
        if (c.mode == 7) EXPECT_EQ(d.GetCurrent(), merged) << c.name;
        else EXPECT_EQ(d.GetCurrent(), d.passes.back().dst) << c.name;
        if (c.mode == 3) {
            EXPECT_EQ(d.passes[0].dst->GetHeight(), 64) << "the history holds two fields";
            // The first pass fills the history and the second reads it to rebuild the picture.
            EXPECT_EQ(d.passes[1].src, d.passes[0].dst);
        }
        if (c.mode == 0) {
            EXPECT_EQ(d.passes[0].constants, GSVector4(1.0f, 1.0f / 32, 32.0f, 0.08f));
            EXPECT_FALSE(d.passes[0].linear);
        }
    }
}

TEST_F(PostChain, MotionFieldCyclesAndMovesBetweenHalves) {
    ChainDevice d;
    d.MergeBlack(16, 8);
    std::vector<u32> fields;
    std::vector<float> tops;
    for (int i = 0; i < 6; ++i) {
        // Cleared on each turn so that index 0 is the first pass of this call and not of an
        // earlier one.
        d.passes.clear();
        d.Interlace(GSVector2i{16, 8}, i & 1, 3, 0.0f);
        fields.push_back(d.GetMotionField());
        tops.push_back(d.passes[0].dRect.y);
    }
    EXPECT_EQ(fields, (std::vector<u32>{0, 1, 2, 3, 0, 1}));
    // The history is 16 rows high for a picture of 8. Motion fields 0 and 1 are drawn at the top
    // and 2 and 3 from row 8; the fifth call wraps round to 0.
    EXPECT_EQ(tops, (std::vector<float>{0, 0, 8, 8, 0, 0}));
}

TEST_F(PostChain, ResizeCoversTheWindowWithAnIntegerScale) {
    struct Case {
        // Picture size, window size, expected output. For 640 by 448 in 1920 by 1080, factor 2
        // gives a width of 1280, which is too small, so factor 3 is used and the output is 1920 by
        // 1344, taller than the window. A picture larger than the window comes out at the window
        // size.
        int w, h, to_w, to_h, out_w, out_h;
    } cases[] = {
        {640, 448, 1920, 1080, 1920, 1344},
        {640, 448, 1280, 896, 1280, 896},
        {2560, 1792, 1920, 1080, 1920, 1080},
    };
    for (const Case& c : cases) {
        ChainDevice d;
        d.MergeBlack(c.w, c.h);
        d.Resize(c.to_w, c.to_h);
        ASSERT_EQ(d.passes.size(), 1u);
        EXPECT_EQ(d.GetCurrent()->GetWidth(), c.out_w);
        EXPECT_EQ(d.GetCurrent()->GetHeight(), c.out_h);
        EXPECT_EQ(d.passes[0].shader, ShaderConvertRequest::Make(ShaderConvert::COPY).bits);
        EXPECT_FALSE(d.passes[0].linear);
    }
}

TEST_F(PostChain, TheChainPingPongsBetweenItsTargets) {
    // A setting of 50 is neutral: each of the four parameters reaches the shader as 1.0.
    GSConfig.ShadeBoost_Brightness = GSConfig.ShadeBoost_Contrast = GSConfig.ShadeBoost_Saturation =
        GSConfig.ShadeBoost_Gamma = 50;
    ChainDevice d;
    d.MergeBlack(32, 16);
    GSTexture* merged = d.GetCurrent();
    d.ShadeBoost();
    d.FXAA();
    d.Resize(64, 32);
    ASSERT_EQ(d.passes.size(), 3u);
    EXPECT_EQ(d.passes[0].what, "shadeboost");
    EXPECT_EQ(d.passes[0].src, merged);
    EXPECT_EQ(d.passes[0].constants, GSVector4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(d.passes[1].what, "fxaa");
    EXPECT_EQ(d.passes[1].src, d.passes[0].dst);
    EXPECT_EQ(d.passes[1].dst, merged) << "FXAA after shade boost draws back into the merge target";
    EXPECT_EQ(d.passes[2].src, merged);
    // The resize output has another size, so it cannot go into either of the 32 by 16 targets used
    // so far.
    EXPECT_EQ(d.passes[2].dst, d.GetCurrent());
    EXPECT_EQ(d.GetCurrent()->GetWidth(), 64);
}

TEST_F(PostChain, SharpeningConstantsAndTarget) {
    struct Case {
        // The sharpening term runs from -1/8 at 0 percent to -1/5 at 100, and larger percentages
        // are held at 100. The last column is the same number as a 16-bit float: 0xB000 is exactly
        // -0.125 and 0xB266 is the nearest to -0.2.
        u8 percent;
        float sharp;
        u32 half;
    } cases[] = {{0, -0.125f, 0xB000}, {100, -0.2f, 0xB266}, {250, -0.2f, 0xB266}};
    for (const Case& c : cases) {
        const std::array<u32, 12> k = GSDevice::CASConstants(640, 448, 1280, 896, 3, 5, c.percent);
        float f[4];
        // The constants are raw 32-bit words, and some of them hold float bits, hence the copies
        // instead of a numeric conversion.
        std::memcpy(f, k.data(), sizeof f);
        // The scale is 640 / 1280 = 0.5, and the offset between pixel centres is 0.5 * 0.5 - 0.5 =
        // -0.25.
        EXPECT_EQ(f[0], 0.5f);
        EXPECT_EQ(f[2], -0.25f);
        float sharp, eight;
        std::memcpy(&sharp, &k[4], 4);
        std::memcpy(&eight, &k[6], 4);
        EXPECT_FLOAT_EQ(sharp, c.sharp) << int(c.percent);
        EXPECT_EQ(k[5], c.half) << int(c.percent);
        // Eight times the horizontal scale of 0.5.
        EXPECT_EQ(eight, 4.0f);
        EXPECT_EQ(k[8], 3u);
        EXPECT_EQ(k[9], 5u);
    }

    ChainDevice d;
    // The test owns this texture through out and passes a separate raw pointer, because ApplyCAS
    // replaces the pointer it is given with the device's own target.
    std::unique_ptr<GSTexture> out(d.CreateSurface(GSTexture::RenderTarget, 64, 32, 1, F::Color));
    GSTexture* tex = out.get();
    GSVector4i src{0, 0, 64, 32};
    GSVector4 uv(0.0f, 0.0f, 1.0f, 1.0f);
    d.ApplyCAS(tex, src, uv, GSVector4(0.0f, 0.0f, 127.5f, 64.0f), false);
    ASSERT_EQ(d.passes.size(), 1u);
    EXPECT_EQ(d.passes[0].what, "upscale");
    GSTexture* cas = tex;
    EXPECT_NE(cas, out.get());
    EXPECT_EQ(cas->GetType(), GSTexture::RWTexture);
    // The draw width of 127.5 is rounded up to 128, and the source rectangle is rewritten to cover
    // the new target from its corner.
    EXPECT_EQ(src, (GSVector4i{0, 0, 128, 64}));
    tex = out.get();
    src = {0, 0, 64, 32};
    d.ApplyCAS(tex, src, uv, GSVector4(0, 0, 128, 64), false);
    EXPECT_EQ(tex, cas) << "a second pass of the same size reuses the target";

    // On failure neither the texture pointer nor the rectangle may change, or the caller would
    // present a target that was never filled.
    d.cas_result = false;
    tex = out.get();
    src = {4, 4, 20, 20};
    d.ApplyCAS(tex, src, uv, GSVector4(0, 0, 128, 64), true);
    EXPECT_EQ(tex, out.get()) << "a failed pass leaves the output as it was";
    EXPECT_EQ(src, (GSVector4i{4, 4, 20, 20}));
}

TEST_F(PostChain, HeadlessDeinterlaceWeavesItsField) {
    // Set explicitly because the result depends on this option and the global configuration may
    // hold either value.
    GSConfig.disable_interlace_offset = false;
    GSDevice d;
    std::unique_ptr<GSTexture> frame(d.CreateSurface(GSTexture::RenderTarget, 4, 4, 1, F::Color));
    auto* f = static_cast<GSTextureCPU*>(frame.get());
    // The low byte of a row is its number times 40, so rows 0 to 3 hold 0, 40, 80 and 120 and a
    // texel shows which source row it came from.
    for (int y = 0; y < 4; ++y) std::fill_n(f->Row32(y), 4, 0xFF000000u | static_cast<u32>(y * 40));
    GSTexture* sources[3] = {frame.get(), nullptr, nullptr};
    GSVector4 s[3] = {{0.0f, 0.0f, 1.0f, 1.0f}}, r[3] = {{0, 0, 4, 4}};
    d.Merge(sources, s, r, GSVector2i{4, 4}, 0x21 | (0xFFu << 8), 0, 0);
    d.Interlace(GSVector2i{4, 4}, 1, 0, 0.0f);
    auto* out = static_cast<GSTextureCPU*>(d.GetCurrent());
    ASSERT_TRUE(out);
    // Weaving field 1 draws the odd rows in place: row 1 keeps 40 and row 3 keeps 120.
    EXPECT_EQ(out->Row32(1)[0] & 0xFF, 40u);
    EXPECT_EQ(out->Row32(3)[0] & 0xFF, 120u);
    EXPECT_EQ(out->Row32(0)[0] & 0xFF, 0u) << "the other field's rows stay as they were";
}

} // namespace
