// Render fixes that redo a game's channel tricks as the renderer's own rectangle draws over its targets:
// what each one hands the device for a draw that matches its registers, the skip count it leaves, and a
// draw that misses by one field and is drawn as it came.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

namespace {

using namespace hw_fixture;

class HookShuffles : public RendererHW {
protected:
    void install(s16 skip) {
        GSConfig.GetSkipCountFunctionId = skip;
        r->ApplyRenderFixes();
    }
    // A colour target of the frame (base in pages), drawn by a shaded triangle.
    void make_target(u32 fbp, u32 fbw, u32 psm) {
        base({{0x4C, frame(fbp, fbw, psm)}});
        ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80102030u}, {0, 64, kWhite}}), nullptr);
    }
    // The draws handed to the device by what f does.
    std::vector<HwRecordingDevice::Draw> draws_of(const std::function<void()>& f) {
        const size_t before = dev->draws.size();
        f();
        return {dev->draws.begin() + static_cast<long>(before), dev->draws.end()};
    }
    // Sprites of the batch, each (x0, y0, x1, y1) with texels equal to positions, then registers written
    // after them (the next draw's), flushed.
    const HwRecordingDevice::Draw* sprites(std::initializer_list<std::array<u32, 4>> rects,
                                           std::initializer_list<std::pair<uint8_t, uint64_t>> after = {}) {
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        for (const auto& q : rects)
            g.regs({{0x03, uv(q[0] * 16, q[1] * 16)}, {0x05, xyz(q[0], q[1])}, {0x03, uv(q[2] * 16, q[3] * 16)},
                    {0x05, xyz(q[2], q[3])}});
        if (after.size()) g.regs(after);
        return flush_batch(g);
    }
};

TEST_F(HookShuffles, AlphaIsRebuiltFromTheFramesSixteenBitView) {
    make_target(0x40, 10, PSMCT32);
    install(6);
    for (const u32 afail : {0u, 1u}) {
        SCOPED_TRACE(afail);
        base({{0x4C, frame(0x40, 10, PSMCT32, 0xFFFFFFu)}, {0x06, tex0_reg(0x800, 10, PSMCT16, 10, 9)},
              {0x47, test_reg(1, 0, 0, afail)}});
        const auto d = draws_of([&] { sprites({{0, 0, 64, 64}}); });
        if (afail == 0) {
            EXPECT_EQ(r->SkipCount(), 0);
            continue;
        }
        ASSERT_EQ(d.size(), 2u) << "two draws of the fix in place of the game's";
        EXPECT_EQ(d[0].config.colormask, 0x8u);
        EXPECT_EQ(d[0].config.tex, nullptr);
        EXPECT_EQ(d[1].config.colormask, 0x8u);
        EXPECT_EQ(d[1].config.ps.shuffle, 1u);
        EXPECT_EQ(d[1].config.ps.process_ba, 2u);
        EXPECT_EQ(d[1].config.ps.process_rg, 1u);
        EXPECT_EQ(d[1].config.ps.rta_correction, 1u);
        EXPECT_NE(d[1].config.tex, nullptr) << "the target read from a copy of itself";
        EXPECT_NE(d[1].config.tex, d[1].config.rt);
        EXPECT_EQ(r->SkipCount(), 68);
        EXPECT_EQ(frame_target(*r)->m_alpha_max, 255);
    }
    // Sixteen-bit reads go on being skipped; any other ends the run and is drawn.
    EXPECT_EQ(sprites({{0, 0, 64, 64}}), nullptr);
    EXPECT_EQ(r->SkipCount(), 67);
    base({{0x06, tex0_reg(0x2000, 10, PSMCT32, 10, 9)}});
    EXPECT_NE(sprites({{0, 0, 64, 64}}), nullptr);
    EXPECT_EQ(r->SkipCount(), 0);
}

TEST_F(HookShuffles, APageCopyOneBlockRowBelowItsTextureSwapsRedAndBlue) {
    make_target(0x3F, 1, PSMCT32);
    make_target(0x40, 1, PSMCT32);
    install(0);
    for (const u32 bottom : {35u, 34u}) {
        SCOPED_TRACE(bottom);
        base({{0x4C, frame(0x40, 1, PSMCT32)}, {0x06, tex0_reg(0x3F * 32, 1, PSMCT32, 6, 6)}});
        const auto d = draws_of([&] { sprites({{0, 2, 64, bottom}}); });
        if (bottom == 35) {
            ASSERT_EQ(d.size(), 1u) << "drawn as it came";
            EXPECT_EQ(d[0].config.colormask, 0xFu);
            continue;
        }
        ASSERT_EQ(d.size(), 2u) << "the fix's swap, then the draw moved up to the page";
        EXPECT_EQ(d[0].config.colormask, 0x5u);
        EXPECT_EQ(d[0].config.ps.shuffle, 1u);
        EXPECT_EQ(d[0].config.ps.process_ba, 3u);
        EXPECT_EQ(d[0].config.ps.process_rg, 3u);
        EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 64, 32));
    }
    // The swap owed is made when a run of two skipped draws ends: an 8-bit read followed by its next page.
    base({{0x4C, frame(0x40, 1, PSMCT32)}, {0x06, tex0_reg(0x3000, 1, PSMT8, 6, 6)}});
    EXPECT_NE(sprites({{0, 0, 16, 16}}, {{0x06, tex0_reg(0x3020, 1, PSMT8, 6, 6)}}), nullptr) << "drawn, the run set";
    EXPECT_EQ(r->SkipCount(), 2);
    EXPECT_NE(sprites({{0, 0, 16, 16}}), nullptr) << "the first of the run is drawn while the swap is owed";
    EXPECT_EQ(r->SkipCount(), 1);
    base({{0x4C, frame(0x40, 1, PSMCT32)}, {0x06, tex0_reg(0x3F * 32, 1, PSMCT32, 6, 6)}});
    const auto d = draws_of([&] { sprites({{0, 0, 16, 16}}); });
    ASSERT_EQ(d.size(), 1u) << "the swap, and the draw skipped";
    EXPECT_EQ(d[0].config.colormask, 0x5u);
    EXPECT_EQ(r->SkipCount(), 0);
}

TEST_F(HookShuffles, DepthReadIntoAlphaThroughAPaletteSkipsTheRestOfTheTarget) {
    // A 16-bit depth buffer at page 0x80 and the frame at page 0x40 that the next draw reads as 8H.
    base({{0x4C, frame(0x100, 10, PSMCT32)}, {0x4E, 0x80ull | u64{PSMZ16S & 0xF} << 24},
          {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, kWhite}, {0, 64, kWhite}}), nullptr);
    make_target(0x40, 10, PSMCT16S);
    install(18);
    for (const u32 next_psm : {u32{PSMT8}, u32{PSMT8H}}) {
        SCOPED_TRACE(next_psm);
        base({{0x4C, frame(0x40, 10, PSMCT16S)}, {0x06, tex0_reg(0x80 * 32, 10, PSMZ16S, 10, 9)}});
        const auto d = draws_of([&] { sprites({{0, 0, 64, 64}}, {{0x06, tex0_reg(0x40 * 32, 10, next_psm, 10, 9)}}); });
        if (next_psm == PSMT8) {
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0].config.pal, nullptr);
            continue;
        }
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0].config.ps.channel, 6u);
        EXPECT_EQ(d[0].config.ps.depth_fmt, 2u);
        EXPECT_EQ(d[0].config.cb_ps.ChannelShuffle[1], 255);
        EXPECT_EQ(d[0].config.colormask, 0x8u);
        EXPECT_NE(d[1].config.pal, nullptr);
        EXPECT_EQ(d[1].config.ps.pal_fmt, 3u);
        GSTextureCache::Target* c = nullptr;
        for (GSTextureCache::Target* t : r->TextureCache().Targets(GSTextureCache::RenderTarget))
            if (t->Tbp() == 0x40 * 32) c = t;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_alpha_max, 128);
        EXPECT_EQ(r->SkipCount(), c->m_unscaled_height / 32 * 10 - 1);
    }
}

TEST_F(HookShuffles, AnEightBitChannelGoesThroughTheGamesPalette) {
    make_target(0x40, 1, PSMCT32);
    install(13);
    // An 8-bit read of the target's pixels, four 8x2 sprites.
    const auto eight_bit = [&](u32 fbmsk) {
        base({{0x4C, frame(0x80, 1, PSMCT32, fbmsk)}, {0x06, tex0_reg(0x40 * 32, 1, PSMT8, 6, 6)}});
        return draws_of([&] { sprites({{0, 0, 8, 2}, {8, 0, 16, 2}, {16, 0, 24, 2}, {24, 0, 32, 2}}); });
    };
    const auto d = eight_bit(0);
    ASSERT_EQ(d.size(), 1u) << "the fix's draw alone";
    EXPECT_EQ(d[0].config.ps.channel, 5u);
    EXPECT_EQ(d[0].config.colormask, 0x7u);
    EXPECT_NE(d[0].config.pal, nullptr);
    EXPECT_TRUE(eight_bit(0).empty()) << "done once for the same mask";
    EXPECT_EQ(r->SkipCount(), 0);
    // Anything else ends it and is drawn.
    base({{0x4C, frame(0x80, 1, PSMCT32)}, {0x06, tex0_reg(0x40 * 32, 1, PSMCT32, 6, 6)}});
    EXPECT_NE(sprites({{0, 0, 32, 32}}), nullptr);
    // With alpha alone written the three channels go to three targets after the source, four rows of
    // pages apart (half of the display's 224 rows).
    display();
    const auto split = eight_bit(0xFFFFFFu);
    ASSERT_EQ(split.size(), 3u);
    for (u32 ch = 1; ch <= 3; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(split[ch - 1].config.ps.channel, ch);
        EXPECT_EQ(split[ch - 1].config.colormask, 0x8u);
        bool found = false;
        for (GSTextureCache::Target* t : r->TextureCache().Targets(GSTextureCache::RenderTarget))
            found |= t->Tbp() == ch * 4 * 32 && t->m_texture == split[ch - 1].config.rt;
        EXPECT_TRUE(found);
    }
}

TEST_F(HookShuffles, AHalfSizeBlurIsCopiedOverTheTargetItReadsAndTheRestSkippedUntilItsReadBack) {
    make_target(0x100, 10, PSMCT32);
    GSTextureCache::Target* read = frame_target(*r);
    ASSERT_NE(read, nullptr);
    const int w = std::min(read->m_unscaled_width, 640), h = std::min(read->m_unscaled_height, 448);
    install(19);
    // Not the sequence's start (a frame 3 wide): the paletted-strips fix has it, and it is drawn.
    base({{0x4C, frame(0x40, 3, PSMCT32)}, {0x4E, 0x40ull | 1ull << 32}});
    EXPECT_NE(draw(kSprite, {{0, 0, kWhite}, {32, 32, kWhite}}), nullptr);
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 32, 32));
    // Its start: FBW 2 over a depth buffer at the frame's base, the next draw's texture at the target.
    base({{0x4C, frame(0x40, 2, PSMCT32)}, {0x4E, 0x40ull}});
    Gif g;
    g.regs({{0x00, kSprite}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0)}, {0x05, xyz(32, 32)},
            {0x06, tex0_reg(0x100 * 32, 10, PSMCT32, 10, 9)}});
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        if (copy == 0) ASSERT_NE(flush_batch(g), nullptr);
        else ASSERT_NE(draw(kSprite, {{0, 0, kWhite}, {32, 32, kWhite}}), nullptr);
        EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 16, 6), 10u) << "the width of the target read";
        EXPECT_TRUE((r->DrawRegisters().zbuf >> 32) & 1) << "depth kept";
        EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, w, h));
    }
    base({{0x4C, frame(0x40, 2, PSMCT32)}, {0x4E, 0x40ull}, {0x06, tex0_reg(0x100 * 32, 3, PSMCT32, 10, 9)}});
    ASSERT_NE(draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {32, 32, kWhite}}), nullptr);
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, w / 2, h / 2)) << "the half-size copy";
    EXPECT_EQ(gs_bits(r->DrawRegisters().tex0, 14, 6), 2u);
    // What follows is skipped, and the copies' target dropped, until a draw reads the half-size picture.
    base({});
    EXPECT_EQ(sprite(), nullptr);
    EXPECT_EQ(r->SkipCount(), 0);
    for (GSTextureCache::Target* t : r->TextureCache().Targets(GSTextureCache::RenderTarget))
        EXPECT_NE(t->Tbp(), 0x40u * 32);
    base({{0x06, tex0_reg(0x2000, 10, PSMCT32, 10, 9)}});
    EXPECT_EQ(sprite(kWhite, kSprite | kTextured | kUV), nullptr);
    base({{0x06, tex0_reg(0x40 * 32, 2, PSMCT32, 10, 9)}});
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr) << "the read-back ends the sequence";
    base({{0x4C, frame(0x40, 3, PSMCT32)}});
    EXPECT_NE(sprite(), nullptr);
}

} // namespace
