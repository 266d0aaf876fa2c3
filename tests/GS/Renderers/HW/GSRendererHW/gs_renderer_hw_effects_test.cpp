// What the renderer asks of a draw (does it change the frame, does its depth test need the buffer, what
// its blend reads of the source, does it write a buffer a texture reads), asked while the draw is under
// way, and clears done in local memory instead of on the device.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace hw_fixture;

// What one draw answered, or should answer. When changes_frame is false the loop checks only that
// no draw reached the device, so the other two fields of such a row are never compared.
struct Answers {
    bool changes_frame, source_colour, source_alpha;
};

// Each row sets one blend equation, frame mask, vertex colour and alpha test, draws once, and
// takes the renderer's answers from inside the device's render hook. The selectors of alpha_reg
// are the GS ones in the order A, B, C, D: 0 is Cs, 1 is Cd and 2 is zero, while for C 0 is As, 1
// is Ad and 2 is FIX. So (0, 1, 0, 1) is (Cs - Cd) As + Cd.
TEST_F(RendererHW, TheDrawsEffectsAreToldFromItsFrameMaskBlendAndAlpha) {
    struct Case {
        const char* name;
        u64 alpha;
        u64 prim;
        // A set bit keeps the old bit of the frame. 0xFF000000 shields alpha, which matters for
        // the rows that change nothing: blending leaves colour alone there, but an unmasked alpha
        // would still be written.
        u32 fbmsk;
        // Alpha is the top byte. The second vertex gets this value xor 0x00010101, so 0x40808080
        // becomes 0x40818181: the colours differ while alpha is 0x40 at every vertex. The row with
        // alpha 0 depends on that, since As must be 0 over the whole draw for the blend to leave
        // Cd.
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
        // The pairs are GS register addresses and values: 0x4C is FRAME_1, 0x42 ALPHA_1 and 0x47
        // TEST_1. Further down, 0x4E is ZBUF_1, 0x06 TEX0_1 and 0x14 TEX1_1.
        base({{0x4C, frame(0, 10, PSMCT32, c.fbmsk)}, {0x42, c.alpha}, {0x47, c.test}});
        // Stays empty if the render hook does not run, which tells "not asked" apart from three
        // false answers.
        std::optional<Answers> seen;
        dev->on_render = [&] {
            seen = Answers{r->DrawChangesFrame(), r->BlendUsesSourceColour(), r->BlendReadsSourceAlpha()};
        };
        // Colours differ between the vertices' draws so that no device clear stands in for the draw.
        const HwRecordingDevice::Draw* d =
            draw(c.prim | kGouraud, {{0, 0, c.colour}, {64, 64, c.colour ^ 0x00010101u}, {0, 64, c.colour}});
        // The hook holds references to this iteration's locals, so it is taken off before they go
        // out of scope.
        dev->on_render = nullptr;
        if (!c.want.changes_frame) {
            EXPECT_EQ(d, nullptr) << "a draw that changes nothing is dropped";
            continue;
        }
        // The pointer and the optional are asserted, not expected, because the lines below
        // dereference seen.
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(seen);
        EXPECT_TRUE(seen->changes_frame);
        EXPECT_EQ(seen->source_colour, c.want.source_colour);
        EXPECT_EQ(seen->source_alpha, c.want.source_alpha);
    }
}

// ZTST 1 passes always, 2 on greater or equal, 3 on greater. With every vertex at the highest
// value the depth format can hold, "greater or equal" cannot fail, so the renderer is expected to
// hand the device 1 in place of 2. One below the top it can fail: 0xFFFE against a stored 0xFFFF.
// "Greater" at the top keeps its test as well, since it fails on an equal value.
TEST_F(RendererHW, AGreaterOrEqualTestAtTheFormatsTopIsNoTest) {
    struct Case {
        // zpsm is the ZBUF format field: 0 is 32-bit, 1 is 24-bit, 2 and 10 are the two 16-bit
        // layouts. The top is therefore 0xFFFFFFFF, 0xFFFFFF or 0xFFFF, and the same z can be the
        // top of one format and an ordinary value in another.
        u32 zpsm, z, ztst, want_ztst;
    } cases[] = {
        {2, 0xFFFF, 2, 1},         {2, 0xFFFE, 2, 2},         {1, 0xFFFFFF, 2, 1},       {1, 0xFFFFFE, 2, 2},
        {0, 0xFFFFFFFFu, 2, 1},    {0, 0xFFFFFFFEu, 2, 2},    {2, 0xFFFF, 3, 3},         {10, 0xFFFF, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ZBUF PSM " << c.zpsm << " Z " << std::hex << c.z << " ZTST " << c.ztst);
        // ZBUF holds the base in pages in its low bits, the format from bit 24 and the write mask
        // at bit 32. The mask is left clear here.
        base({{0x4E, 0x100ull | u64{c.zpsm} << 24}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, c.ztst)}});
        Gif g;
        // All three vertices share one z, so the lowest depth of the draw is the value under test.
        // The colours differ between vertices, which keeps the triangle Gouraud shaded in earnest.
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0, c.z)},
                {0x01, rgbaq(0x40, 0x40, 0x40, 0x80)}, {0x05, xyz(64, 0, c.z)}, {0x05, xyz(0, 64, c.z)}});
        const HwRecordingDevice::Draw* t = flush_batch(g);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->config.ds, nullptr);
        EXPECT_EQ(t->config.depth.ztst, c.want_ztst);
    }
}

// Two separate questions are asked of each draw: whether it writes the buffer at a given base, and
// whether it writes channels the texture in TEX0 reads. They can differ: with only alpha written
// under a 24-bit texture the buffer at base 0 is written, yet none of the colour bits that texture
// reads are.
TEST_F(RendererHW, ABufferAtABaseIsWrittenWhenTheDrawChangesWhatATextureThereReads) {
    struct Probe {
        // Counted in blocks, while FRAME and ZBUF count pages of 32 blocks. The depth buffer at
        // page 0x100 is thus probed at 0x100 * 32 = 0x2000. The probe at 0x40 is page 2, which is
        // the base of neither buffer.
        u32 base;
        // ignore_depth leaves depth writes out of the answer: the same probe at 0x2000 is true
        // without it and false with it.
        bool ignore_depth, want;
    };
    struct Case {
        const char* name;
        // 1ull << 32 in zbuf is the depth write mask. The row that writes depth leaves it clear
        // and also turns the depth test on with ZTST 1, so that every pixel passes.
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
            // Answers are appended in probe order, so seen[i] belongs to probes[i].
            for (const Probe& p : c.probes) seen.push_back(r->DrawWritesBufferAt(p.base, p.ignore_depth));
            channels = r->DrawWritesTextureChannels();
        };
        Gif g;
        // PRIM has no texture bit here: TEX0 is set only for the questions, and the triangle
        // itself samples nothing.
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0, 0x1234)},
                {0x01, rgbaq(0x40, 0x20, 0x10, 0x80)}, {0x05, xyz(64, 0, 0x1234)}, {0x05, xyz(0, 64, 0x1234)}});
        ASSERT_NE(flush_batch(g), nullptr);
        dev->on_render = nullptr;
        // Must hold before the vector is indexed. Since the hook appends on each call, an equal
        // size also shows that it ran exactly once.
        ASSERT_EQ(seen.size(), c.probes.size());
        for (size_t i = 0; i < c.probes.size(); ++i)
            EXPECT_EQ(seen[i], c.probes[i].want) << "base " << c.probes[i].base << " ignore depth " << c.probes[i].ignore_depth;
        EXPECT_EQ(channels, c.want_channels);
    }
}

// The blend uses only Cd and FIX, so with alpha masked no bit that lands in the frame depends on
// the texture. Unmasking alpha is the one change made for the second draw, and it alone brings the
// lookup back, because the alpha written is the source's and not a result of the blend.
TEST_F(RendererHW, ATextureWhoseColourAndAlphaTheDrawDoesNotUseIsNotLookedUp) {
    // (Cd - 0) FIX + Cd with alpha masked: nothing written comes from the texture.
    base({{0x4C, frame(0, 10, PSMCT32, 0xFF000000u)}, {0x42, alpha_reg(1, 2, 2, 1, 0x40)},
          {0x06, tex0_reg(0x2000, 4, PSMCT32, 8, 8)}});
    const HwRecordingDevice::Draw* d = draw(kSprite | kBlend | kTextured | kUV, {{0, 0, kWhite}, {64, 64, kWhite}},
                                            uv(64 * 16, 64 * 16));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.tex, nullptr);
    // The GS texture functions are 0 to 3; the shader's 4 stands for sampling no texture.
    EXPECT_EQ(d->config.ps.tfx, 4u);
    // Has to come before the second draw, which does look the texture up.
    EXPECT_TRUE(r->TextureCache().Sources().empty()) << "no source was made";
    // The same with alpha written: the texture's alpha is drawn, so it is looked up.
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x42, alpha_reg(1, 2, 2, 1, 0x40)}, {0x06, tex0_reg(0x2000, 4, PSMCT32, 8, 8)}});
    d = draw(kSprite | kBlend | kTextured | kUV, {{0, 0, kWhite}, {64, 64, kWhite}}, uv(64 * 16, 64 * 16));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->config.tex, nullptr);
}

// The pixel the fill leaves, from the format's rules.
u32 filled(u32 psm, u32 old, u32 value, u32 fbmsk) {
    // Works on pixels as ReadPixelOf returns them, so a 16-bit pixel is a raw 16-bit value and a
    // 24-bit one has no top byte. Any format whose pixels do not take 16 bits is handled by the
    // 32-bit path below.
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    if (e.bitsPerPixel == 16) {
        // Keeps the top five bits of each colour channel and the top bit of alpha. For the test's
        // 0x8A5C3E71: red 0x71 gives 0x000E, green 0x3E gives 0x00E0, blue 0x5C gives 0x2C00 and
        // alpha 0x8A gives 0x8000, together 0xACEE.
        const auto c5551 = [](u32 c) {
            return ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00) | ((c >> 16) & 0x8000);
        };
        // The mask is written in 32-bit layout too and goes through the same packing: 0x0000F800
        // becomes 0x03E0, the whole of green. A depth value is not packed but cut to its low 16
        // bits, 0x3E71 here.
        const u32 v = e.isDepth ? value & 0xFFFF : c5551(value), m = e.isDepth ? 0 : c5551(fbmsk);
        return (old & m) | (v & ~m & 0xFFFF);
    }
    u32 m = e.isDepth ? 0 : fbmsk;
    // The top byte of the word is not part of a 24-bit pixel. It is kept by the mask and then cut
    // from the result, so 0x8A5C3E71 is expected to read back as 0x5C3E71.
    if (e.texelBits == 24) m |= 0xFF000000u;
    return ((old & m) | (value & ~m)) & (e.texelBits == 24 ? 0xFFFFFFu : 0xFFFFFFFFu);
}

// Memory gets a known pattern, one rectangle is filled, and then two checks are made: every pixel
// of a 128x128 area through the format's own addressing, and every memory word outside the pages
// of that area. The rows mix formats with whole pages, partial rows, unaligned edges, a base off
// the page grid and a base whose pages wrap round the end of memory.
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
    // The four bytes of value differ, so swapped channels would show. bw = 2 is a width of two
    // 64-pixel pages, which makes the 128-pixel area below exactly one buffer width.
    const u32 value = 0x8A5C3E71u, bw = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PSM " << c.psm << " bp " << c.bp);
        GSLocalMemory& m = r->Memory();
        // The multiplier is odd, so modulo 2^32 no two words get the same value. A word copied
        // from anywhere else is therefore seen as a change.
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) m.vm32()[i] = i * 2654435761u;
        // A raw copy of all of memory for the check by words; old below holds the same moment read
        // as pixels. Both must be taken before the fill.
        std::vector<u32> before(m.vm32(), m.vm32() + GSLocalMemory::kSize / 4);
        std::vector<u32> old;
        const GSVector4i area{0, 0, 128, 128};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) old.push_back(m.ReadPixelOf(c.psm, x, y, c.bp, bw));
        r->FillLocalMemoryRect(c.bp, bw, c.psm, c.fbmsk, c.rect, value);
        size_t i = 0, wrong = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x, ++i) {
                // The rectangle is half open: right and bottom are the first column and row not
                // filled.
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                const u32 want = inside ? filled(c.psm, old[i], value, c.fbmsk) : old[i];
                // The counter goes up only on a mismatch, because && stops before it otherwise.
                // The first four wrong pixels are printed, while all of them are counted for the
                // check after the loop.
                if (m.ReadPixelOf(c.psm, x, y, c.bp, bw) != want && wrong++ < 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << m.ReadPixelOf(c.psm, x, y, c.bp, bw)
                                  << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
        // Outside the buffer's first 128x128 (two pages across, four down at most) nothing moved.
        const u32 pages = 8;
        size_t moved = 0;
        for (u32 w = 0; w < GSLocalMemory::kSize / 4; ++w) {
            // A block is 256 bytes, which is 64 words.
            const u32 block = w / 64;
            // Distance from the base, modulo the 0x4000 blocks of memory. With bp 0x3FE0, block 0
            // gives (0 - 0x3FE0) & 0x3FFF = 0x20, the start of the buffer's second page, so the
            // wrapped pages are skipped like the others.
            const u32 rel = (block - c.bp) & 0x3FFF;
            if (rel < pages * 32) continue;
            moved += m.vm32()[w] != before[w];
        }
        EXPECT_EQ(moved, 0u);
    }
}

// The same full-frame zero clear is sent twice. The first time no target holds the frame, so local
// memory is zeroed and no target is made. A triangle then creates the target, and the second clear
// has to go to the device.
TEST_F(RendererHW, AZeroClearOfPageRowsNoTargetHoldsIsDoneInLocalMemory) {
    // Local memory holds a picture under the frame; no target exists.
    GSLocalMemory& m = r->Memory();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) m.WritePixelOf(PSMCT32, x, y, 0x11223344u, 0, 10);
    // Emptied so that the record looked at below is one added after this point.
    r->TransferRecords().clear();
    EXPECT_EQ(full(0), nullptr) << "nothing reaches the device";
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 0, 0, 0, 10), 0u);
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 639, 447, 0, 10), 0u);
    EXPECT_EQ(m.ReadPixelOf(PSMCT32, 0, 448, 0, 10), 0x11223344u) << "below the clear";
    EXPECT_TRUE(r->TextureCache().Targets(GSTextureCache::RenderTarget).empty());
    ASSERT_FALSE(r->TransferRecords().empty());
    EXPECT_EQ(r->TransferRecords().back().kind, 3u) << "a clear record";
    // The parentheses round the rectangle keep the commas in its braces from being read as
    // separate macro arguments.
    EXPECT_EQ(r->TransferRecords().back().rect, (GSVector4i{0, 0, 640, 448}));
    // A draw over it then starts from the cleared memory.
    const HwRecordingDevice::Draw* d = draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80404040u}, {0, 64, kWhite}});
    ASSERT_NE(d, nullptr);

    // With the target there, the clear is the device's.
    const size_t before = dev->draws.size();
    const u64 clears = r->DirectClears();
    full(0);
    // The device may do the clear either as a direct clear or as a recorded draw. Adding both
    // counters accepts either way and still demands that it happened exactly once.
    EXPECT_EQ(r->DirectClears() + dev->draws.size(), clears + before + 1);
    // A clear narrower than the frame is drawn.
    base({{0x4C, frame(0x100, 10, PSMCT32)}});
    // 512 of the 640 pixels are 8 of the 10 pages in each row, so the page rows are not covered
    // whole and the clear does not qualify for local memory.
    EXPECT_NE(draw(kSprite, {{0, 0, 0}, {512, 448, 0}}), nullptr);
}

} // namespace

namespace {

using namespace hw_fixture;

// A sprite from (x, y) to (x + 32, y + 32) reading texels (u, v) on, 1:1.
Gif textured_sprite(u32 x, u32 y, u32 u, u32 v) {
    Gif g;
    // The write to register 0x05 completes a vertex with whatever colour and UV were set before
    // it, so each 0x03 must come ahead of its 0x05. The colour is set once and serves both
    // corners. UV counts sixteenths of a texel, hence the factor 16.
    g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(u * 16, v * 16)},
            {0x05, xyz(x, y, 0x1234)}, {0x03, uv((u + 32) * 16, (v + 32) * 16)}, {0x05, xyz(x + 32, y + 32, 0x1234)}});
    return g;
}

// The texture is the frame itself at base 0. In the first row texels 128 to 159 are read while
// pixels 0 to 31 are drawn, so the target can be bound as its own texture. In the second, texels 8
// to 39 overlap the drawn pixels 8 to 31 in both directions, and a copy is needed.
TEST_F(RendererHW, ADrawReadingItsOwnTargetReadsItWhereItLiesWhenItDrawsElsewhere) {
    struct Case {
        const char* name;
        u32 x, y, u, v;
        bool in_place;
    } cases[] = {
        {"reading the pixels beside the ones drawn", 0, 0, 128, 0, true},
        {"reading pixels the draw overwrites", 0, 0, 8, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base({});
        // Gives the frame a target to read from. The colour is not zero because a zero clear of a
        // frame without a target may be done in local memory and would leave none.
        full(0x40102030u);
        base({{0x06, tex0_reg(0, 10, PSMCT32, 10, 9)}});
        const HwRecordingDevice::Draw* d = flush_batch(textured_sprite(c.x, c.y, c.u, c.v));
        ASSERT_NE(d, nullptr);
        const Config& k = d->config;
        EXPECT_EQ(k.ps.tex_is_fb, 0u);
        if (c.in_place) {
            EXPECT_EQ(k.tex, k.rt);
            EXPECT_EQ(k.tex_hazard, Config::TextureHazard::RT);
            EXPECT_TRUE(k.require_one_barrier) << "one sprite cannot read what it writes";
            // A full barrier would be needed between primitives that read each other's output.
            // With one sprite, a single barrier ahead of the draw is enough to make the earlier
            // writes visible.
            EXPECT_FALSE(k.require_full_barrier);
        } else {
            EXPECT_NE(k.tex, k.rt) << "a copy";
            EXPECT_NE(k.tex, nullptr);
            EXPECT_EQ(k.tex_hazard, Config::TextureHazard::None);
        }
    }
}

} // namespace

namespace {

using namespace hw_fixture;

// The GS colours a flat primitive from its last vertex. On a device that uses the first, the
// renderer copies the last colour to the other vertices; Gouraud primitives and devices that use
// the last vertex keep the colours as sent. In the first row the reds 0x10 and 0x40 of the first
// two vertices must both become 0x70.
TEST_F(RendererHW, FlatPrimitivesTakeTheirLastVertexsColourWhereTheDeviceTakesTheFirst) {
    struct Case {
        const char* name;
        bool provoking_last;
        u64 prim;
        bool rewritten;
    } cases[] = {
        {"flat triangles on a device colouring from the first vertex", false, kTriangle, true},
        {"the same where the device colours from the last", true, kTriangle, false},
        {"flat lines", false, kLine, true},
        {"Gouraud triangles", false, kTriangle | kGouraud, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->features().provoking_vertex_last = c.provoking_last;
        base({});
        // The low three bits of PRIM are the primitive type; the flags, such as Gouraud, lie above
        // them.
        const bool line = (c.prim & 7) == kLine;
        Gif g;
        g.regs({{0x00, c.prim}});
        const u32 colours[] = {0x80102030u, 0x80405060u, 0x80708090u};
        const std::array<u32, 2> at[] = {{0, 0}, {64, 8}, {8, 64}};
        for (u32 i = 0; i < (line ? 2u : 3u); ++i)
            g.regs({{0x01, rgbaq(colours[i] & 0xFF, (colours[i] >> 8) & 0xFF, (colours[i] >> 16) & 0xFF, 0x80)},
                    {0x05, xyz(at[i][0], at[i][1], 0)}});
        const HwRecordingDevice::Draw* d = flush_batch(g);
        ASSERT_NE(d, nullptr);
        ASSERT_GE(d->indices.size(), line ? 2u : 3u);
        // Reached through the index list, since it is the order of indices and not of stored
        // vertices that decides which vertex comes last in the primitive.
        const GSVertex& last = d->vertices[d->indices[line ? 1 : 2]];
        const u32 last_colour = colours[line ? 1 : 2];
        EXPECT_EQ(last.R, last_colour & 0xFF);
        // Covers every vertex but the last, which was checked above. Red differs in all three
        // colours, so comparing it alone tells them apart.
        for (size_t k = 0; k + 1 < (line ? 2u : 3u); ++k) {
            const GSVertex& v = d->vertices[d->indices[k]];
            if (c.rewritten) EXPECT_EQ(v.R, last_colour & 0xFF) << "vertex " << k;
            else EXPECT_EQ(v.R, colours[k] & 0xFF) << "vertex " << k;
        }
    }
}

// U is in sixteenths of a texel. A 10-pixel sprite with U 0 to 160 spans 10 texels, and its end
// moves back half a texel to 152. With U up to 200 it spans 12.5 texels, 2.5 more than its pixels,
// and is left alone. In the nearest row both ends are half a texel off, so 8 and 520 snap to 0 and
// 512, 32 texels for 32 pixels.
TEST_F(RendererHW, UpscaledSpriteCopiesRoundTheirTexelsAsTheOptionAsks) {
    struct Case {
        const char* name;
        s8 option;
        bool bilinear;
        u32 x1, u0, u1;
        u32 want_u0, want_u1;
    } cases[] = {
        {"bilinear: the end half a texel in", 2, true, 10, 0, 160, 0, 152},
        {"bilinear, the span wider than the sprite by more than two pixels", 2, true, 10, 0, 200, 0, 200},
        {"nearest: snapped to the covered texels", 1, false, 32, 8, 520, 0, 512},
        {"nearest under option 1 only when not bilinear", 1, true, 32, 8, 520, 8, 520},
        {"option off", 0, false, 32, 8, 520, 8, 520},
    };
    GSConfig.upscale_multiplier = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSConfig.UserHacks_round_sprite_offset = c.option;
        // Bit 5 of TEX1 selects linear filtering for magnification.
        base({{0x06, tex0_reg(0x2000, 10, PSMCT32, 10, 10)}, {0x14, c.bilinear ? u64{1} << 5 : 0}});
        Gif g;
        // The table's U values are already in sixteenths, so they are not multiplied here, unlike
        // the V of 16 texels.
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(c.u0, 0)},
                {0x05, xyz(0, 0)}, {0x03, uv(c.u1, 16 * 16)}, {0x05, xyz(c.x1, 16)}});
        const HwRecordingDevice::Draw* d = flush_batch(g);
        ASSERT_NE(d, nullptr);
        // The lowest and highest U are taken over all vertices, so the check does not depend on
        // how many the sprite was turned into or in what order. The start values are the two ends
        // of the 16-bit range.
        u32 lo = 0xFFFF, hi = 0;
        for (const GSVertex& v : d->vertices) {
            lo = std::min<u32>(lo, v.U);
            hi = std::max<u32>(hi, v.U);
        }
        EXPECT_EQ(lo, c.want_u0);
        EXPECT_EQ(hi, c.want_u1);
    }
    GSConfig.UserHacks_round_sprite_offset = 0;
}

} // namespace

namespace {

using namespace hw_fixture;

// Fixture for draws whose frame or depth buffer begins inside a target made for another base, with
// the texture-inside-target option switched on.
class TargetsHoldingOtherBuffers : public RendererHW {
protected:
    void SetUp() override {
        RendererHW::SetUp();
        // Set after the base class has run its own SetUp, so nothing done there to GSConfig can
        // undo it.
        GSConfig.UserHacks_TextureInsideRt = 1;
    }
    // A Gouraud triangle over (0, 0)-(64, 64) at depth z.
    const HwRecordingDevice::Draw* triangle(u32 z = 0x1234) {
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0, z)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(64, 0, z)}, {0x05, xyz(0, 64, z)}});
        return flush_batch(g);
    }
    // Two Gouraud triangles over the whole 640x448 frame at depth z.
    void cover(u32 z = 0x777) {
        // The triangles share the diagonal from (640, 0) to (0, 448), and the second colour stays
        // in force for the last five vertices. The return type is void because ASSERT_NE needs it;
        // a failure leaves only this helper, and the calling test carries on.
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0, z)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0, z)}, {0x05, xyz(0, 448, z)},
                {0x05, xyz(640, 0, z)}, {0x05, xyz(640, 448, z)}, {0x05, xyz(0, 448, z)}});
        ASSERT_NE(flush_batch(g), nullptr);
    }
    // The topmost Y the draw uses, in sixteenths of a pixel. Only vertices reached by an index
    // count; a draw with no indices gives 0xFFFF.
    static u32 min_y(const HwRecordingDevice::Draw& d) {
        u32 y = 0xFFFF;
        for (const u16 i : d.indices) y = std::min<u32>(y, d.vertices[i].Y);
        return y;
    }
};

TEST_F(TargetsHoldingOtherBuffers, ADrawIntoATargetStartingPagesBeforeItsFrameIsMovedToWhereItsFrameLies) {
    // A 640x448 frame at page 0, then a frame two page rows (64 lines) further on, inside it.
    base({});
    cover();
    GSTexture* const whole = dev->draws.back().config.rt;
    base({{0x4C, frame(20, 10, PSMCT32)}});
    const HwRecordingDevice::Draw* d = triangle();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->config.rt, whole) << "drawn into the target holding the frame";
    // The triangle was sent with its top at Y 0; 64 * 16 = 1024 is the same place counted from the
    // top of the larger target.
    EXPECT_EQ(min_y(*d), 64u * 16) << "drawn 64 lines down its target";
    EXPECT_EQ(r->DrawRect().top, 64);
    EXPECT_EQ(r->m_prev_env.CTXT[0].scissor_px[3], 448) << "the batch's scissor is as it was";
}

TEST_F(TargetsHoldingOtherBuffers, ADepthBufferAtAnotherPlaceThanItsFrameGetsASurfaceOfItsOwn) {
    // A depth target over 640x448 at page 0x100, then a draw whose frame has its own target while its
    // depth buffer starts two page rows into the depth target.
    base({{0x4C, frame(0, 10, PSMCT32)}, {0x4E, 0x100ull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    // 640x448 is 10 x 14 = 140 pages, so this depth target spans pages 0x100 to 0x18B. The next
    // frame, at 0x1A0, lies past it and gets a target of its own, while the next depth buffer, at
    // 0x114, lies within it.
    cover();
    GSTexture* const depth = dev->draws.empty() ? nullptr : dev->draws.back().config.ds;
    base({{0x4C, frame(0x1A0, 10, PSMCT32)}, {0x4E, 0x100ull + 20}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 2)}});
    // Depth 0x2000 passes the "greater or equal" test against the 0x777 left by cover().
    const HwRecordingDevice::Draw* d = triangle(0x2000);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->config.ds, nullptr);
    GSTextureCache::Target* ds = nullptr;
    for (GSTextureCache::Target* t : r->TextureCache().Targets(GSTextureCache::DepthStencil)) {
        EXPECT_NE(t->Tbp(), (0x100u + 20) * 32) << "no depth target of its own";
        if (t->Tbp() == 0x100 * 32) ds = t;
    }
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(ds->m_texture, depth);
    EXPECT_EQ(min_y(*d), 0u) << "drawn where its frame is";
    EXPECT_NE(d->config.ds, ds->m_texture) << "a surface of its own";
    EXPECT_EQ(d->config.ds->GetWidth(), d->config.rt->GetWidth());
    EXPECT_GE(ds->m_valid.bottom, 64 + 64) << "what it drew is the depth target's, 64 lines down";
}

} // namespace

namespace {

using namespace hw_fixture;

// A Gouraud quad over (0, 0)-(w, h) with the given alpha, so that no clear stands in for it.
const HwRecordingDevice::Draw* gouraud_quad(RendererHW& t, u32 w, u32 h, u32 a) {
    Gif g;
    // Both colours carry the same alpha, so the alpha drawn is uniform over the quad although the
    // colour varies.
    g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, a)}, {0x05, xyz(0, 0, 0x10)},
            {0x01, rgbaq(0x20, 0x40, 0x80, a)}, {0x05, xyz(w, 0, 0x10)}, {0x05, xyz(0, h, 0x10)},
            {0x05, xyz(w, 0, 0x10)}, {0x05, xyz(w, h, 0x10)}, {0x05, xyz(0, h, 0x10)}});
    return t.flush_batch_public(g);
}

// Where a pixel lies in memory depends on the buffer width, so after a width change the alpha bits
// a draw does not write no longer belong to the same pixels. Each half of alpha is tracked apart:
// mask 0xF0000000 keeps the high four bits, which become invalid, while the low four are written
// and stay valid. With no mask both are written and both stay.
TEST_F(RendererHW, AFoundTargetTakesTheDrawsWidthAndAWidthChangeDropsTheAlphaItKeeps) {
    struct Case {
        const char* name;
        u32 fbw, fbmsk;
        bool alpha_low, alpha_high;
        // The width is in 64-pixel pages, so 5 gives 320. The valid area is cut to the new width,
        // not to the 64x64 quad that was drawn.
        int valid_right;
    } cases[] = {
        {"the same width keeps everything", 10, 0xFF000000u, true, true, 640},
        {"half the width with all of alpha kept", 5, 0xFF000000u, false, false, 320},
        {"half the width with the high alpha bits kept", 5, 0xF0000000u, true, false, 320},
        {"half the width, alpha written", 5, 0, true, true, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row without targets, so that the width and alpha flags of the row before
        // cannot carry over.
        r->PurgeTextureCache(true, true, true);
        base({{0x4E, 0x100ull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
        ASSERT_NE(gouraud_quad(*this, 640, 448, 0x80), nullptr);
        GSTextureCache::Target* t = frame_target(*r);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->m_valid_alpha_low && t->m_valid_alpha_high);
        base({{0x4C, frame(0, c.fbw, PSMCT32, c.fbmsk)}, {0x4E, 0x100ull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
        ASSERT_NE(gouraud_quad(*this, 64, 64, 0x80), nullptr);
        // The same object must be found again; a new target would make the checks on t below
        // meaningless.
        ASSERT_EQ(frame_target(*r), t);
        EXPECT_EQ(t->Bw(), c.fbw);
        EXPECT_EQ(t->m_valid_alpha_low, c.alpha_low);
        EXPECT_EQ(t->m_valid_alpha_high, c.alpha_high);
        EXPECT_EQ(t->m_valid.right, c.valid_right);
    }
}

TEST_F(RendererHW, ATwentyFourBitDrawGrowingATargetWithAlphaLoadsThatAlphaFromLocalMemory) {
    // A 32-bit target 64 lines tall with alpha; local memory below it holds alpha 0x40.
    for (int y = 64; y < 128; ++y)
        for (int x = 0; x < 640; ++x) r->Memory().WritePixelOf(PSMCT32, x, y, 0x40112233u, 0, 10);
    ASSERT_NE(gouraud_quad(*this, 640, 64, 0x80), nullptr);
    GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    // The target has to be shorter than 128 lines here, or the next draw would not make it grow.
    ASSERT_LT(t->m_unscaled_height, 128);
    // A 24-bit frame reaching line 128.
    base({{0x4C, frame(0, 10, PSMCT24)}});
    // 64 pixels wide but 128 lines tall: it forces the growth while leaving most of the new area
    // undrawn.
    ASSERT_NE(gouraud_quad(*this, 64, 128, 0x80), nullptr);
    ASSERT_EQ(frame_target(*r), t);
    // The pixels are read straight from the texture, which works only for the CPU-backed kind; for
    // another kind the cast gives null and the test stops.
    auto* tex = dynamic_cast<GSTextureCPU*>(t->m_texture);
    ASSERT_NE(tex, nullptr);
    ASSERT_GE(tex->GetHeight(), 128);
    EXPECT_EQ(tex->Row32(100)[320] >> 24, 0x40u) << "the grown area's alpha is local memory's";
    EXPECT_EQ(tex->Row32(100)[320] & 0xFFFFFF, 0x112233u);
}

} // namespace

namespace {

using namespace hw_fixture;

// Frame and depth buffer share page 0, so a sprite that writes both would write the same memory
// twice. Depth is kept if a depth target already holds the base, or if 16-bit colour faces 32-bit
// depth; the other aligned rows keep colour. With its left edge at 8 the sprite is off the page
// grid and both writes stay.
TEST_F(RendererHW, AClearOfAFrameAndADepthBufferAtOneBaseKeepsOneOfTheTwoWrites) {
    struct Case {
        const char* name;
        u32 fpsm, zpsm, x0;
        bool deep_depth_target;
        bool colour;
        // 1 means depth must be written, 0 that it must not. For -1 only the draw's ZBUF register
        // is checked, to see that its mask bit was not set.
        int depth; // -1: left to the cache (both buffers at one base)
    } cases[] = {
        {"32-bit colour and depth: the colour", PSMCT32, 0, 0, false, true, 0},
        {"32-bit colour over 24-bit depth: the colour", PSMCT32, 1, 0, false, true, 0},
        {"16-bit colour over 32-bit depth: the depth", PSMCT16, 0, 0, false, false, 1},
        {"a depth target already holding the base: the depth", PSMCT32, 0, 0, true, false, 1},
        {"off the 64-pixel grid: neither dropped", PSMCT32, 0, 8, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->PurgeTextureCache(true, true, true);
        if (c.deep_depth_target) {
            // A depth buffer over the whole frame at page 0.
            base({{0x4C, frame(0x100, 10, PSMCT32)}, {0x4E, u64{c.zpsm} << 24}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
            // The frame was put at page 0x100 for this draw, so page 0 gets a depth target and no
            // colour target.
            Gif g;
            g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0, 0x10)},
                    {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0, 0x10)}, {0x05, xyz(0, 448, 0x10)}});
            ASSERT_NE(flush_batch(g), nullptr);
        }
        base({{0x4C, frame(0, 10, c.fpsm)}, {0x4E, u64{c.zpsm} << 24}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
        Gif g;
        g.regs({{0x00, kSprite}, {0x01, rgbaq(0x10, 0x20, 0x30, 0x80)}, {0x05, xyz(c.x0, 0, 0x1234)},
                {0x05, xyz(64, 64, 0x1234)}});
        const HwRecordingDevice::Draw* d = flush_batch(g);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.rt != nullptr, c.colour);
        // Depth counts as written only with a surface bound and its write enable on; either one
        // missing means it was dropped.
        if (c.depth >= 0) EXPECT_EQ(d->config.ds != nullptr && d->config.depth.zwe, c.depth == 1);
        else EXPECT_FALSE((r->DrawRegisters().zbuf >> 32) & 1) << "depth not masked";
    }
}

} // namespace

namespace {

using namespace hw_fixture;

// A palette is 16 entries wide, and 16x16 holds 256 of them. Option 1 takes the 16x16 sprite in a
// one-page frame but not one 17 wide. Option 2 takes a line in a one-page frame, and leaves the
// same sprite, or a line in a two-page frame, to the device.
TEST_F(RendererHW, SmallDrawsIntoPaletteMemoryAreDrawnOnTheCPUWithTheOption) {
    struct Case {
        const char* name;
        u8 option;
        u64 prim;
        u32 x1, y1, fbw;
        bool on_cpu;
    } cases[] = {
        {"a 16x16 sprite into a one-page frame", 1, kSprite, 16, 16, 1, true},
        {"the same without the option", 0, kSprite, 16, 16, 1, false},
        {"a width that is no palette's", 1, kSprite, 17, 16, 1, false},
        {"a line into a frame two pages wide under the second way", 2, kLine, 16, 1, 2, false},
        {"a line under the second way", 2, kLine, 16, 1, 1, true},
        {"a sprite away from the palette under the second way", 2, kSprite, 16, 16, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSConfig.UserHacks_CPUCLUTRender = c.option;
        base({{0x4C, frame(0x50, c.fbw, PSMCT32)}});
        // Zeroed for each row, because an earlier row may have left the expected colour at this
        // same pixel.
        r->Memory().WritePixelOf(PSMCT32, 4, 0, 0, 0x50 * 32, c.fbw);
        const size_t before = dev->draws.size();
        Gif g;
        g.regs({{0x00, c.prim}, {0x01, rgbaq(0x11, 0x22, 0x33, 0x44)}, {0x05, xyz(0, 0, 0)},
                {0x05, xyz(c.x1, c.y1, 0)}});
        gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        // No new draw on the device means that the CPU did the work; the pixel check below then
        // shows that it was done at all.
        EXPECT_EQ(dev->draws.size() == before, c.on_cpu);
        // Pixel (4, 0) is covered by the sprite and by the line from (0, 0) to (16, 1) alike. Red
        // 0x11 is the lowest byte and alpha 0x44 the highest.
        if (c.on_cpu) EXPECT_EQ(r->Memory().ReadPixelOf(PSMCT32, 4, 0, 0x50 * 32, c.fbw), 0x44332211u);
    }
    GSConfig.UserHacks_CPUCLUTRender = 0;
}

} // namespace

namespace {

using namespace hw_fixture;

// The texels read, 128 to 159, never overlap the pixels drawn, 0 to 31, so it is the depth write
// alone that decides. A read-only depth buffer can be bound as texture and depth at once; one
// being written needs a separate texture.
TEST_F(RendererHW, ADrawReadingItsOwnDepthReadsItInPlaceOnlyWhenItDoesNotWriteIt) {
    struct Case {
        const char* name;
        u32 ztst;
        bool zmsk;
        bool in_place;
    } cases[] = {
        {"depth tested, not written", 2, true, true},
        {"depth written", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->PurgeTextureCache(true, true, true);
        // A depth target at page 0x100 over the frame.
        base({{0x4E, 0x100ull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
        Gif g;
        g.regs({{0x00, kTriangle | kGouraud}, {0x01, rgbaq(0x80, 0x40, 0x20, 0x80)}, {0x05, xyz(0, 0, 0x10)},
                {0x01, rgbaq(0x20, 0x40, 0x80, 0x80)}, {0x05, xyz(640, 0, 0x10)}, {0x05, xyz(0, 448, 0x10)}});
        // Leaves a depth target at page 0x100 holding 0x10, which the sprite's 0x20 passes under
        // ZTST 2.
        ASSERT_NE(flush_batch(g), nullptr);
        // Drawn with that depth as its texture, reading texels beside the ones it draws.
        base({{0x4E, 0x100ull | u64{c.zmsk} << 32}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, c.ztst)},
              {0x06, tex0_reg(0x100 * 32, 10, PSMZ32, 10, 9)}});
        Gif t;
        t.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(128 * 16, 0)},
                {0x05, xyz(0, 0, 0x20)}, {0x03, uv(160 * 16, 32 * 16)}, {0x05, xyz(32, 32, 0x20)}});
        const HwRecordingDevice::Draw* d = flush_batch(t);
        ASSERT_NE(d, nullptr);
        // Both pointers must be non-null first: two nulls would compare equal below and pass for
        // reading in place.
        ASSERT_NE(d->config.ds, nullptr);
        ASSERT_NE(d->config.tex, nullptr);
        EXPECT_EQ(d->config.tex == d->config.ds, c.in_place);
    }
}

} // namespace
