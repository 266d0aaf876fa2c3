/*
 * Asks a GS questions about a batch of primitives and compares the answers with ones worked out by
 * hand. Overlap, alpha and opacity questions go through gs.ask, which must be set before the batch
 * is flushed; its lambda stores the answer in locals that are checked afterwards. Mip levels are
 * asked directly, with no draw.
 */
#include "tests/GS/gs_test_support.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>


namespace {

using namespace gs_test;

void sprites(GSState& gs, std::initializer_list<std::array<u32, 4>> rects, u64 prim = 6, u32 alpha = 0x80) {
    Gif g;
    // 0x1A takes the attributes from PRIM itself; without it bits such as ABE in prim would be
    // ignored.
    g.regs({{0x40, gif_test::scissor(0, 1023, 0, 1023)}, {0x1A, 1}, {0x00, prim}, {0x01, gif_test::rgbaq(1, 2, 3, alpha)}});
    for (const auto& r : rects) g.regs({{0x05, gif_test::xyz(r[0], r[1])}, {0x05, gif_test::xyz(r[2], r[3])}});
    send(gs, g);
    gs.Flush(GSFlushContextChange);
}

TEST(GSStateQueries, OverlapOfSpritesAndTheirRuns) {
    Asking gs;
    u8 result = 0;
    gs.ask = [&](GSState& s) { result = s.PrimitiveOverlap(true, true, 1.0f, nullptr); };
    // The three sprites share edges but no pixel: result 2 and one run of 3. The two equal sprites
    // below give 1 and a run each.
    sprites(gs, {{0, 0, 8, 8}, {8, 0, 16, 8}, {0, 8, 8, 16}});
    EXPECT_EQ(result, 2);
    EXPECT_EQ(gs.m_run_lengths, std::vector<u64>{3});
    sprites(gs, {{0, 0, 10, 10}, {0, 0, 10, 10}});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gs.m_run_lengths, (std::vector<u64>{1, 1}));
    EXPECT_EQ(gs.m_run_rects[0], (GSVector4i{-1, -1, 11, 11})); // 12.4 units 0..160
}

TEST(GSStateQueries, MipLevelsTakeTheirBasesAndShrink) {
    Asking gs;
    Gif g;
    g.regs({{0x06, gif_test::tex0(100, 4, 0, 8, 6, 1, 0)}, {0x34, 200 | 2ull << 14 | 300ull << 20 | 1ull << 34}});
    send(gs, g);
    // No draw has chosen a context, so the test sets it by hand.
    gs.m_context = &gs.m_env.CTXT[0];
    EXPECT_EQ(gs.GetTex0ForMipLevel(0), gs.m_env.CTXT[0].TEX0);
    const u64 l2 = gs.GetTex0ForMipLevel(2);
    EXPECT_EQ(l2 & 0x3FFF, 300u);
    // Level 2 lowers both size exponents by 2, TW 8 to 6 and TH 6 to 4. At level 7 TH would be 6 -
    // 7, so it stops at 0.
    EXPECT_EQ((l2 >> 26) & 15, 6u);
    EXPECT_EQ((l2 >> 30) & 15, 4u);
    LogCapture log;
    const u64 l7 = gs.GetTex0ForMipLevel(7);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"GS: Invalid guest lod setting."});
    EXPECT_EQ((l7 >> 26) & 15, 1u);
    EXPECT_EQ((l7 >> 30) & 15, 0u);
}

TEST(GSStateQueries, AlphaTestsThatCanBeDropped) {
    struct Case {
        u32 alpha_a, alpha_b;
        u64 test;
        bool dropped;
        u32 fm, zm;
        u64 prim = 3;
    };
    const u64 geq80 = 1 | 5 << 1 | 0x80 << 4; // ATE, GEQUAL, AREF 0x80, AFAIL KEEP
    const u64 geq81 = 1 | 5 << 1 | 0x81 << 4;
    const Case cases[] = {
        {0x80, 0x80, geq80, true, 0, 0},
        {0x80, 0x80, geq81, true, 0xFFFFFFFF, 0xFFFFFFFF}, // always fails: nothing is written
        {0x40, 0xC0, geq80, false, 0, 0, 3 | 1 << 3},      // mixed across a Gouraud triangle
        {0x40, 0xC0, geq80, true, 0, 0},                   // flat: the third vertex's alpha alone
        {0x80, 0x80, 1 | 1 << 1, true, 0, 0},              // ALWAYS
    };
    for (const Case& c : cases) {
        Asking gs;
        bool dropped = false;
        // The masks start at 0, so a test that fails everywhere shows up as all ones, and one that
        // passes leaves them alone.
        u32 fm = 0, zm = 0;
        gs.ask = [&](GSState& s) { dropped = s.TryAlphaTest(fm, zm); };
        Gif g;
        // Two vertices carry alpha_a and the third alpha_b; 0x40 to 0xC0 spans the reference 0x80,
        // so the Gouraud case cannot be decided.
        g.regs({{0x40, gif_test::scissor(0, 63, 0, 63)}, {0x47, c.test}, {0x1A, 1}, {0x00, c.prim}, {0x01, gif_test::rgbaq(0, 0, 0, c.alpha_a)},
                {0x05, gif_test::xyz(0, 0)}, {0x05, gif_test::xyz(8, 0)}, {0x01, gif_test::rgbaq(0, 0, 0, c.alpha_b)},
                {0x05, gif_test::xyz(0, 8)}});
        send(gs, g);
        gs.Flush(GSFlushContextChange);
        EXPECT_EQ(dropped, c.dropped) << std::hex << c.test;
        EXPECT_EQ(fm, c.fm);
        EXPECT_EQ(zm, c.zm);
    }
}

TEST(GSStateQueries, OpaqueBlends) {
    Asking gs;
    bool opaque = false, flat = false;
    gs.ask = [&](GSState& s) {
        opaque = s.IsOpaque();
        flat = s.IsFlatColor();
    };
    sprites(gs, {{0, 0, 8, 8}});
    EXPECT_TRUE(opaque); // no blending
    EXPECT_TRUE(flat);
    Gif g;
    g.regs({{0x42, 0 | 1 << 2 | 0 << 4 | 1 << 6}}); // (Cs - Cd) x As + Cd
    send(gs, g);
    sprites(gs, {{0, 0, 8, 8}}, 6 | 1 << 6, 0x80);
    EXPECT_TRUE(opaque); // As is 1.0
    // 0x40 is 0.5, so the result is half Cd and the destination matters.
    sprites(gs, {{0, 0, 8, 8}}, 6 | 1 << 6, 0x40);
    EXPECT_FALSE(opaque);
}

} // namespace
