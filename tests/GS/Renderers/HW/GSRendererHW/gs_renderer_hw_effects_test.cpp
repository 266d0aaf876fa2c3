// What the renderer asks of a draw (does it change the frame, does its depth test need the buffer, what
// its blend reads of the source, does it write a buffer a texture reads), asked while the draw is under
// way, and clears done in local memory instead of on the device.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace hw_fixture;

struct Answers {
    bool changes_frame, source_colour, source_alpha;
};

TEST_F(RendererHW, TheDrawsEffectsAreToldFromItsFrameMaskBlendAndAlpha) {
    struct Case {
        const char* name;
        u64 alpha;
        u64 prim;
        u32 fbmsk;
        u32 colour;
        u64 test;
        Answers want;
    } cases[] = {
        {"(Cs - Cd) As + Cd with alpha", alpha_reg(0, 1, 0, 1), kSprite | kBlend, 0, 0x40808080u, 0, {true, true, true}},
        {"(Cs - Cd) As + Cd with alpha 0 changes nothing", alpha_reg(0, 1, 0, 1), kSprite | kBlend, 0xFF000000u, 0x00808080u, 0,
         {false, false, false}},
        {"(Cd - 0) FIX + Cd reads no source", alpha_reg(1, 2, 2, 1, 0x40), kSprite | kBlend, 0x80000000u, 0x40808080u, 0,
         {true, false, false}},
        {"(Cd - 0) 0 + Cd changes nothing", alpha_reg(1, 2, 2, 1, 0), kSprite | kBlend, 0xFF000000u, 0x40808080u, 0,
         {false, false, false}},
        {"the same with alpha written changes the alpha", alpha_reg(2, 2, 0, 1), kSprite | kBlend, 0, 0x40808080u, 0,
         {true, false, false}},
        {"(Cs - Cs) As + Cs is the source", alpha_reg(0, 0, 0, 0), kSprite | kBlend, 0, 0x40808080u, 0, {true, true, false}},
        {"(0 - 0) As + Cd changes nothing", alpha_reg(2, 2, 0, 1), kSprite | kBlend, 0xFF000000u, 0x40808080u, 0,
         {false, false, false}},
        {"(Cs - 0) FIX + 0", alpha_reg(0, 2, 2, 2, 0x80), kSprite | kBlend, 0, 0x40808080u, 0, {true, true, false}},
        {"(Cd - Cs) Ad + Cd", alpha_reg(1, 0, 1, 1), kSprite | kBlend, 0, 0x40808080u, 0, {true, true, false}},
        {"alpha only written: the blend writes no colour", alpha_reg(0, 1, 0, 1), kSprite | kBlend, 0x00FFFFFFu,
         0x40808080u, 0, {true, false, false}},
        {"no blending", alpha_reg(0, 1, 0, 1), kSprite, 0, 0x40808080u, 0, {true, false, false}},
        {"every bit masked", 0, kSprite, 0xFFFFFFFFu, 0x40808080u, 0, {false, false, false}},
        {"an alpha test that never passes and keeps only depth", 0, kSprite, 0, 0x40808080u, test_reg(1, 0, 0, 2),
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base({{0x4C, frame(0, 10, PSMCT32, c.fbmsk)}, {0x42, c.alpha}, {0x47, c.test}});
        std::optional<Answers> seen;
        dev->on_render = [&] {
            seen = Answers{r->DrawChangesFrame(), r->BlendUsesSourceColour(), r->BlendReadsSourceAlpha()};
        };
        // Colours differ between the vertices' draws so that no device clear stands in for the draw.
        const HwRecordingDevice::Draw* d =
            draw(c.prim | kGouraud, {{0, 0, c.colour}, {64, 64, c.colour ^ 0x00010101u}, {0, 64, c.colour}});
        dev->on_render = nullptr;
        if (!c.want.changes_frame) {
            EXPECT_EQ(d, nullptr) << "a draw that changes nothing is dropped";
            continue;
        }
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(seen);
        EXPECT_TRUE(seen->changes_frame);
        EXPECT_EQ(seen->source_colour, c.want.source_colour);
        EXPECT_EQ(seen->source_alpha, c.want.source_alpha);
    }
}

TEST_F(RendererHW, AGreaterOrEqualTestAtTheFormatsTopIsNoTest) {
    struct Case {
        u32 zpsm, z, ztst, want_ztst;
    } cases[] = {
        {2, 0xFFFF, 2, 1},         {2, 0xFFFE, 2, 2},         {1, 0xFFFFFF, 2, 1},       {1, 0xFFFFFE, 2, 2},
        {0, 0xFFFFFFFFu, 2, 1},    {0, 0xFFFFFFFEu, 2, 2},    {2, 0xFFFF, 3, 3},         {10, 0xFFFF, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ZBUF PSM " << c.zpsm << " Z " << std::hex << c.z << " ZTST " << c.ztst);
        base({{0x4E, 0x100ull | u64{c.zpsm} << 24}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, c.ztst)}});
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0, c.z)},
                {0x01, rgbaq(0x40, 0x40, 0x40, 0x80)}, {0x05, xyz(64, 0, c.z)}, {0x05, xyz(0, 64, c.z)}});
        const HwRecordingDevice::Draw* t = flush_batch(g);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->config.ds, nullptr);
        EXPECT_EQ(t->config.depth.ztst, c.want_ztst);
    }
}

TEST_F(RendererHW, ABufferAtABaseIsWrittenWhenTheDrawChangesWhatATextureThereReads) {
    struct Probe {
        u32 base;
        bool ignore_depth, want;
    };
    struct Case {
        const char* name;
        u64 frame, zbuf, tex0, test;
        std::vector<Probe> probes;
        bool want_channels;
    } cases[] = {
        {"colour written, depth masked", frame(0, 10, PSMCT32), 0x100ull | 1ull << 32, tex0_reg(0, 10, PSMCT32, 10, 9), 0,
         {{0, false, true}, {0x100 * 32, false, false}, {0x40, false, false}}, true},
        {"depth written", frame(0, 10, PSMCT32), 0x100ull, tex0_reg(0, 10, PSMCT32, 10, 9), test_reg(0, 0, 0, 0, 0, 0, 1, 1),
         {{0, false, true}, {0x100 * 32, false, true}, {0x100 * 32, true, false}}, true},
        {"a 24-bit frame under an alpha-only texture", frame(0, 10, PSMCT24), 0x100ull | 1ull << 32,
         tex0_reg(0, 10, PSMT8H, 10, 9), 0, {{0, false, false}}, false},
        {"only alpha written over a 24-bit texture", frame(0, 10, PSMCT32, 0x00FFFFFFu), 0x100ull | 1ull << 32,
         tex0_reg(0, 10, PSMCT24, 10, 9), 0, {{0, false, true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base({{0x4C, c.frame}, {0x4E, c.zbuf}, {0x06, c.tex0}, {0x47, c.test}});
        std::vector<bool> seen;
        bool channels = false;
        dev->on_render = [&] {
            for (const Probe& p : c.probes) seen.push_back(r->DrawWritesBufferAt(p.base, p.ignore_depth));
            channels = r->DrawWritesTextureChannels();
        };
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0, 0x1234)},
                {0x01, rgbaq(0x40, 0x20, 0x10, 0x80)}, {0x05, xyz(64, 0, 0x1234)}, {0x05, xyz(0, 64, 0x1234)}});
        ASSERT_NE(flush_batch(g), nullptr);
        dev->on_render = nullptr;
        ASSERT_EQ(seen.size(), c.probes.size());
        for (size_t i = 0; i < c.probes.size(); ++i)
            EXPECT_EQ(seen[i], c.probes[i].want) << "base " << c.probes[i].base << " ignore depth " << c.probes[i].ignore_depth;
        EXPECT_EQ(channels, c.want_channels);
    }
}

TEST_F(RendererHW, ATextureWhoseColourAndAlphaTheDrawDoesNotUseIsNotLookedUp) {
    // (Cd - 0) FIX + Cd with alpha masked: nothing written comes from the texture.
    base({{0x4C, frame(0, 10, PSMCT32, 0xFF000000u)}, {0x42, alpha_reg(1, 2, 2, 1, 0x40)},
          {0x06, tex0_reg(0x2000, 4, PSMCT32, 8, 8)}});
    const HwRecordingDevice::Draw* d = draw(kSprite | kBlend | kTextured | kUV, {{0, 0, kWhite}, {64, 64, kWhite}},
                                            uv(64 * 16, 64 * 16));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.tex, nullptr);
    EXPECT_EQ(d->config.ps.tfx, 4u);
    EXPECT_TRUE(r->TextureCache().Sources().empty()) << "no source was made";
    // The same with alpha written: the texture's alpha is drawn, so it is looked up.
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x42, alpha_reg(1, 2, 2, 1, 0x40)}, {0x06, tex0_reg(0x2000, 4, PSMCT32, 8, 8)}});
    d = draw(kSprite | kBlend | kTextured | kUV, {{0, 0, kWhite}, {64, 64, kWhite}}, uv(64 * 16, 64 * 16));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->config.tex, nullptr);
}

// The pixel the fill leaves, from the format's rules.
u32 filled(u32 psm, u32 old, u32 value, u32 fbmsk) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    if (e.bitsPerPixel == 16) {
        const auto c5551 = [](u32 c) {
            return ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00) | ((c >> 16) & 0x8000);
        };
        const u32 v = e.isDepth ? value & 0xFFFF : c5551(value), m = e.isDepth ? 0 : c5551(fbmsk);
        return (old & m) | (v & ~m & 0xFFFF);
    }
    u32 m = e.isDepth ? 0 : fbmsk;
    if (e.texelBits == 24) m |= 0xFF000000u;
    return ((old & m) | (value & ~m)) & (e.texelBits == 24 ? 0xFFFFFFu : 0xFFFFFFFFu);
}

TEST_F(RendererHW, ALocalMemoryFillWritesItsRectangleAndNothingElse) {
    struct Case {
        u32 psm, bp, fbmsk;
        GSVector4i rect;
    } cases[] = {
        {PSMCT32, 0x20, 0, {0, 0, 128, 64}},           // whole pages
        {PSMCT32, 0x08, 0x00FF00FFu, {0, 16, 128, 80}}, // a page row between partial rows, off a page base
        {PSMCT24, 0x40, 0, {0, 0, 64, 32}},
        {PSMCT16, 0x40, 0x80000000u, {0, 0, 128, 128}},
        {PSMCT16S, 0x40, 0x0000F800u, {5, 3, 37, 70}},
        {PSMZ32, 0x20, 0xFFFFFFFFu, {0, 0, 128, 64}}, // depth takes no frame mask
        {PSMZ24, 0x20, 0, {3, 1, 70, 40}},
        {PSMZ16, 0x20, 0, {0, 0, 64, 64}},
        {PSMCT32, 0x3FE0, 0, {0, 0, 64, 64}}, // the last page: the next one wraps to block 0
    };
    const u32 value = 0x8A5C3E71u, bw = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PSM " << c.psm << " bp " << c.bp);
        GSLocalMemory& m = r->Memory();
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) m.vm32()[i] = i * 2654435761u;
        std::vector<u32> before(m.vm32(), m.vm32() + GSLocalMemory::kSize / 4);
        std::vector<u32> old;
        const GSVector4i area{0, 0, 128, 128};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) old.push_back(m.ReadPixelOf(c.psm, x, y, c.bp, bw));
        r->FillLocalMemoryRect(c.bp, bw, c.psm, c.fbmsk, c.rect, value);
        size_t i = 0, wrong = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x, ++i) {
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                const u32 want = inside ? filled(c.psm, old[i], value, c.fbmsk) : old[i];
                if (m.ReadPixelOf(c.psm, x, y, c.bp, bw) != want && wrong++ < 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << m.ReadPixelOf(c.psm, x, y, c.bp, bw)
                                  << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
        // Outside the buffer's first 128x128 (two pages across, four down at most) nothing moved.
        const u32 pages = 8;
        size_t moved = 0;
        for (u32 w = 0; w < GSLocalMemory::kSize / 4; ++w) {
            const u32 block = w / 64;
            const u32 rel = (block - c.bp) & 0x3FFF;
            if (rel < pages * 32) continue;
            moved += m.vm32()[w] != before[w];
        }
        EXPECT_EQ(moved, 0u);
    }
}

TEST_F(RendererHW, AZeroClearOfPageRowsNoTargetHoldsIsDoneInLocalMemory) {
    // Local memory holds a picture under the frame; no target exists.
    GSLocalMemory& m = r->Memory();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) m.WritePixelOf(PSMCT32, x, y, 0x11223344u, 0, 10);
    r->TransferRecords().clear();
    EXPECT_EQ(full(0), nullptr) << "nothing reaches the device";
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 0, 0, 0, 10), 0u);
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 639, 447, 0, 10), 0u);
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 0, 448, 0, 10), 0x11223344u) << "below the clear";
    EXPECT_TRUE(r->TextureCache().Targets(GSTextureCache::RenderTarget).empty());
    ASSERT_FALSE(r->TransferRecords().empty());
    EXPECT_EQ(r->TransferRecords().back().kind, 3u) << "a clear record";
    EXPECT_EQ(r->TransferRecords().back().rect, (GSVector4i{0, 0, 640, 448}));
    // A draw over it then starts from the cleared memory.
    const HwRecordingDevice::Draw* d = draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80404040u}, {0, 64, kWhite}});
    ASSERT_NE(d, nullptr);

    // With the target there, the clear is the device's.
    const size_t before = dev->draws.size();
    const u64 clears = r->DirectClears();
    full(0);
    EXPECT_EQ(r->DirectClears() + dev->draws.size(), clears + before + 1);
    // A clear narrower than the frame is drawn.
    base({{0x4C, frame(0x100, 10, PSMCT32)}});
    EXPECT_NE(draw(kSprite, {{0, 0, 0}, {512, 448, 0}}), nullptr);
}

} // namespace
