// Draws the renderer reshapes before it looks up their targets: a clear of a frame and the depth buffer
// lying right after it drawn once over both.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

using namespace hw_fixture;

// A 640x448 PSMCT32 buffer of FBW 10 takes 14 rows of 10 pages.
constexpr u32 kBufferPages = 140;

// A merge needs the two buffers to touch, share a pixel size, hold the same 32-bit pattern and be
// covered whole. Each refused case breaks one of these: 416 lines are 13 page rows, or 130 pages,
// so the clear stops 10 pages short of a depth buffer at page 140, and a depth buffer at page 150
// leaves pages 140 to 149 between them.
TEST_F(RendererHW, AClearOfAFrameAndTheDepthBufferRightAfterItIsOneColourDrawOverBoth) {
    struct Case {
        const char* name;
        u32 fbp, zbp, zpsm, fbmsk;
        u32 rgba, z;
        u32 y1;
        bool merged;
    } cases[] = {
        {"depth right after the frame", 0, kBufferPages, PSMZ32, 0, 0x00302010u, 0x302010u, 448, true},
        {"frame right after the depth", kBufferPages, 0, PSMZ32, 0, 0x00302010u, 0x302010u, 448, true},
        {"24-bit depth after a 24-bit frame", 0, kBufferPages, PSMZ24, 0, 0x00302010u, 0x302010u, 448, true},
        {"a colour other than the depth value", 0, kBufferPages, PSMZ32, 0, 0x00302011u, 0x302010u, 448, false},
        {"a page row between the two", 0, kBufferPages + 10, PSMZ32, 0, 0x00302010u, 0x302010u, 448, false},
        {"a clear not reaching the depth buffer", 0, kBufferPages, PSMZ32, 0, 0x00302010u, 0x302010u, 416, false},
        {"colour bits masked", 0, kBufferPages, PSMZ32, 0xFF000000u, 0x00302010u, 0x302010u, 448, false},
        {"16-bit depth after a 32-bit frame", 0, kBufferPages, PSMZ16, 0, 0x00002010u, 0x2010u, 448, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->PurgeTextureCache(true, true, true);
        dev->draws.clear();
        // The frame's format follows a 24-bit depth buffer down to 24 bits. For PSMZ16 it stays at
        // 32 bits, which is what makes that case a mismatch of pixel sizes.
        const u32 fpsm = c.zpsm == PSMZ24 ? PSMCT24 : PSMCT32;
        // ZBUF takes the base in pages in its low bits and the low four bits of the format at bit
        // 24. Bit 32, the depth write mask, stays 0 here, so a mask found there afterwards was put
        // in by the renderer. TEST enables the depth test with the method that always passes, as a
        // clear needs.
        base({{0x4C, frame(c.fbp, 10, fpsm, c.fbmsk)}, {0x4E, c.zbp | u64{c.zpsm & 0xF} << 24},
              {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
        Gif g;
        // The colour is split from the low byte up, so 0x00302010 gives red 0x10, green 0x20, blue
        // 0x30 and alpha 0. Stored as a PSMCT32 word this is 0x302010 again, the same bits as the
        // depth value, and one colour write can then stand for both.
        g.regs({{0x00, kSprite}, {0x01, rgbaq(c.rgba & 0xFF, (c.rgba >> 8) & 0xFF, (c.rgba >> 16) & 0xFF, c.rgba >> 24)},
                {0x05, xyz(0, 0, c.z)}, {0x05, xyz(640, c.y1, c.z)}});
        const HwRecordingDevice::Draw* d = flush_batch(g);
        // A refused merge has to leave the draw untouched: the rectangle still ends at the case's
        // own y1 and the depth mask bit is still clear, so depth goes on being written by the
        // depth path.
        if (!c.merged) {
            EXPECT_EQ(r->DrawRect().bottom, static_cast<int>(c.y1));
            EXPECT_FALSE((r->DrawRegisters().zbuf >> 32) & 1) << "depth still written";
            continue;
        }
        // Two buffers of 448 lines end to end make 896. The base checked next has to be 0 in the
        // case with the frame at page 140 too, because the doubled rectangle only covers both
        // buffers when it starts from the lower one.
        EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 640, 896)) << "both buffers' rows";
        EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 0, 9), 0u) << "from the lower base";
        EXPECT_TRUE((r->DrawRegisters().zbuf >> 32) & 1) << "no depth write";
        // The merged clear can reach the device as a recorded draw or as a direct clear, so the
        // two counts are added and either one satisfies the check. For the same reason d may be
        // null below, and its depth attachment is looked at only when there is a draw.
        const u32 bases = static_cast<u32>(dev->draws.size()) + static_cast<u32>(r->DirectClears());
        EXPECT_GE(bases, 1u);
        if (d) {
            EXPECT_EQ(d->config.ds, nullptr);
        }
        GSTextureCache::Target* t = frame_target(*r);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Tbp(), 0u);
        EXPECT_GE(t->m_valid.bottom, 896);
        EXPECT_TRUE(r->TextureCache().Targets(GSTextureCache::DepthStencil).empty());
    }
}

// Whether an existing target may be dropped depends on how far it reaches. The same clear is run
// twice, first over a target of 448 lines that it replaces completely, then over one of 512 lines
// whose last 64 lines it does not touch.
TEST_F(RendererHW, AMergedClearDropsTheTargetsItDrawsOverAndKeepsThoseHoldingMore) {
    const auto clear = [&] {
        // The bare page number is a complete ZBUF value here: the format field of 0 selects PSMZ32
        // and the mask bit of 0 leaves depth writes on.
        base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, u64{kBufferPages}}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
        Gif g;
        g.regs({{0x00, kSprite}, {0x01, rgbaq(0x10, 0x20, 0x30, 0)}, {0x05, xyz(0, 0, 0x302010)},
                {0x05, xyz(640, 448, 0x302010)}});
        flush_batch(g);
    };
    // A colour target at the depth buffer's base as big as the clear: dropped, drawn over from base 0.
    base({{0x4C, frame(kBufferPages, 10, PSMCT32)}});
    // The corners differ in colour, so this cannot be taken for a one-colour clear and has to be
    // drawn, which leaves a colour target at page 140 for the clear to run into.
    Gif g;
    g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0)},
            {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0)}, {0x05, xyz(0, 448)}});
    ASSERT_NE(flush_batch(g), nullptr);
    clear();
    EXPECT_EQ(r->DrawRect().bottom, 896);
    // Tbp counts blocks while FBP counts pages, with 32 blocks to a page, so page 140 is block
    // 4480.
    for (GSTextureCache::Target* t : r->TextureCache().Targets(GSTextureCache::RenderTarget))
        EXPECT_NE(t->Tbp(), kBufferPages * 32) << "the target drawn over is gone";

    // One reaching further than the clear holds what the clear does not: no merge.
    r->PurgeTextureCache(true, true, true);
    base({{0x4C, frame(kBufferPages, 10, PSMCT32)}, {0x40, scissor(0, 639, 0, 511)}});
    Gif tall;
    tall.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0)},
               {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0)}, {0x05, xyz(0, 512)}});
    ASSERT_NE(flush_batch(tall), nullptr);
    clear();
    EXPECT_EQ(r->DrawRect().bottom, 448) << "drawn as it is";
    EXPECT_FALSE((r->DrawRegisters().zbuf >> 32) & 1);
}

// The same clear merges when nothing follows that reads its depth. Here the register state that
// flushes it already asks for a depth comparison, so a real depth buffer is about to be needed and
// the clear has to stay a separate colour and depth write.
TEST_F(RendererHW, AClearWhoseBuffersTheNextDrawDepthTestsIsDrawnAsTwo) {
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, u64{kBufferPages}}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    Gif g;
    g.regs({{0x00, kSprite}, {0x01, rgbaq(0x10, 0x20, 0x30, 0)}, {0x05, xyz(0, 0, 0x302010)},
            {0x05, xyz(640, 448, 0x302010)}});
    // The clear is sent without a flush and stays pending. Flushing it here would draw it before
    // the renderer could see the TEST value of the next draw.
    gs_test::send(*r, g);
    // The next draw's test, written after the clear, flushes it.
    Gif next;
    // Method 2 passes on greater or equal, where the clear used 1, which always passes. Only this
    // changed value tells the renderer that the depth will be read.
    next.regs({{0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 2)}});
    gs_test::send(*r, next);
    r->Flush(GSFlushUnknown);
    EXPECT_EQ(r->DrawRect().bottom, 448);
    EXPECT_FALSE((r->DrawRegisters().zbuf >> 32) & 1);
}

} // namespace

namespace {

using namespace hw_fixture;

// Both tests built on this fixture put a frame at page 0 and a target at page 20 that it runs
// into, which is two page rows or 64 lines further down.
class TargetsAfterTheirBuffer : public RendererHW {
protected:
    void SetUp() override {
        RendererHW::SetUp();
        // Set after the base fixture's set-up, so that this value is the one in force when the
        // test draws.
        GSConfig.UserHacks_TextureInsideRt = 1;
    }
};

TEST_F(TargetsAfterTheirBuffer, ADrawReachingIntoATargetThatStartsAfterItsFrameGrowsItUpwards) {
    // A target two page rows (64 lines) on, at FBP 20, cleared over its 64 lines on the device.
    base({{0x4C, frame(20, 10, PSMCT32)}});
    draw(kSprite, {{0, 0, 0x80332211u}, {640, 64, 0x80332211u}});
    // A sprite of one colour is expected to go out as a device clear. That fills the whole target
    // with a known value, which is looked for again once the target has grown.
    ASSERT_EQ(r->DirectClears(), 1u);
    ASSERT_EQ(frame_target(*r)->Tbp(), 20u * 32);
    // What local memory holds above it.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 640; ++x) r->Memory().WritePixelOf(PSMCT32, x, y, 0x80665544u, 0, 10);
    // The frame at 0, drawn over lines 0..128: its lines 64..128 are the target's.
    base({{0x4C, frame(0, 10, PSMCT32)}});
    // The triangle is only 64 pixels wide although it is 128 lines high. Column 600, read back
    // below, lies outside it, so what is found there comes from growing the target and not from
    // this draw.
    Gif g;
    g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0)},
            {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(64, 0)}, {0x05, xyz(0, 128)}});
    const HwRecordingDevice::Draw* d = flush_batch(g);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(r->TextureCache().Targets(GSTextureCache::RenderTarget).size(), 1u) << "no second target";
    GSTextureCache::Target* t = frame_target(*r);
    EXPECT_EQ(t->Tbp(), 0u) << "it starts where the frame does";
    EXPECT_EQ(d->config.rt, t->m_texture);
    // The search starts at the largest 16-bit value and takes the smallest Y among the vertices
    // the indices really use. Vertices still placed relative to the old base would be shifted by
    // 64 lines and give something other than 0.
    u32 y = 0xFFFF;
    for (const u16 i : d->indices) y = std::min<u32>(y, d->vertices[i].Y);
    EXPECT_EQ(y, 0u) << "drawn where the frame's lines are";
    auto* tex = dynamic_cast<GSTextureCPU*>(t->m_texture);
    ASSERT_NE(tex, nullptr);
    ASSERT_GE(tex->GetHeight(), 128);
    // Row 100 of the grown target is row 36 of the old one, because 64 lines were put above it.
    // Row 10 lies within those new lines and must hold what was written to local memory.
    EXPECT_EQ(tex->Row32(100)[600], 0x80332211u) << "what it held is 64 lines down";
    EXPECT_EQ(tex->Row32(10)[600], 0x80665544u) << "the lines above it come from local memory";
    EXPECT_GE(t->m_valid.bottom, 128);
}

} // namespace

namespace {

using namespace hw_fixture;

TEST_F(RendererHW, SpritesReadingOnFromWhereTheOneBeforeEndedAreAStrip) {
    // Sprites as x0, y0, x1, y1 (pixels) and u0, v0, u1, v1 (texels).
    using Sprite = std::array<u32, 8>;
    // Each case varies where the second sprite's texels begin. Rows ending at U 64 may go on at 64
    // or 65, but a start at 80 leaves 16 texels out and breaks the strip, and so does a second row
    // that stays at V 0. Columns follow the same rule along V, where 64 continues and 96 does not.
    // A lone sprite, or a pair in neither arrangement, still counts as a strip.
    struct Case {
        const char* name;
        std::vector<Sprite> sprites;
        bool strip;
    } cases[] = {
        {"one sprite", {{0, 0, 64, 8, 0, 0, 64, 8}}, true},
        {"rows reading on along U", {{0, 0, 64, 8, 0, 0, 64, 8}, {0, 8, 64, 16, 64, 16, 128, 24}}, true},
        {"rows a texel apart along U", {{0, 0, 64, 8, 0, 0, 64, 8}, {0, 8, 64, 16, 65, 16, 129, 24}}, true},
        {"rows skipping along U", {{0, 0, 64, 8, 0, 0, 64, 8}, {0, 8, 64, 16, 80, 16, 144, 24}}, false},
        {"rows at the same V", {{0, 0, 64, 8, 0, 0, 64, 8}, {0, 8, 64, 16, 64, 0, 128, 8}}, false},
        {"columns reading on along V", {{0, 0, 8, 64, 0, 0, 8, 64}, {8, 0, 16, 64, 16, 64, 24, 128}}, true},
        {"columns skipping along V", {{0, 0, 8, 64, 0, 0, 8, 64}, {8, 0, 16, 64, 16, 96, 24, 160}}, false},
        {"neither rows nor columns", {{0, 0, 8, 8, 0, 0, 8, 8}, {32, 32, 64, 64, 90, 90, 99, 99}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> strip;
        // The question is asked from inside the render callback, while the batch is the one being
        // drawn. The optional stays empty if the callback never runs, so a batch that was not
        // rendered is told apart from one judged not to be a strip.
        dev->on_render = [&] { strip = r->IsSpriteStrip(); };
        Gif g;
        g.regs({{0x00, kSprite | kUV}});
        u32 colour = 0x10;
        for (const Sprite& s : c.sprites) {
            // Colours apart, so that no clear stands in for the draw.
            g.regs({{0x01, rgbaq(colour, 0x20, 0x30, 0x80)}, {0x03, uv(s[4] * 16, s[5] * 16)}, {0x05, xyz(s[0], s[1])},
                    {0x03, uv(s[6] * 16, s[7] * 16)}, {0x05, xyz(s[2], s[3])}});
            colour += 0x20;
        }
        ASSERT_NE(flush_batch(g), nullptr);
        ASSERT_TRUE(strip.has_value());
        EXPECT_EQ(*strip, c.strip);
    }
}

} // namespace

namespace {

using namespace hw_fixture;

// The set-up scales by 2 with the native scaling option on. The tests make a picture with one
// helper and read it with the other, and the state at the time the picture is made decides its
// scale, so they set the option before calling.
class NativeScaling : public RendererHW {
protected:
    void SetUp() override {
        RendererHW::SetUp();
        GSConfig.upscale_multiplier = 2.0f;
        GSConfig.UserHacks_native_scaling = 1;
        display();
    }
    // A picture of w x h drawn at FBP 0 (TBW as the frame's), made a target.
    void picture(u32 w, u32 h, u32 fbw) {
        base({{0x4C, frame(0, fbw, PSMCT32)}});
        // Two triangles share the diagonal from (w, 0) to (0, h) and cover the full rectangle. The
        // differing corner colours keep this from being a clear.
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(w, 0)}, {0x05, xyz(0, h)},
                {0x05, xyz(w, 0)}, {0x05, xyz(w, h)}, {0x05, xyz(0, h)}});
        // A fatal assertion in a helper ends only the helper. The calling test goes on after a
        // failure here.
        ASSERT_NE(flush_batch(g), nullptr);
    }
    // The picture read by one sprite into a 640-wide frame at 0x100, over (0, 0)-(x1, y1).
    int stretch(u32 tw, u32 th, u32 tbw, u32 u1, u32 v1, u32 x1, u32 y1, u64 tex1, u64 alpha) {
        base({{0x4C, frame(0x100, 10, PSMCT32)}, {0x06, tex0_reg(0, tbw, PSMCT32, tw, th)}, {0x14, tex1},
              {0x42, alpha}});
        // The expected decisions are 0, 1 and 2, so 99 can only mean that the callback was never
        // reached, and it fails the comparison whichever case is running.
        int decision = 99;
        dev->on_render = [&] { decision = r->NativeScalingDecision(); };
        // An alpha of 0 stands for no blending and leaves the blend bit out of PRIM. The blend
        // used by the cases is not 0, so the two cannot be confused.
        const u64 prim = kSprite | kTextured | kUV | (alpha ? kBlend : 0);
        Gif g;
        g.regs({{0x00, prim}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(0, 0)}, {0x05, xyz(0, 0)},
                {0x03, uv(u1 * 16, v1 * 16)}, {0x05, xyz(x1, y1)}});
        flush_batch(g);
        // The callback holds a reference to the local decision, so it has to be removed before
        // this function returns. A later draw would otherwise write through a dead reference.
        dev->on_render = nullptr;
        return decision;
    }
};

TEST_F(NativeScaling, StretchedPicturesAreToldFromTheirSizesFilterAndBlend) {
    // Bit 5 of TEX1 selects linear filtering for magnification. The blend is source minus
    // destination, times source alpha, plus destination.
    const u64 bilinear = 1 << 5, blend = alpha_reg(0, 1, 0, 1);
    // Decision 1 needs the option, linear filtering and a real change of size: 640x448 read into
    // 320x224 gives 1, the same picture at 640x448 gives 0. Decision 2 comes from a 64x64 picture
    // enlarged to 640x448 with blending, while the plain copy of it gives 0. Texture sizes are
    // powers of two, so 10 and 9 mean 1024x512.
    struct Case {
        const char* name;
        u8 option;
        u32 pw, ph, pbw;
        u32 tw, th, u1, v1, x1, y1;
        u64 tex1, alpha;
        int decision;
    } cases[] = {
        {"a half-size copy of a picture", 1, 640, 448, 10, 10, 9, 640, 448, 320, 224, bilinear, 0, 1},
        {"the same without the option", 0, 640, 448, 10, 10, 9, 640, 448, 320, 224, bilinear, 0, 0},
        {"the same sampled nearest", 1, 640, 448, 10, 10, 9, 640, 448, 320, 224, 0, 0, 0},
        {"a copy at its own size", 1, 640, 448, 10, 10, 9, 640, 448, 640, 448, bilinear, 0, 0},
        {"a small picture blended over the screen", 1, 64, 64, 1, 6, 6, 64, 64, 640, 448, bilinear, blend, 2},
        {"a small picture copied over the screen", 1, 64, 64, 1, 6, 6, 64, 64, 640, 448, bilinear, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse page 0 with different sizes and widths, so targets from the case before
        // are dropped first. Otherwise the picture could land in a target of the wrong shape.
        r->PurgeTextureCache(true, true, true);
        // An upscaled picture, made without the option.
        GSConfig.UserHacks_native_scaling = 0;
        picture(c.pw, c.ph, c.pbw);
        GSConfig.UserHacks_native_scaling = c.option;
        EXPECT_EQ(stretch(c.tw, c.th, c.pbw, c.u1, c.v1, c.x1, c.y1, c.tex1, c.alpha), c.decision);
        // Read at its own size: the upscaled picture's half-texel shift is not for it.
        EXPECT_EQ(r->ScaledSource(), c.decision == 1);
    }
}

// With an upscale multiplier of 2, the option alone decides the scale of this new target: 1 when
// it is on and 2 when it is off. The draw has no texture and so no stretch to be judged by.
TEST_F(NativeScaling, ADrawStretchingNothingMakesItsTargetAtTheScaleOfWhatItIsMadeFrom) {
    for (const u8 option : {0, 1}) {
        SCOPED_TRACE(option);
        r->PurgeTextureCache(true, true, true);
        GSConfig.UserHacks_native_scaling = option;
        picture(64, 64, 10);
        GSTextureCache::Target* t = frame_target(*r);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_scale, option ? 1.0f : 2.0f) << "an untextured draw's new target";
    }
}

} // namespace

namespace {

using namespace hw_fixture;

TEST_F(TargetsAfterTheirBuffer, ATargetThatCannotGrowUpwardsTakesNoDraw) {
    base({{0x4C, frame(20, 10, PSMCT32)}, {0x40, scissor(0, 639, 0, 511)}});
    draw(kSprite, {{0, 0, 0x80332211u}, {640, 128, 0x80332211u}});
    GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    // The texture pointer and the valid area are kept from before the attempt, so that a target
    // changed halfway through a failed growth would be noticed.
    GSTexture* const held = t->m_texture;
    const GSVector4i valid = t->m_valid;
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x40, scissor(0, 639, 0, 511)}});
    // Creations fail from the very next one on. This is set after the target exists, so the set-up
    // above still gets its texture.
    dev->fail_from = dev->creations + 1;
    const size_t before = dev->draws.size();
    Gif g;
    g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0)},
            {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(64, 0)}, {0x05, xyz(0, 128)}});
    EXPECT_EQ(flush_batch(g), nullptr) << "not drawn at the target's own lines";
    EXPECT_EQ(dev->draws.size(), before);
    ASSERT_EQ(frame_target(*r), t);
    EXPECT_EQ(t->Tbp(), 20u * 32) << "the target as it was";
    EXPECT_EQ(t->m_texture, held);
    EXPECT_EQ(t->m_valid, valid);
}

TEST_F(TargetsAfterTheirBuffer, DrawsWhoseDepthLiesElsewhereInItsTargetShareOneDepthSurface) {
    // A depth target over 640x448 at page 0x100, then draws whose depth buffer starts two page rows into it
    // under a frame with a target of its own.
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 0x100ull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    Gif cover;
    cover.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0, 0x777)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0, 0x777)}, {0x05, xyz(0, 448, 0x777)},
                {0x05, xyz(640, 0, 0x777)}, {0x05, xyz(640, 448, 0x777)}, {0x05, xyz(0, 448, 0x777)}});
    ASSERT_NE(flush_batch(cover), nullptr);
    base({{0x4C, frame(0x1A0, 10, PSMCT32)}, {0x4E, 0x100ull + 20}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 2)}});
    const auto tested = [&](u32 z) {
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0, z)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(64, 0, z)}, {0x05, xyz(0, 64, z)}});
        const HwRecordingDevice::Draw* d = flush_batch(g);
        return d ? d->config.ds : nullptr;
    };
    GSTexture* const first = tested(0x2000);
    ASSERT_NE(first, nullptr);
    // The count is taken after the first tested draw, which is allowed to make the surface. The
    // second draw uses another depth value but the same buffers, and has to manage without a
    // single creation.
    const u32 made = dev->creations;
    GSTexture* const second = tested(0x3000);
    EXPECT_EQ(second, first) << "the same surface";
    EXPECT_EQ(dev->creations, made) << "nothing made for the second draw";
    EXPECT_EQ(r->TextureCache().GetTemporaryDepth(), first) << "kept by the cache";
    // The shared surface must be separate from every depth target's own texture, or drawing with
    // it would alter a target at the wrong lines.
    for (GSTextureCache::Target* t : r->TextureCache().Targets(GSTextureCache::DepthStencil))
        EXPECT_NE(t->m_texture, first);
    // Dropped with the targets.
    r->PurgeTextureCache(true, true, true);
    EXPECT_EQ(r->TextureCache().GetTemporaryDepth(), nullptr);
}

} // namespace

namespace {

using namespace hw_fixture;

// Going down one column, each line adds 131, so a row copied from the wrong line shows at once.
// The sum stays below bit 24 for the 640x700 pixels written, which leaves the alpha byte at 0x80.
u32 pattern(int x, int y) { return 0x80000000u | static_cast<u32>(x * 7 + y * 131); }

TEST_F(RendererHW, ATallSpriteCopyingLinesOfItsOwnFrameIsACopyInsideItsTarget) {
    struct Case {
        const char* name;
        u32 bottom, tfx, rgba;
        u64 extra_prim;
        u8 inside_rt;
        bool copied;
    } cases[] = {
        {"lines 128..608 to 620..1100", 1100, 1, kWhite, 0, 0, true},
        {"the same modulated by grey", 1100, 0, kWhite, 0, 0, true},
        {"modulated by another colour", 1100, 0, 0x80404040u, 0, 0, false},
        {"blended", 1100, 1, kWhite, kBlend, 0, false},
        {"ending above line 1024", 1000, 1, kWhite, 0, 0, false},
        {"with textures inside targets looked for", 1100, 1, kWhite, 0, 1, false},
    };
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 640; ++x) r->Memory().WritePixelOf(PSMCT32, x, y, pattern(x, y), 0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->PurgeTextureCache(true, true, true);
        GSConfig.UserHacks_TextureInsideRt = c.inside_rt;
        // The frame a target over lines 0..700, loaded from local memory.
        base({{0x40, scissor(0, 639, 0, 2047)}});
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0)}, {0x05, xyz(0, 700)}});
        ASSERT_NE(flush_batch(g), nullptr);
        GSTextureCache::Target* t = frame_target(*r);
        ASSERT_NE(t, nullptr);
        // The texture four page rows (128 lines) into the frame.
        base({{0x40, scissor(0, 639, 0, 2047)}, {0x06, tex0_reg(4 * 10 * 32, 10, PSMCT32, 10, 9, 1, c.tfx)},
              {0x42, alpha_reg(0, 1, 0, 1)}});
        const size_t before = dev->draws.size();
        const u32 lines = c.bottom - 620;
        Gif s;
        s.regs({{0x00, kSprite | kTextured | kUV | c.extra_prim},
                {0x01, rgbaq(c.rgba & 0xFF, (c.rgba >> 8) & 0xFF, (c.rgba >> 16) & 0xFF, c.rgba >> 24)},
                {0x03, uv(0, 0)}, {0x05, xyz(0, 620)}, {0x03, uv(640 * 16, lines * 16)}, {0x05, xyz(640, c.bottom)}});
        flush_batch(s);
        // A copy leaves the count of recorded draws as it was, and every refused case has to raise
        // it. The pixel checks below apply to copies only.
        EXPECT_EQ(dev->draws.size() == before, c.copied) << "no record for a copy";
        if (!c.copied) continue;
        ASSERT_EQ(frame_target(*r), t);
        auto* tex = dynamic_cast<GSTextureCPU*>(t->m_texture);
        ASSERT_NE(tex, nullptr);
        ASSERT_GE(tex->GetHeight(), 1100);
        for (const int y : {620, 700, 1099})
            EXPECT_EQ(tex->Row32(y)[300], pattern(300, y - 620 + 128)) << "line " << y;
        EXPECT_EQ(tex->Row32(619)[300], pattern(300, 619)) << "above the copy";
        EXPECT_GE(t->m_valid.bottom, 1100);
    }
}

} // namespace
