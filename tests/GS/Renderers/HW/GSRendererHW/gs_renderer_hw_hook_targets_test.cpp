// Render fixes that draw on the CPU, widen the draw over the display or a wider frame, clear fixed targets,
// copy 16-bit textures between targets and redo moves on the GPU: each against a draw or a move that
// matches its registers and one that misses by one field.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

namespace {

using namespace hw_fixture;

// Each test turns on one fix through install and leaves the other two kinds at -1. It then
// compares a draw or move that matches the fix with one that differs in a single respect, so both
// the trigger and its limit are pinned down.
class HookTargets : public RendererHW {
protected:
    // Runs the fixture's teardown and setup in the middle of a test, so that a case can't see
    // targets, local memory or a skip count left by the case before it. Target pointers taken
    // earlier must not be used afterwards, and the tests that call it install their fix again.
    void restart() {
        TearDown();
        SetUp();
    }
    // The three ids select a skip-count fix, a before-draw fix and a move fix. They have to be in
    // GSConfig before ApplyRenderFixes runs, as that call takes no arguments.
    void install(s16 skip, s16 before, s16 move) {
        GSConfig.GetSkipCountFunctionId = skip;
        GSConfig.BeforeDrawFunctionId = before;
        GSConfig.MoveHandlerFunctionId = move;
        r->ApplyRenderFixes();
    }
    // A local-to-local move of w x h pixels from the origin of one buffer to the origin of another.
    void move(u32 sbp, u32 sbw, u32 spsm, u32 dbp, u32 dbw, u32 dpsm, u32 w, u32 h) {
        Gif g;
        // On the GS a write to TRXDIR (0x53) starts the transfer, so buffers, positions and size
        // must be set before it. The value 2 selects local to local.
        g.regs({{0x50, gs_test::bitbltbuf(sbp, sbw, spsm, dbp, dbw, dpsm)}, {0x51, gs_test::trxpos(0, 0, 0, 0)},
                {0x52, gs_test::trxreg(w, h)}, {0x53, 2}});
        gs_test::send(*r, g);
    }
    // Matches the exact base only: a target that starts lower and merely covers bp is not found,
    // and the result is then null. The base is in blocks while FRAME and ZBUF count pages of 32
    // blocks, so callers multiply by 32.
    GSTextureCache::Target* target_at(int type, u32 bp) {
        for (GSTextureCache::Target* t : r->TextureCache().Targets(type))
            if (t->Tbp() == bp) return t;
        return nullptr;
    }
    // The cast to a reference throws std::bad_cast if the texture isn't a CPU one, so a wrong
    // texture type fails the test instead of reading garbage. The coordinates are not checked
    // here.
    static u32 texel(GSTexture* t, int x, int y) { return dynamic_cast<GSTextureCPU&>(*t).Row32(y)[x]; }
    // Sprites side by side from x 0, each `width` pixels wide and 16 high, texels as positions.
    static Gif strip_sprites(u32 count, u32 width, u32 last_width) {
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        for (u32 i = 0; i < count; ++i) {
            // Only the last sprite takes last_width, which lets a test break the pattern at its
            // right end alone. With 20 sprites of 32 and a last width of 31, the last one starts
            // at 608 and ends at 639.
            const u32 x = i * width, w = i + 1 == count ? last_width : width;
            g.regs({{0x03, uv(x * 16, 0)}, {0x05, xyz(x, 0)}, {0x03, uv((x + w) * 16, 256)}, {0x05, xyz(x + w, 16)}});
        }
        return g;
    }
};

TEST_F(HookTargets, CpuDrawingFixesDrawWhatMatchesIntoLocalMemory) {
    constexpr u64 kSourceOnly = 0; // A = B = Cs, D = Cs: the blend leaves the source colour
    // A case that should match is followed by one with a single field changed: frame width 2
    // against 3 pages, texture height 2^6 against 2^5, and frame width 5 against 6. When adding a
    // fix, keep such pairs so that a condition made too loose is noticed.
    struct Case {
        const char* name;
        s16 hook;
        std::vector<std::pair<uint8_t, uint64_t>> regs;
        u64 prim;
        bool on_cpu;
    } cases[] = {
        {"frames at a low base", 3, {{0x4C, frame(308, 2, PSMCT32)}, {0x06, tex0_reg(0, 1, PSMCT32, 5, 5)}}, kSprite, true},
        {"the low base three pages wide", 3, {{0x4C, frame(308, 3, PSMCT32)}, {0x06, tex0_reg(0, 1, PSMCT32, 5, 5)}}, kSprite, false},
        {"paletted strips", 10,
         {{0x4C, frame(0x40, 2, PSMCT32, 0xFFFFFFu)}, {0x06, tex0_reg(0x2000, 2, PSMT8, 7, 6, 1, 0)}, {0x42, kSourceOnly}},
         kSprite | kTextured | kBlend, true},
        {"paletted strips one row size short", 10,
         {{0x4C, frame(0x40, 2, PSMCT32, 0xFFFFFFu)}, {0x06, tex0_reg(0x2000, 2, PSMT8, 7, 5, 1, 0)}, {0x42, kSourceOnly}},
         kSprite | kTextured | kBlend, false},
        {"strips into a narrow frame", 11, {{0x4C, frame(0x40, 5, PSMCT32)}}, kSprite, true},
        {"strips into a frame six pages wide", 11, {{0x4C, frame(0x40, 6, PSMCT32)}}, kSprite, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        install(c.hook, -1, -1);
        base_with(c.regs);
        // A null result says only that nothing reached the device, which would also be true of a
        // draw that was simply dropped. The software draw record checked next is what shows that
        // the CPU drew it.
        const bool gpu = draw(c.prim, {{0, 0, 0x80102030u}, {32, 32, 0x80102030u}}, uv(512, 512)) != nullptr;
        EXPECT_EQ(r->LastSoftwareDraw().drawn, c.on_cpu);
        EXPECT_EQ(gpu, !c.on_cpu);
        EXPECT_EQ(r->SkipCount(), 0) << "the draw that set the count was the one skipped";
    }
}

TEST_F(HookTargets, StripSpritesOfThirtyTwoPixelsSpanTheDisplay) {
    install(11, -1, -1);
    display();
    // Both cases run on the same renderer. The frame is written again with FBW 8 in each pass, so
    // the widening in the first can't carry over into the second.
    for (const u32 last : {32u, 31u}) {
        SCOPED_TRACE(last);
        base({{0x4C, frame(0, 8, PSMCT32, 0xFFFFFFu)}, {0x06, tex0_reg(0x2000, 1, PSMCT32, 3, 3)}});
        ASSERT_NE(flush_batch(strip_sprites(20, 32, last)), nullptr);
        const bool widened = last == 32;
        // FBW counts 64 pixels, so 10 is the full 640 that twenty sprites of 32 cover. With a last
        // sprite of 31 the right edge is 19 * 32 + 31 = 639, and the draw keeps its width of 8 and
        // its 16 rows.
        EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 16, 6), widened ? 10u : 8u);
        EXPECT_EQ(r->DrawRect().right, widened ? 640 : static_cast<int>(19 * 32 + last));
        EXPECT_EQ(r->DrawRect().bottom, widened ? 224 : 16) << "the display mode's 224 rows";
    }
}

TEST_F(HookTargets, AnAlphaTestedCopyFollowedByAWiderFrameBecomesOneSprite) {
    install(16, -1, -1);
    // Only the frame width of the draw that follows changes here. The draw under test is identical
    // in both passes, so the fix must be looking ahead at the next registers.
    for (const u32 next_fbw : {10u, 9u}) {
        SCOPED_TRACE(next_fbw);
        base({{0x4C, frame(0, 8, PSMCT32, 0xFFFFFFu)}, {0x47, test_reg(1, 5, 0)}});
        // A strip of two triangles up to x 512, and the next draw's frame already written.
        Gif g;
        // Primitive 4 is a triangle strip, so the four vertices form one 512 x 64 rectangle. FRAME
        // is written after them in the same packet, so the next draw's width is already known when
        // this batch is flushed.
        g.regs({{0x00, 4}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0)}, {0x05, xyz(512, 0)},
                {0x05, xyz(0, 64)}, {0x05, xyz(512, 64)}, {0x4C, frame(0, next_fbw, PSMCT32, 0xFFFFFFu)}});
        ASSERT_NE(flush_batch(g), nullptr);
        const bool widened = next_fbw == 10;
        EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 16, 6), widened ? 10u : 8u);
        // 2 rows of 8 pages rounded up to whole rows of 10: 20 pages, 640 x 64.
        EXPECT_EQ(r->DrawRect(), widened ? GSVector4i(0, 0, 640, 64) : GSVector4i(0, 0, 512, 64));
    }
}

TEST_F(HookTargets, ADepthBufferAboveTheFrameIsClearedInsteadOfDrawn) {
    install(15, -1, -1);
    // 312 is 56 pages above the frame at 256, and 313 is one page too far.
    for (const u32 zbp : {312u, 313u}) {
        SCOPED_TRACE(zbp);
        restart();
        install(15, -1, -1);
        base({{0x4C, frame(256, 10, PSMCT32)}, {0x4E, zbp | 1ull << 32}});
        Gif g;
        // Both vertices carry the same Z, the value the clear is expected to take: 0x40000000 /
        // 2^32 = 0.25.
        g.regs({{0x00, kSprite}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0, 0x40000000u)},
                {0x05, xyz(64, 64, 0x40000000u)}});
        const bool drawn = flush_batch(g) != nullptr;
        // The lookup uses the frame's base, not the depth buffer's: the fix makes its cleared
        // depth target at page 256. ZBUF has its write mask (bit 32) set and points elsewhere, so
        // an ordinary draw leaves no depth target at this address.
        GSTextureCache::Target* t = target_at(GSTextureCache::DepthStencil, 256 * 32);
        if (zbp == 312) {
            EXPECT_FALSE(drawn);
            EXPECT_EQ(r->SkipCount(), 6);
            ASSERT_NE(t, nullptr);
            EXPECT_FLOAT_EQ(t->m_texture->GetClearDepth(), 0.25f);
        } else {
            EXPECT_TRUE(drawn);
            EXPECT_EQ(t, nullptr);
        }
    }
}

TEST_F(HookTargets, FixedTargetsAreClearedAndTheDrawDropped) {
    // The colour target at the depth buffer's base holds something.
    base({{0x4C, frame(0xD2, 10, PSMCT32)}});
    ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {640, 0, 0x80102030u}, {0, 448, kWhite}}), nullptr);
    // 0x1A40 is page 0xD2 in blocks (0xD2 * 32), the base that the later draws name as their depth
    // buffer.
    GSTextureCache::Target* t = target_at(GSTextureCache::RenderTarget, 0x1A40);
    ASSERT_NE(t, nullptr);
    // A known non-zero fill, so that the zero read after the matching draw can only come from the
    // clear. The draw with frame 0x47 runs first and must leave it in place.
    dynamic_cast<GSTextureCPU&>(*t->m_texture).Fill(0x80402010u);
    install(-1, 2, -1);
    base({{0x4C, frame(0x47, 10, PSMCT32)}, {0x4E, 0xD2ull | 1ull << 32}});
    EXPECT_NE(sprite(), nullptr) << "another frame";
    EXPECT_NE(texel(t->m_texture, 0, 0), 0u);
    base({{0x4C, frame(0x46, 10, PSMCT32)}, {0x4E, 0xD2ull | 1ull << 32}});
    EXPECT_EQ(sprite(), nullptr);
    EXPECT_EQ(texel(t->m_texture, 0, 0), 0u);
    EXPECT_EQ(t->m_alpha_max, 0);
    // The depth buffer at 0 is dropped whether or not a target holds it.
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 0x8Cull | 1ull << 32}});
    EXPECT_EQ(sprite(), nullptr);
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 0x8Cull | 1ull << 32}, {0x06, tex0_reg(0x3000, 1, PSMCT32, 5, 5)}});
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr) << "textured draws are not the fix's";
}

TEST_F(HookTargets, SixteenBitTexturesAreCopiedIntoTheFrameTarget) {
    for (const u32 width : {16u, 15u}) {
        SCOPED_TRACE(width);
        restart();
        // The texture's target and the frame's, both 16-bit, different colours.
        base({{0x4C, frame(0x80, width, PSMCT16)}, {0x40, scissor(0, 127, 0, 127)}});
        // The texture's target is red and the frame's is blue. The comparison of the low 24 bits
        // further down would therefore fail if the frame had kept its own colour.
        ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, 0x800000F8u}, {128, 0, 0x800000F8u}, {0, 128, 0x800000F0u}}), nullptr);
        base({{0x4C, frame(0x100, width, PSMCT16)}, {0x40, scissor(0, 127, 0, 127)}});
        ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, 0x80F80000u}, {128, 0, 0x80F80000u}, {0, 128, 0x80F00000u}}), nullptr);
        GSTextureCache::Target* tex = target_at(GSTextureCache::RenderTarget, 0x80 * 32);
        ASSERT_NE(tex, nullptr);
        install(-1, 3, -1);
        // The width under test is used for both targets and for the texture, so 16 against 15 is
        // the only difference between the two passes.
        base({{0x4C, frame(0x100, width, PSMCT16)}, {0x40, scissor(0, 127, 0, 127)},
              {0x06, tex0_reg(0x80 * 32, width, PSMCT16, 7, 7)}});
        const bool drawn = draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {64, 64, kWhite}}, uv(0, 0)) != nullptr;
        GSTextureCache::Target* fb = target_at(GSTextureCache::RenderTarget, 0x100 * 32);
        ASSERT_NE(fb, nullptr);
        if (width == 16) {
            EXPECT_FALSE(drawn);
            EXPECT_EQ(fb->Format(), static_cast<u32>(PSMCT32)) << "its pixels paired into 32-bit ones";
            EXPECT_EQ(texel(fb->m_texture, 0, 0) & 0xFFFFFFu, texel(tex->m_texture, 0, 0) & 0xFFFFFFu);
        } else {
            EXPECT_TRUE(drawn);
            EXPECT_EQ(fb->Format(), static_cast<u32>(PSMCT16));
        }
    }
}

TEST_F(HookTargets, SmallColourMovesBecomeDepthOncePerDraw) {
    install(-1, -1, 0);
    base({{0x4C, frame(0x40, 1, PSMCT32)}});
    ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80102030u}, {0, 64, kWhite}}), nullptr);
    // This move has to come first: it misses by one row and so must not use up the single
    // conversion allowed between draws. If it did, the 16-row move below would produce no depth
    // target.
    move(0x800, 1, PSMCT32, 0x1000, 1, PSMCT32, 32, 17);
    EXPECT_EQ(target_at(GSTextureCache::DepthStencil, 0x1000), nullptr) << "one row too many";
    move(0x800, 1, PSMCT32, 0x1000, 1, PSMCT32, 32, 16);
    GSTextureCache::Target* z = target_at(GSTextureCache::DepthStencil, 0x1000);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Format(), static_cast<u32>(PSMZ32));
    EXPECT_EQ(z->Bw(), 1u);
    EXPECT_GE(z->m_valid.right, 32);
    // A second one before the next draw is taken as done.
    move(0x800, 1, PSMCT32, 0x1800, 1, PSMCT32, 32, 16);
    EXPECT_EQ(target_at(GSTextureCache::DepthStencil, 0x1800), nullptr);
    // Both lists are checked, since the move must not fall back to making a colour target either.
    EXPECT_EQ(target_at(GSTextureCache::RenderTarget, 0x1800), nullptr);
}

TEST_F(HookTargets, DepthMovedIntoColourGoesThroughAnAlphaPalette) {
    install(-1, -1, 1);
    // Depth at block 0x1180, written by a draw.
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 0x8Cull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    // ZBUF leaves the write mask clear and the depth test is on, so this draw creates the depth
    // target the moves read from. Page 0x8C * 32 is block 0x1180.
    ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {640, 0, kWhite}, {0, 448, kWhite}}), nullptr);
    ASSERT_NE(target_at(GSTextureCache::DepthStencil, 0x1180), nullptr);
    const size_t before = dev->draws.size();
    move(0x1180, 10, PSMZ32, 0x2300, 10, PSMCT32, 512, 447);
    for (size_t i = before; i < dev->draws.size(); ++i) EXPECT_EQ(dev->draws[i].config.pal, nullptr) << "too few rows";
    // Counted again after the 447-row move, because that move may record draws of its own as long
    // as they use no palette. The full-height move must add exactly one.
    const size_t at = dev->draws.size();
    move(0x1180, 10, PSMZ32, 0x2300, 10, PSMCT32, 512, 448);
    ASSERT_EQ(dev->draws.size(), at + 1);
    const GSHWDrawConfig& c = dev->draws.back().config;
    EXPECT_NE(c.pal, nullptr);
    EXPECT_EQ(c.ps.channel, 3u);
    EXPECT_EQ(c.ps.depth_fmt, 1u);
    GSTextureCache::Target* dst = target_at(GSTextureCache::RenderTarget, 0x2300);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(c.rt, dst->m_texture);
    EXPECT_EQ(dst->m_alpha_max, 255);
    // The 4-bit moves that follow it before the next draw are dropped; after a draw they move memory.
    gs_test::send(*r, gs_test::upload(0x3000, 1, PSMT4, 0, 0, 32, 32, gs_test::pattern(32 * 32 / 2, 3)));
    const GSLocalMemory& m = r->Memory();
    const auto row = [&](u32 bp) {
        std::vector<u32> v;
        for (int x = 0; x < 32; ++x) v.push_back(m.ReadPixelOf(PSMT4, x, 0, bp, 1));
        return v;
    };
    // Guards the checks below: if the source row were all zeros, a dropped move and a completed
    // one would look the same. The destination at 0x3100 has not been written, so it reads as zero
    // until a move really happens.
    ASSERT_NE(row(0x3000), std::vector<u32>(32, 0u));
    move(0x3000, 1, PSMT4, 0x3100, 1, PSMT4, 32, 32);
    EXPECT_EQ(row(0x3100), std::vector<u32>(32, 0u));
    base({});
    // This draw ends the stretch in which 4-bit moves are dropped. The same move is then repeated
    // unchanged and has to copy the row.
    ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80102030u}, {0, 64, kWhite}}), nullptr);
    move(0x3000, 1, PSMT4, 0x3100, 1, PSMT4, 32, 32);
    EXPECT_EQ(row(0x3100), row(0x3000));
}

TEST_F(HookTargets, TinySpritesAtTheFixesRectanglesAreDrawnOnTheCpu) {
    struct Case {
        const char* name;
        s16 hook;
        // The two must agree: tw is 4 for 16, 5 for 32 and 6 for 64, so the sprite covers its
        // whole texture.
        u32 size, tw; // the sprite's side, the texture's log2 width and height
        bool from_target, on_cpu;
    } cases[] = {
        {"16x16 at the origin", 1, 16, 4, false, true},
        {"64x64 at the origin", 1, 64, 6, false, true},
        {"32x32 at the origin", 1, 32, 5, false, false},
        {"16x16 read from a target", 1, 16, 4, true, false},
        {"16x16 after the point lists' fix", 5, 16, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Frame page 0x100 is block 0x2000, the address the texture is read from. Both branches
        // therefore put texels at the same place and differ only in whether a render target holds
        // them, which is what turns the 16x16 case away from the CPU.
        if (c.from_target) {
            base({{0x4C, frame(0x100, 1, PSMCT32)}});
            ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80102030u}, {0, 64, kWhite}}), nullptr);
        } else {
            gs_test::send(*r, gs_test::upload(0x2000, 1, PSMCT32, 0, 0, 64, 64, gs_test::pattern(64 * 64 * 4, 9)));
        }
        install(-1, c.hook, -1);
        base({{0x4C, frame(0x40, 1, PSMCT32)}, {0x06, tex0_reg(0x2000, 1, PSMCT32, c.tw, c.tw)}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(0, 0)},
                {0x05, xyz(0, 0)}, {0x03, uv(c.size * 16, c.size * 16)}, {0x05, xyz(c.size, c.size)}});
        const bool gpu = flush_batch(g) != nullptr;
        EXPECT_EQ(gpu, !c.on_cpu);
    }
}

TEST_F(HookTargets, NarrowUnfilteredDrawsGoToTheCpuOverDepthClearedInMemory) {
    // TEX1 with the lowest bit of MMIN set (linear) misses; the depth buffer at page 0x100 held ones.
    for (const u64 tex1 : {u64{0}, u64{1} << 6}) {
        SCOPED_TRACE(tex1);
        restart();
        install(4, -1, -1);
        // Memory is set to ones so that a zero can be told from depth that was never touched. The
        // 128 x 64 area is larger than the 32 x 32 sprite, which leaves room to check beyond its
        // edge.
        gs_test::send(*r, gs_test::upload(0x100 * 32, 2, PSMZ32, 0, 0, 128, 64, std::vector<u8>(128 * 64 * 4, 0xFF)));
        // Depth tested but not written: only the fill can change it.
        base({{0x4C, frame(0x40, 2, PSMCT32)}, {0x4E, 0x100ull | 1ull << 32}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)},
              {0x06, tex0_reg(0x2000, 2, PSMCT32, 5, 5)}, {0x14, tex1}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(0, 0)},
                {0x05, xyz(0, 0, 0)}, {0x03, uv(32 * 16, 32 * 16)}, {0x05, xyz(32, 32, 0)}});
        const bool gpu = flush_batch(g) != nullptr;
        const GSLocalMemory& m = r->Memory();
        if (tex1 == 0) {
            EXPECT_FALSE(gpu);
            EXPECT_TRUE(r->LastSoftwareDraw().drawn);
            EXPECT_EQ(r->SkipCount(), 0);
            // (5, 5) lies within the sprite and (40, 40) beyond it. The second is expected to keep
            // its ones in both passes, so a fill that cleared too much would be caught.
            EXPECT_EQ(m.ReadPixelOf(PSMZ32, 5, 5, 0x100 * 32, 2), 0u) << "inside the draw";
        } else {
            EXPECT_TRUE(gpu);
            EXPECT_EQ(m.ReadPixelOf(PSMZ32, 5, 5, 0x100 * 32, 2), 0xFFFFFFFFu);
        }
        EXPECT_EQ(m.ReadPixelOf(PSMZ32, 40, 40, 0x100 * 32, 2), 0xFFFFFFFFu) << "outside it";
    }
}

} // namespace
