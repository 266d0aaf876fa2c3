// The per-game render fixes: which numbers install a hook, the option that turns them all off, and each
// hook against a draw that matches its registers and one that misses by one field.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

namespace {

using namespace hw_fixture;

class RenderFixes : public RendererHW {
protected:
    // Writes the three table numbers first and applies them afterwards, since ApplyRenderFixes
    // turns what GSConfig holds at that moment into installed hooks. An option a test wants taken
    // into account, such as the disable switch, has to be set before this call. A slot given -1
    // stays empty.
    void install(s16 skip, s16 before, s16 move) {
        GSConfig.GetSkipCountFunctionId = skip;
        GSConfig.BeforeDrawFunctionId = before;
        GSConfig.MoveHandlerFunctionId = move;
        r->ApplyRenderFixes();
    }
};

TEST_F(RenderFixes, NumbersPastTheTablesInstallNothing) {
    // The first skip number that must be refused: 20 is still installed by the Z24 test below, so
    // 21 lies one past it.
    install(21, 6, 2);
    EXPECT_FALSE(r->SkipHookInstalled());
    EXPECT_FALSE(r->BeforeDrawHookInstalled());
    EXPECT_FALSE(r->MoveHookInstalled());
    // A negative number must be turned away as well, or it would index in front of the table.
    install(-1, -1, -1);
    EXPECT_FALSE(r->SkipHookInstalled());
    // Zero is a real entry of the before-draw table, so "no hook" has to be written as -1 and not
    // as 0.
    install(1, 0, -1);
    EXPECT_TRUE(r->SkipHookInstalled());
    EXPECT_TRUE(r->BeforeDrawHookInstalled());
}

TEST_F(RenderFixes, TheDisableOptionTurnsEveryHookOff) {
    // Set before install, because the hooks are chosen there. Numbers 1 and 0 do install a skip
    // and a before-draw hook in the test above, so the three empty slots come from this option
    // alone.
    GSConfig.UserHacks_DisableRenderFixes = true;
    install(1, 0, 0);
    EXPECT_FALSE(r->SkipHookInstalled());
    EXPECT_FALSE(r->BeforeDrawHookInstalled());
    EXPECT_FALSE(r->MoveHookInstalled());
    // And the pattern of the skip fix is drawn.
    base({{0x4C, frame(0x1E1, 10, PSMCT32)}, {0x06, tex0_reg(0x1400, 10, PSMT8, 8, 8)}});
    // The same registers and primitive are dropped in the first case of the next test and leave a
    // count of 639; here the draw gets through and the count stays 0.
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr);
    EXPECT_EQ(r->SkipCount(), 0);
}

TEST_F(RenderFixes, SkipCountHooksSkipWhatMatchesTheirRegisters) {
    struct Case {
        const char* name;
        s16 hook;
        std::vector<std::pair<uint8_t, uint64_t>> regs;
        u64 prim;
        bool dropped;
        // So 639 stands for a hook that asked for 640, and 0 on a dropped draw for one that asked
        // for 1. On a draw that was not dropped, 0 means the hook asked for nothing.
        s32 left; // the count after the trigger, which is dropped too (one less than the hook set)
    } cases[] = {
        {"a T8 pass", 1, {{0x4C, frame(0x1E1, 10, PSMCT32)}, {0x06, tex0_reg(0x1400, 10, PSMT8, 8, 8)}}, kSprite | kTextured | kUV, true, 639},
        {"the T8 pass at another frame", 1, {{0x4C, frame(0x1E2, 10, PSMCT32)}, {0x06, tex0_reg(0x1400, 10, PSMT8, 8, 8)}}, kSprite | kTextured | kUV, false, 0},
        {"the T8 pass untextured", 1, {{0x4C, frame(0x1E1, 10, PSMCT32)}, {0x06, tex0_reg(0x1400, 10, PSMT8, 8, 8)}}, kSprite | kGouraud, false, 0},
        {"an 8H overlay", 2, {{0x4C, frame(240, 10, PSMCT32)}, {0x06, tex0_reg(0, 10, PSMT8H, 8, 8)}}, kSprite | kTextured | kUV, true, 0},
        {"an 8H overlay into 16 bits", 2, {{0x4C, frame(240, 10, PSMCT16)}, {0x06, tex0_reg(0, 10, PSMT8H, 8, 8)}}, kSprite | kTextured | kUV, false, 0},
        {"post passes from 8 bits: the later test wins", 7, {{0x4C, frame(0x1FC, 10, PSMCT32)}, {0x06, tex0_reg(0x3D80, 10, PSMT8, 8, 8)}}, kSprite | kTextured | kUV, true, 0},
        {"a post pass from 8 bits alone", 7, {{0x4C, frame(0x1FC, 10, PSMCT32)}, {0x06, tex0_reg(0x3D00, 10, PSMT8, 8, 8)}}, kSprite | kTextured | kUV, true, 2},
        {"a post pass from depth", 7, {{0x4C, frame(0x1C0, 10, PSMCT32)}, {0x06, tex0_reg(0x800, 10, PSMZ32, 8, 8)}}, kSprite | kTextured | kUV, true, 1},
        {"a masked read of a low base", 8, {{0x4C, frame(0x10, 10, PSMCT32, 0xFF000000u)}, {0x06, tex0_reg(0x200, 10, PSMCT32, 8, 8)}}, kSprite | kTextured | kUV, true, 0},
        {"a masked read just above it", 8, {{0x4C, frame(0x10, 10, PSMCT32, 0xFF000000u)}, {0x06, tex0_reg(0x201, 10, PSMCT32, 8, 8)}}, kSprite | kTextured | kUV, false, 0},
    };
    // The field between cases matters: the first case leaves 639 draws to skip, and without VSync
    // setting the count back to 0 the next cases would be dropped whatever their registers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.hook, -1, -1);
        r->VSync(0, false, false);
        base_with(c.regs);
        EXPECT_EQ(sprite(0x80808080u, c.prim) == nullptr, c.dropped);
        EXPECT_EQ(r->SkipCount(), c.left);
    }
}

// Differs from the hooks above in that the draw which triggers the skip is itself kept, so the
// count is read after a recorded draw.
TEST_F(RenderFixes, TheZ16SCopyFixSkipsLongAndSilencesTheSkipDrawOptions) {
    GSConfig.UserHacks_SkipDraw_Start = 1;
    GSConfig.UserHacks_SkipDraw_End = 5;
    install(12, -1, -1);
    // The SkipDraw trigger (a depth texture) does nothing with this fix in.
    base({{0x06, tex0_reg(0x800, 10, PSMZ32, 8, 8)}});
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr);
    EXPECT_EQ(r->SkipCount(), 0);
    base({{0x4C, frame(0x40, 10, PSMCT16S, 0xFFFF0000u)}, {0x06, tex0_reg(0x2800, 1, PSMZ16S, 8, 8)}});
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr) << "the copy itself is drawn";
    EXPECT_EQ(r->SkipCount(), 79);
    base({});
    EXPECT_EQ(sprite(), nullptr) << "what follows is skipped";
    // One dropped draw takes one from the count: 79 after the copy, 78 after the sprite that
    // follows it.
    EXPECT_EQ(r->SkipCount(), 78);
}

TEST_F(RenderFixes, ACollapsedSpriteListIsOneSprite) {
    install(5, -1, -1);
    // Two frames one page apart, the second missing the hook's registers. The batch is two 64x16
    // sprites stacked without a gap, so merged they give 6 indices (two triangles) and left alone
    // 12.
    for (const u32 fbp : {0x28u, 0x29u}) {
        SCOPED_TRACE(fbp);
        base({{0x4C, frame(fbp, 10, PSMCT16)}, {0x06, tex0_reg(0xF00, 10, PSMCT16, 8, 8)}});
        const HwRecordingDevice::Draw* d =
            draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {64, 16, kWhite}, {0, 16, kWhite}, {64, 32, kWhite}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.nindices, fbp == 0x28 ? 6u : 12u);
    }
}

TEST_F(RenderFixes, TheZ24FrameHalfMovesByHalfItsWidth) {
    install(14, -1, -1);
    // The format is cut to the six bits of FRAME's format field, and bit 32 of the depth register
    // masks depth writes. The sprite covers the right half, columns 320 to 640, of a frame ten
    // pages wide.
    base({{0x4C, frame(0x100, 10, PSMZ24 & 0x3F)}, {0x4E, 0x100ull | 1ull << 32}, {0x06, tex0_reg(0x800, 10, PSMZ24, 8, 8)}});
    const HwRecordingDevice::Draw* d = draw(kSprite | kTextured | kUV, {{320, 0, kWhite}, {640, 64, kWhite}});
    // Half of ten pages is five, so base 0x100 becomes 0x105.
    EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 0, 9), 0x105u);
    // Five pages on, the same memory lies five pages (320 pixels) to the left: the draw moves there and keeps
    // its rows, and what it covers is worked out from the moved vertices.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 320, 64));
    EXPECT_LE(d->config.drawarea.left, 0);
    // The bounds end at column 320, and a little room is left for the area being widened. Worked
    // out from the vertices as sent it would reach to about 640 and fail here.
    EXPECT_LT(d->config.drawarea.right, 330);
    EXPECT_EQ(d->config.drawarea.top, 0);
    // The same sprite into a PSMCT32 frame: the hook must leave the base at 0x100.
    base({{0x4C, frame(0x100, 10, PSMCT32)}, {0x06, tex0_reg(0x800, 10, PSMZ24, 8, 8)}});
    draw(kSprite | kTextured | kUV, {{320, 0, kWhite}, {640, 64, kWhite}});
    EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 0, 9), 0x100u);
}

TEST_F(RenderFixes, PointListsAreWrittenIntoMemoryUpToTheRectanglesEdges) {
    install(-1, 0, -1);
    base({{0x4C, frame(0x40, 1, PSMCT32)}});
    // The three points span a rectangle from (0,0) to (40,30), and two of them lie on its far
    // edges. An exclusive right or bottom edge would lose exactly those, so each is read back by
    // itself. FRAME counts pages and ReadPixelOf blocks, hence the factor 32.
    const HwRecordingDevice::Draw* d = draw(0, {{0, 0, 0x11223344u}, {40, 0, 0x55667788u}, {40, 30, 0x99AABBCCu}});
    EXPECT_EQ(d, nullptr) << "written by the fix";
    const GSLocalMemory& m = r->Memory();
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 0, 0, 0x40 * 32, 1), 0x11223344u);
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 40, 0, 0x40 * 32, 1), 0x55667788u) << "the right edge";
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 40, 30, 0x40 * 32, 1), 0x99AABBCCu) << "the bottom right corner";
    // Points all at one place are drawn as usual.
    EXPECT_NE(draw(0, {{5, 5, 0x80808080u}, {5, 5, 0x80808080u}}), nullptr);
    // Textured points are not the fix's.
    base({{0x4C, frame(0x40, 1, PSMCT32)}, {0x06, tex0_reg(0x800, 1, PSMCT32, 6, 6)}});
    EXPECT_NE(draw(kTextured | kUV, {{1, 1, 0x80808080u}, {9, 9, 0x80808080u}}), nullptr);
}

TEST_F(RenderFixes, PointsOfAFrameNearTheEndOfMemoryStayInsideIt) {
    install(-1, 0, -1);
    // The last page of memory, 64 pixels wide: the rows below it wrap to the start.
    base({{0x4C, frame(511, 1, PSMCT32)}, {0x40, scissor(0, 63, 0, 63)}});
    // Page 511 begins at block 16352 of 16384, and with a width of one page it holds 32 rows. Row
    // 40 therefore falls in page 512, which has to wrap to page 0.
    EXPECT_EQ(draw(0, {{0, 0, 0x01020304u}, {10, 40, 0x0A0B0C0Du}}), nullptr);
    EXPECT_EQ(r->Memory().ReadPixelOf(PSMCT32, 10, 40, 511 * 32, 1), 0x0A0B0C0Du);
    EXPECT_EQ(r->Memory().ReadPixelOf(PSMCT32, 10, 8, 0, 1), 0x0A0B0C0Du) << "row 40 of the last page is row 8 of the first";
}

TEST_F(RenderFixes, ADepthClearOnASpriteStillDraws) {
    install(-1, 4, -1);
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 0x100}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    // A before-draw hook can take a draw over, as number 0 does with point lists. A null here
    // would mean that number 4 had swallowed the clear.
    EXPECT_NE(draw(kSprite, {{0, 0, kWhite}, {64, 64, kWhite}}), nullptr);
}

TEST_F(RenderFixes, UpscaledSpritesAtASubPixelOffsetBecomeOneSprite) {
    GSConfig.upscale_multiplier = 2.0f;
    install(17, -1, -1);
    struct Case {
        const char* name;
        u32 x0_sixteenths; // the first sprite's left edge, in 12.4
        u32 fbmsk;
        u32 indices;
    } cases[] = {
        {"a fractional first X", 8, 0xFF000000u, 6},
        {"whole pixels: the sprites stay, moved up half a pixel", 0, 0xFF000000u, 12},
        {"another frame mask", 8, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base({{0x4C, frame(0, 10, PSMCT32, c.fbmsk)}, {0x06, tex0_reg(0x800, 10, PSMCT32, 8, 8)}});
        Gif g;
        // The first corner is packed by hand because it needs a fraction: 8 sixteenths is column
        // 0.5, whereas xyz takes whole pixels. Both sprites span rows 1 to 17 and meet at column
        // 16, so merged they count 6 indices instead of 12.
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(0, 0)},
                {0x05, u64{c.x0_sixteenths} | u64{16} << 16}, {0x03, uv(256, 256)}, {0x05, xyz(16, 17)},
                {0x03, uv(256, 0)}, {0x05, xyz(16, 1)}, {0x03, uv(512, 256)}, {0x05, xyz(32, 17)}});
        const HwRecordingDevice::Draw* d = flush_batch(g);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.nindices, c.indices);
    }
}

TEST_F(RenderFixes, ARegionClampOfAHalfWidthCopyIsNarrowed) {
    install(9, -1, -1);
    // Region clamp on both axes, with U from 0 to 127 and V from 0 to 447.
    const u64 region = 2 | 2 << 2 | u64{0} << 4 | u64{127} << 14 | u64{0} << 24 | u64{447} << 34;
    for (const u32 fbw : {10u, 8u}) {
        SCOPED_TRACE(fbw);
        base({{0x4C, frame(0, fbw, PSMCT32)}, {0x06, tex0_reg(0x2000, 20, PSMCT32, 10, 9)}, {0x08, region}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(0, 0)},
                {0x05, xyz(0, 0)}, {0x03, uv(64 * 16, 448 * 16)}, {0x05, xyz(64, 448)}});
        flush_batch(g);
        // Halving the 128 columns leaves 64, so the upper U limit goes from 127 to 63. A frame 8
        // wide instead of 10 misses the hook and keeps 127.
        EXPECT_EQ(gs_bits(r->DrawRegisters().clamp, 14, 10), fbw == 10 ? 63u : 127u);
    }
}

TEST_F(RenderFixes, Z24CopiesAreSkippedOnlyWhenUpscaling) {
    install(20, -1, -1);
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        GSConfig.upscale_multiplier = scale;
        // Applied again after the scale changes, with the hook number still 20 from install, and
        // followed by a field so that the 4 draws left at one scale could not be mistaken for the
        // result of another.
        r->ApplyRenderFixes();
        r->VSync(0, false, false);
        base({{0x4C, frame(0x150, 10, PSMZ24 & 0x3F)}, {0x06, tex0_reg(0x1C00, 10, PSMZ24, 8, 8)}});
        sprite(kWhite, kSprite | kTextured | kUV);
        EXPECT_EQ(r->SkipCount(), scale == 1.0f ? 0 : 4);
    }
}

} // namespace
