// Copy patterns through 16-bit views redone as one primitive: the rectangle snapped to whole columns, the
// axis halved, the primitive handed to the device, and copies split over several draws.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

namespace {

using namespace hw_fixture;

TEST(RendererHWCopySnap, RectanglesBecomeWholeColumns) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        u32 kind;
        GSVector4i want;
    } cases[] = {
        {"a tiny copy narrower than 8 keeps its size", 0, 0, 2, 2, GSRendererHW::kShuffleTinyCopy, {0, 0, 2, 2}},
        {"a tiny copy ending between pixels takes the pixel it reaches", 0.5f, 0, 1.5f, 1.5f, GSRendererHW::kShuffleTinyCopy, {0, 0, 2, 2}},
        {"24 wide at x 8 takes the whole 16-pixel groups", 8, 0, 32, 16, GSRendererHW::kShuffleOffsetCopy, {0, 0, 32, 16}},
        {"an odd 8-column start moves left", 8, 0, 24, 16, GSRendererHW::kShuffleMaskedCopy, {0, 0, 16, 16}},
        {"an odd 8-column end moves right", 7, 0, 9, 1, GSRendererHW::kShuffleTinyCopy, {15, 0, 17, 1}},
        {"columns round to the nearest 8, halves to even", 4, 0, 60, 16, GSRendererHW::kShuffleMaskedCopy, {0, 0, 64, 16}},
        {"rows keep their distance to the nearest 8", 0, 13.5f, 64, 29.9f, GSRendererHW::kShuffleMaskedCopy, {0, 14, 64, 30}},
        {"a tiny copy 8 or more wide is snapped", 0, 0, 8, 8, GSRendererHW::kShuffleTinyCopy, {0, 0, 16, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GSVector4i r = GSRendererHW::SnapCopyRect(c.x0, c.y0, c.x1, c.y1, c.kind);
        EXPECT_EQ(r, c.want) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// A 32-bit picture with alpha at TBP 0x800 and over the frame at 0, then copies through 16-bit views of them.
class CopyPatterns : public RendererHW {
protected:
    void SetUp() override {
        RendererHW::SetUp();
        prepare();
    }
    void prepare() {
        // One-colour sprites over the whole frame: device clears.
        base({{0x4C, frame(0x800 / 32, 10, PSMCT32)}});
        draw(kSprite, {{0, 0, 0x80402010u}, {640, 448, 0x80402010u}});
        base({{0x4C, frame(0, 10, PSMCT32)}});
        draw(kSprite, {{0, 0, 0x40302010u}, {640, 448, 0x40302010u}});
        ASSERT_EQ(r->TextureCache().Targets(GSTextureCache::RenderTarget).size(), 2u);
    }
    // Sprites with texels in sixteenths, into the 16-bit view of the frame from the 16-bit view of 0x800.
    const HwRecordingDevice::Draw* copy(std::initializer_list<std::array<u32, 4>> vertices, u64 tex1 = 0) {
        base({{0x4C, frame(0, 10, PSMCT16)}, {0x06, tex0_reg(0x800, 10, PSMCT16, 10, 10)}, {0x14, tex1}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}});
        for (const auto& v : vertices)
            g.regs({{0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(v[2], v[3])},
                    {0x05, xyz(v[0], v[1])}});
        return flush_batch(g);
    }
};

TEST_F(CopyPatterns, ACopyIsOnePrimitiveOverThe32BitView) {
    // Texels 8 right of the pixels over 64 columns of 16 rows: one 64-wide copy, rows halved.
    const HwRecordingDevice::Draw* d = copy({{64, 0, 72 * 16, 0}, {96, 16, 104 * 16, 256}, {96, 0, 104 * 16, 0},
                                             {128, 16, 136 * 16, 256}});
    ASSERT_EQ(r->Shuffle().kind, kShuffle::kShuffleOffsetCopy);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.ps.shuffle, 1u);
    EXPECT_EQ(d->config.ps.dst_fmt, 0u) << "drawn into the 32-bit view";
    EXPECT_EQ(r->DrawRect(), GSVector4i(64, 0, 128, 8));
    // One sprite's two corners, as the vertex shader takes them, or its quad.
    EXPECT_TRUE(d->config.nindices == 2 || d->config.nindices == 6) << d->config.nindices;
    // Mask 0x0A moves green-to-blue halves: red/green from one half, blue/alpha from the other.
    EXPECT_EQ(d->config.ps.process_rg, 2u);
    EXPECT_EQ(d->config.ps.process_ba, 1u);
    EXPECT_EQ(d->config.ps.shuffle_across, 1u);
}

TEST_F(CopyPatterns, ATinyCopyKeepsItsTwoByTwoPixels) {
    const HwRecordingDevice::Draw* d = copy({{0, 0, 0, 0}, {2, 2, 16, 16}});
    ASSERT_EQ(r->ClassifiedShuffle().kind, kShuffle::kShuffleTinyCopy);
    ASSERT_EQ(r->Shuffle().kind, kShuffle::kShuffleTinyCopy);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 2, 2)) << "not snapped to 8 and not halved";
}

TEST_F(CopyPatterns, TransposedBlocksSixteenRowsApartCoverTheWholeTarget) {
    const HwRecordingDevice::Draw* d = copy({{0, 0, 0, 0}, {8, 8, 128, 128}, {8, 0, 0, 128}, {16, 8, 128, 256},
                                             {0, 24, 0, 0}, {8, 32, 128, 128}});
    ASSERT_EQ(r->ClassifiedShuffle().kind, kShuffle::kShuffleTransposedBlocksStride16);
    ASSERT_EQ(r->Shuffle().kind, kShuffle::kShuffleTransposedBlocksStride16);
    ASSERT_NE(d, nullptr);
    const GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, t->m_unscaled_width, t->m_unscaled_height)) << "the vertices are ignored";
}

TEST_F(CopyPatterns, LinearSamplingAtScaleTwoReadsAQuarterTexelFurther) {
    const auto first_u = [&](bool linear) -> int {
        const HwRecordingDevice::Draw* d = copy({{0, 0, 0, 0}, {2, 2, 16, 16}}, linear ? (1u << 5 | 1u << 6) : 0u);
        EXPECT_EQ(r->Shuffle().kind, kShuffle::kShuffleTinyCopy);
        if (!d || d->vertices.empty()) return -1;
        EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 2, 2)) << "the trace keeps the snapped rectangle";
        return d->vertices[0].U;
    };
    r.reset();
    GSConfig.upscale_multiplier = 2.0f;
    r.emplace(dev);
    r->SetRegsMem(regs.data());
    prepare();
    const int plain = first_u(false), linear = first_u(true);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(linear - plain, 4) << "0.5 / scale 2 of a texel, in sixteenths";
}

} // namespace

// A copy of 64-row page runs split over draws, each FRAME and TEX0 a page further on.
class SplitCopies : public CopyPatterns {
protected:
    // One copy draw at FBP fbp (width fbw) from TBP0 tbp, left for the next registers to flush.
    void piece(u32 fbp, u32 fbw, u32 tbp) {
        Gif g;
        g.regs({{0x4C, frame(fbp, fbw, PSMCT16)}, {0x06, tex0_reg(tbp, fbw, PSMCT16, 10, 10)},
                {0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(8 * 16, 0)},
                {0x05, xyz(0, 0)}, {0x03, uv(72 * 16, 64 * 16)}, {0x05, xyz(64, 64)}, {0x03, uv(8 * 16, 0)}});
        gs_test::send(*r, g);
    }
};

TEST_F(SplitCopies, PiecesAreTakenInAndTheLastDrawsThemAll) {
    base({{0x40, scissor(0, 63, 0, 2047)}});
    piece(0, 1, 0x800);
    piece(1, 1, 0x820);
    EXPECT_EQ(r->SplitCopyPages(), 1u) << "the first piece waits";
    const size_t before = dev->draws.size();
    r->Flush(GSFlushUnknown);
    EXPECT_EQ(r->SplitCopyPages(), 0u);
    ASSERT_EQ(dev->draws.size(), before + 1) << "one draw for both pieces";
    EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 0, 9), 0u) << "from the first piece's frame";
    EXPECT_EQ(gs_bits(r->DrawRegisters().tex0, 0, 14), 0x800u) << "and its texture";
    EXPECT_EQ(r->DrawRect().top, 0);
}

TEST_F(SplitCopies, AFrameOfNoWidthIsNeverTakenIn) {
    // FBW 0 gives no pages to step by: each piece is drawn as it comes.
    base({{0x40, scissor(0, 63, 0, 2047)}});
    const size_t before = dev->draws.size();
    piece(0, 0, 0x800);
    piece(0, 0, 0x820);
    EXPECT_EQ(r->SplitCopyPages(), 0u);
    r->Flush(GSFlushUnknown);
    EXPECT_EQ(dev->draws.size(), before + 2);
}
