/*
 * Feeds register writes to a GS as text scripts or GIF packets and checks which vertices are kept,
 * which primitives are culled and when a batch is flushed into a draw. The completing vertex of a
 * primitive adds its indices unless the primitive is culled; a vertex with ADC or from XYZ3 can
 * serve as a corner but does not draw the primitive it ends. Scripts ending in FLUSH are judged by
 * their draws, most others by the pending state in m_vertex and m_index. Positions are in 1/16
 * pixel and have the offset register subtracted.
 */
#include "tests/GS/gs_register_script.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace gs_test;

// GSConfig and g_gs_renderer_code are globals that outlive the fixture, so TearDown puts the
// default options and code 13 back. SetUp leaves the renderer code alone: tests that need the
// native rounding of 13 without setting it rely on that reset.
struct VertexKick : ::testing::Test {
    GSRendererRecording gs;
    void SetUp() override { GSConfig = ZamrixConfig::GSOptions(); }
    void TearDown() override {
        GSConfig = ZamrixConfig::GSOptions();
        g_gs_renderer_code = 13;
    }
    std::vector<std::string> run(const std::string& script) { return run_register_script(gs, script); }
};

// X goes into the low 16 bits and Y into the next 16, with Z left at 0. Both must be from 0 to
// 65535, as a negative x would fill the Y bits with ones; tests that reach left of the screen add
// an offset of 1600.
std::string xyz(int x, int y) { return std::to_string(static_cast<u32>(x) | static_cast<u32>(y) << 16); }

// Scissor (0, 0, 99, 99) under an offset of 1600: the cull rectangle of points is half a pixel wider.
constexpr const char* kPointSetup = "SCISSOR_1 0x0063000000630000\nXYOFFSET_1 0x0000064000000640\nPRIM 0\n";

TEST_F(VertexKick, PointsAtTheScissorEdges) {
    struct Case {
        int x;
        bool drawn;
    };
    // Less the offset these are -8, 1591, -9 and 1592. The last pixel, 99, ends before 99.5 * 16 =
    // 1592, so 3191 is still drawn and 3192 is culled.
    const Case cases[] = {{1592, true}, {3191, true}, {1591, false}, {3192, false}};
    for (const Case& c : cases) {
        GSRendererRecording fresh;
        const std::string script = std::string(kPointSetup) + "XYZ2 " + xyz(c.x, 1700) + "\nFLUSH\n";
        const auto draws = run_register_script(fresh, script);
        EXPECT_EQ(draws.size(), c.drawn ? 1u : 0u) << c.x;
    }
    // A point's rectangle is its pixel, clamped into the pixel scissor.
    EXPECT_EQ(run(std::string(kPointSetup) + "XYZ2 " + xyz(1600 + 16 * 5, 1600 + 16 * 7) +
                  "\nFLUSH\n"),
              (std::vector<std::string>{"4 1 1 5,7,6,8"}));
}

TEST_F(VertexKick, PointsThatDoNotKick) {
    const std::string xy = xyz(1600 + 32, 1600 + 32);
    // Under an empty scissor, with ADC, or through XYZ3: the current vertex changes, nothing is kept.
    EXPECT_TRUE(run("SCISSOR_1 0x0063000000630064\nXYOFFSET_1 0x0000064000000640\nPRIM 0\nXYZ2 " + xy + "\nFLUSH\n").empty());
    EXPECT_TRUE(run(std::string(kPointSetup) + "PACKED XYZ2 " + std::to_string((1600 + 32) | u64(1600 + 32) << 32) +
                    " 0x0000800000000000\nXYZ3 " + xy + "\nFLUSH\n")
                    .empty());
    EXPECT_EQ(gs.m_v.X, 1600 + 32);
    EXPECT_EQ(gs.m_vertex.tail, 0u);
}

TEST_F(VertexKick, AnotherPrimClassFlushesAtTheNextVertexEvenWithAdc) {
    // The script has no FLUSH, so the draw must come from the change to lines, although the vertex
    // after it carries ADC. Its rectangle holds the point at 32 / 16 = 2 and not the later vertex
    // at 3.
    const auto draws = run(std::string(kPointSetup) + "XYZ2 " + xyz(1600 + 32, 1600 + 32) +
                           "\nPRIM 1\nPACKED XYZ2 " + std::to_string((1600 + 48) | u64(1600 + 48) << 32) +
                           " 0x0000800000000000\n");
    EXPECT_EQ(draws, (std::vector<std::string>{"4 1 1 2,2,3,3"}));
}

TEST_F(VertexKick, ReservedTypeKeepsNoVertex) {
    EXPECT_TRUE(run("SCISSOR_1 0x01DF0000027F0000\nPRIM 7\nXYZ2 0x00100010\nXYZ2 0x00200020\nXYZ2 0x00300010\nFLUSH\n").empty());
    EXPECT_EQ(gs.m_vertex.tail, 0u);
    EXPECT_EQ(gs.m_v.Y, 0x30);
}

TEST_F(VertexKick, VertexRunsReplaceAZeroQOnlyInTheVertex) {
    const auto draws = run(std::string(kPointSetup) + "RUN 0x3F8000003F000000 0 0x80402010 " +
                           std::to_string((1600 + 32) | u64(1600 + 32) << 32) + " 0\nFLUSH\n");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(std::bit_cast<u32>(gs.m_q), 0u);
    // 0x00800000 is the smallest normal float, so 1 / Q stays finite for the stored vertex, while
    // m_q keeps the zero as written.
    EXPECT_EQ(std::bit_cast<u32>(gs.m_v.Q), 0x00800000u);
    EXPECT_EQ(gs.m_v.R, 0x10);
    EXPECT_EQ(gs.m_v.A, 0x80);
}

TEST_F(VertexKick, TheVertexCountLimitFlushesWithTheLastPoint) {
    std::string script = std::string(kPointSetup);
    // i % 90 keeps x in pixels 0 to 89, inside the scissor, so no point is culled. Without a FLUSH
    // the draw can come from the limit alone, and it includes the 16379th point.
    for (int i = 0; i < 16379; ++i) script += "XYZ2 " + xyz(1600 + 16 * (i % 90), 1600 + 16) + "\n";
    const auto draws = run(script);
    ASSERT_EQ(draws.size(), 1u);
    // 32768 stands where a draw made by FLUSH has 4. The 17 characters leave out the rectangle.
    EXPECT_EQ(draws[0].substr(0, 17), "32768 16379 16379");
}

TEST_F(VertexKick, DepthLimitOnA32BitZBufferOfTheHardwareRenderer) {
    struct Case {
        u8 limit;
        u32 zpsm;
        u8 renderer;
        u32 stored;
    };
    // Limit 1 moves Z down by 8 bits but keeps its own low byte: 0xAABBCCDD becomes 0x00AABB00 |
    // 0xDD. Limit 2 clears the top byte. Limit 0, renderer 13 or a ZBUF format of 2 leaves the
    // value whole.
    const Case cases[] = {
        {1, 1, 14, 0x00AABBDD}, {2, 1, 14, 0x00BBCCDD}, {1, 2, 14, 0xAABBCCDD}, {1, 1, 13, 0xAABBCCDD}, {0, 0, 14, 0xAABBCCDD},
    };
    for (const Case& c : cases) {
        GSConfig.UserHacks_Limit24BitDepth = c.limit;
        g_gs_renderer_code = c.renderer;
        GSRendererRecording fresh;
        run_register_script(fresh, std::string(kPointSetup) + "ZBUF_1 " + std::to_string(u64(c.zpsm) << 24) + "\nXYZ2 " +
                                       std::to_string((1600 + 32) | u64(1600 + 32) << 16 | u64(0xAABBCCDD) << 32) + "\n");
        EXPECT_EQ(fresh.m_vertex.buff[0].Z, c.stored) << int(c.limit) << " " << c.zpsm << " " << int(c.renderer);
    }
}

TEST_F(VertexKick, RegisterChangesFlushOnlyWhenTheyMatter) {
    struct Case {
        const char* name;
        const char* change;
        bool flushes;
    };
    constexpr const char* kTri = "XYZ2 0x00100010\nXYZ2 0x00100100\nXYZ2 0x01000010\n";
    // PRIM 0xB is type 3 plus the IIP bit. TEST 0x1 makes the alpha test fail everywhere and write
    // nothing, so moving FRAME cannot matter; 0x1001 fails too, but FB_ONLY still writes colour.
    // PRIM 3 has texturing off, which makes TEX1 and TEXA irrelevant.
    const Case cases[] = {
        {"IIP", "PRIM 0xB", true},
        {"nothing in PRIM", "PRIM 3", false},
        {"FRAME with the frame never written", "TEST_1 0x1\nFRAME_1 0x20", false},
        {"FRAME written through FB_ONLY", "TEST_1 0x1001\nFRAME_1 0x20", true},
        {"TEX1 untextured", "TEX1_1 0x4", false},
        {"TEXA untextured", "TEXA 0x80", false},
        {"DTHE", "DTHE 1", true},
    };
    for (const Case& c : cases) {
        GSRendererRecording fresh;
        // The TEST change of a case is made before the batch begins, so that it is part of the batch.
        std::string script = "SCISSOR_1 0x01DF0000027F0000\nPRMODECONT 1\nPRIM 3\n";
        const std::string change = c.change;
        const size_t nl = change.find('\n');
        if (nl != std::string::npos) script += change.substr(0, nl) + "\n";
        // A triangle follows the change because a flush may wait for the next vertex. With no
        // FLUSH at the end, one draw means the change split the batch, and none means both
        // triangles are still pending.
        script += kTri + (nl != std::string::npos ? change.substr(nl + 1) : change) + "\n" + kTri;
        const auto draws = run_register_script(fresh, script);
        EXPECT_EQ(draws.size(), c.flushes ? 1u : 0u) << c.name;
    }
}

// One primitive in a fresh GS under a scissor and an offset of 1600, vertices offset-relative in 1/16 pixel.
// Checks the draw it makes (none when not drawn) and that nothing stays pending.
template <size_t N>
void expect_primitive(const char* name, u32 prim, const char* scissor, const int (&v)[N][2], bool drawn,
                      const GSVector4i& rect) {
    GSRendererRecording fresh;
    std::string script = std::string("SCISSOR_1 ") + scissor + "\nXYOFFSET_1 0x0000064000000640\nPRIM " +
                         std::to_string(prim) + "\n";
    // Adding the offset back keeps negative test coordinates valid in the register: -40 is written
    // as 1560.
    for (const auto& p : v) script += "XYZ2 " + xyz(1600 + p[0], 1600 + p[1]) + "\n";
    run_register_script(fresh, script + "FLUSH\n");
    // A failed ASSERT leaves this helper alone, so the caller goes on with its next case.
    ASSERT_EQ(fresh.Draws().size(), drawn ? 1u : 0u) << name;
    if (drawn) {
        EXPECT_EQ(fresh.Draws()[0].rect, rect) << name;
        EXPECT_EQ(fresh.Draws()[0].indices, N) << name;
    }
    EXPECT_EQ(fresh.m_vertex.tail, 0u) << name;
}

// A renderer that draws AA1 coverage.
class CoverageRecording final : public GSRenderer {
public:
    int draws = 0;
    GSVector4i rect;
    // Answering true lets a primitive with the AA1 bit be widened by a pixel on each side, so that
    // one without area can still be drawn.
    bool IsCoverageAlphaSupported() override { return true; }
    void Draw() override {
        ++draws;
        rect = m_draw_rect;
    }
};

TEST_F(VertexKick, TriangleListCulling) {
    struct Case {
        const char* name;
        int v[3][2]; // offset-relative, 1/16 pixel
        bool native;
        bool drawn;
        GSVector4i rect;
    };
    // At native resolution the left edge rounds up and the right edge down: 1..15 becomes 16..1,
    // which is empty, while 0..16 becomes 0..1, one column. Upscaled, 1..15 survives. The
    // collinear vertices are culled in both modes.
    const Case cases[] = {
        {"three distinct corners", {{0, 0}, {160, 0}, {0, 160}}, true, true, {0, 0, 10, 10}},
        {"two corners on one position", {{0, 0}, {160, 0}, {160, 0}}, true, false, {}},
        {"collinear, native", {{0, 0}, {16, 0}, {32, 0}}, true, false, {}},
        {"collinear, upscaled", {{0, 0}, {16, 0}, {32, 0}}, false, false, {}},
        {"no whole pixel across", {{1, 0}, {15, 0}, {8, 160}}, true, false, {}},
        {"one pixel column", {{0, 0}, {16, 0}, {8, 160}}, true, true, {0, 0, 1, 10}},
        {"inside a pixel, upscaled", {{1, 0}, {15, 0}, {8, 160}}, false, true, {0, 0, 1, 10}},
        {"one pixel column, upscaled", {{0, 0}, {16, 0}, {8, 160}}, false, true, {0, 0, 1, 10}},
    };
    for (const Case& c : cases) {
        g_gs_renderer_code = c.native ? 13 : 14;
        GSConfig.upscale_multiplier = c.native ? 1.0f : 2.0f;
        expect_primitive(c.name, 3, "0x01DF0000027F0000", c.v, c.drawn, c.rect);
    }
}

TEST_F(VertexKick, TriangleListIndicesAndTheScissorEdges) {
    // SCAX0 = 10 and SCAX1 = 20: the cull rectangle runs from 152 to 328 in 1/16 pixel.
    struct Case {
        int x0, x1;
        bool drawn;
    };
    // Rounded at native resolution: x1 becomes ((x1 - 1) & ~15) | 1, x0 ((x0 + 15) & ~15).
    const Case cases[] = {{0, 151, false}, {0, 161, true}, {328, 400, false}, {320, 400, true}};
    // The ends 151 and 161 round to 145 and 161, either side of 152. The starts 328 and 320 round
    // to 336 and 320, either side of 328.
    for (const Case& c : cases) {
        GSRendererRecording fresh;
        run_register_script(fresh, "SCISSOR_1 0x01DF00000014000A\nPRIM 3\nXYZ2 " + xyz(c.x0, 0) + "\nXYZ2 " +
                                       xyz(c.x1, 0) + "\nXYZ2 " + xyz(c.x0, 160) + "\nFLUSH\n");
        EXPECT_EQ(fresh.Draws().size(), c.drawn ? 1u : 0u) << c.x0 << ".." << c.x1;
    }
    // Without FLUSH the triangle stays pending. In a list head moves past the finished triangle,
    // so the next one shares none of its vertices.
    run("SCISSOR_1 0x01DF0000027F0000\nPRIM 3\nXYZ2 " + xyz(0, 0) + "\nXYZ2 " + xyz(160, 0) + "\nXYZ2 " + xyz(0, 160));
    EXPECT_EQ(gs.m_index.tail, 3u);
    EXPECT_EQ(gs.m_index.buff[0], 0);
    EXPECT_EQ(gs.m_index.buff[2], 2);
    EXPECT_EQ(gs.m_vertex.head, 3u);
    EXPECT_EQ(gs.m_vertex.tail, 3u);
}

TEST_F(VertexKick, TriangleListKicksOnlyOnItsCompletingVertex) {
    const std::string adc = " 0x0000800000000000";
    auto packed = [](int x, int y) { return std::to_string(static_cast<u64>(x) | static_cast<u64>(y) << 32); };
    struct Case {
        const char* name;
        std::string writes;
        size_t draws;
    };
    // The third write decides: with ADC or XYZ3 there the triangle is dropped and its vertices go
    // with it, while on the first two they still supply corners.
    const Case cases[] = {
        {"ADC on the third", "XYZ2 " + xyz(0, 0) + "\nXYZ2 " + xyz(160, 0) + "\nPACKED XYZ2 " + packed(0, 160) + adc, 0},
        {"ADC on the first two", "PACKED XYZ2 " + packed(0, 0) + adc + "\nPACKED XYZ2 " + packed(160, 0) + adc +
                                     "\nXYZ2 " + xyz(0, 160), 1},
        {"XYZ3, XYZ3, XYZ2", "XYZ3 " + xyz(0, 0) + "\nXYZ3 " + xyz(160, 0) + "\nXYZ2 " + xyz(0, 160), 1},
        {"XYZ2, XYZ2, XYZ3", "XYZ2 " + xyz(0, 0) + "\nXYZ2 " + xyz(160, 0) + "\nXYZ3 " + xyz(0, 160), 0},
    };
    for (const Case& c : cases) {
        GSRendererRecording fresh;
        const auto draws = run_register_script(fresh, "SCISSOR_1 0x01DF0000027F0000\nPRIM 3\n" + c.writes + "\nFLUSH\n");
        EXPECT_EQ(draws.size(), c.draws) << c.name;
        EXPECT_EQ(fresh.m_vertex.tail, 0u) << c.name;
    }
}

TEST_F(VertexKick, CoverageWidensACollinearTriangle) {
    g_gs_renderer_code = 14;
    GSConfig.upscale_multiplier = 2.0f;
    CoverageRecording cov;
    Gif g;
    // 1u << 7 sets AA1. The vertices lie at 0, 16 and 32 on one row, a shape culled in
    // TriangleListCulling. Widening by a pixel gives 32 + 16 - 1 = 47 on the right and 0 + 16 - 1
    // = 15 below.
    g.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x18, 1600 | 1600ull << 32}, {0x1A, 1}, {0x00, 3 | 1u << 7},
            {0x05, 1600 | 1600u << 16}, {0x05, 1616 | 1600u << 16}, {0x05, 1632 | 1600u << 16}});
    send(cov, g);
    cov.Flush(GSFlushContextChange);
    ASSERT_EQ(cov.draws, 1);
    // The box (-16, -16, 47, 15) gives (-1, -1, 3, 1), clamped into the scissor.
    EXPECT_EQ(cov.rect, (GSVector4i{0, 0, 3, 1}));
}

TEST_F(VertexKick, SpriteBoxes) {
    struct Case {
        const char* name;
        int v[2][2]; // offset-relative, 1/16 pixel
        bool native;
        const char* scissor;
        bool drawn;
        GSVector4i rect;
    };
    constexpr const char* kWide = "0x01DF0000027F0000";
    constexpr const char* kFrom10 = "0x01DF0000027F000A"; // SCAX0 = 10: the cull scissor starts at 152
    // An end at 150 falls short of the cull edge, 10 * 16 - 8 = 152. An end at 152 passes, yet its
    // rectangle clamps to 10..10, so a draw can have an empty one. Native rounding turns 4..12
    // into 16..1 and culls it.
    const Case cases[] = {
        {"corner to corner", {{0, 0}, {256, 256}}, true, kWide, true, {0, 0, 16, 16}},
        {"corner to corner, upscaled", {{0, 0}, {256, 256}}, false, kWide, true, {0, 0, 16, 16}},
        {"the other order", {{256, 256}, {0, 0}}, true, kWide, true, {0, 0, 16, 16}},
        {"inside one pixel, upscaled", {{4, 4}, {12, 12}}, false, kWide, true, {0, 0, 1, 1}},
        {"inside one pixel", {{4, 4}, {12, 12}}, true, kWide, false, {}},
        {"one column", {{16, 0}, {16, 256}}, true, kWide, false, {}},
        {"one row, upscaled", {{0, 16}, {256, 16}}, false, kWide, false, {}},
        {"ends at 150", {{0, 0}, {150, 64}}, false, kFrom10, false, {}},
        {"ends at 152", {{0, 0}, {152, 64}}, false, kFrom10, true, {10, 0, 10, 4}},
    };
    for (const Case& c : cases) {
        g_gs_renderer_code = c.native ? 13 : 14;
        GSConfig.upscale_multiplier = c.native ? 1.0f : 2.0f;
        expect_primitive(c.name, 6, c.scissor, c.v, c.drawn, c.rect);
    }
}

TEST_F(VertexKick, SpritesKickOnlyOnAnXyz2SecondVertex) {
    const std::string adc = " 0x0000800000000000";
    auto packed = [](int x, int y) { return std::to_string(static_cast<u64>(x) | static_cast<u64>(y) << 32); };
    struct Case {
        const char* name;
        std::string writes;
        size_t indices;
    };
    // A dropped second vertex still ends its sprite. Were it ignored, the next (0, 0) would pair
    // with the first (0, 0), a sprite without area, and (320, 320) would be left waiting.
    const Case cases[] = {
        {"ADC on the second", "XYZ2 " + xyz(0, 0) + "\nPACKED XYZ2 " + packed(160, 160) + adc, 0},
        {"ADC on the second, then a new sprite",
         "XYZ2 " + xyz(0, 0) + "\nPACKED XYZ2 " + packed(160, 160) + adc + "\nXYZ2 " + xyz(0, 0) + "\nXYZ2 " +
             xyz(320, 320),
         2},
        {"ADC on the first", "PACKED XYZ2 " + packed(0, 0) + adc + "\nXYZ2 " + xyz(160, 160), 2},
        {"XYZ3 second", "XYZ2 " + xyz(0, 0) + "\nXYZ3 " + xyz(160, 160), 0},
        {"XYZ3 first", "XYZ3 " + xyz(0, 0) + "\nXYZ2 " + xyz(160, 160), 2},
    };
    for (const Case& c : cases) {
        GSRendererRecording fresh;
        run_register_script(fresh, "SCISSOR_1 0x01DF0000027F0000\nPRIM 6\n" + c.writes + "\n");
        EXPECT_EQ(fresh.m_index.tail, c.indices) << c.name;
    }
}

TEST_F(VertexKick, SpritesShareTheSecondQUnlessFst) {
    for (const bool fst : {false, true}) {
        GSRendererRecording fresh;
        // 0x106 is a sprite with the FST bit; 0x40000000 and 0x40400000 are 2.0 and 3.0 as floats.
        // Without FST the first vertex takes over the second's Q of 3.0, with FST it keeps its own
        // 2.0.
        run_register_script(fresh, std::string("SCISSOR_1 0x01DF0000027F0000\nPRMODECONT 1\nPRIM ") +
                                       (fst ? "0x106" : "6") + "\nST 0x3F8000003F800000\nRGBAQ " +
                                       std::to_string(u64(0x40000000) << 32) + "\nXYZ2 " + xyz(0, 0) +
                                       "\nRGBAQ " + std::to_string(u64(0x40400000) << 32) + "\nXYZ2 " +
                                       xyz(160, 160) + "\n");
        ASSERT_EQ(fresh.m_index.tail, 2u);
        EXPECT_EQ(fresh.m_vertex.buff[0].Q, fst ? 2.0f : 3.0f);
        EXPECT_EQ(fresh.m_vertex.buff[1].Q, 3.0f);
    }
}

TEST_F(VertexKick, CoverageWidensASprite) {
    g_gs_renderer_code = 14;
    GSConfig.upscale_multiplier = 2.0f;
    CoverageRecording cov;
    Gif g;
    // No offset is written, so the sprite spans 0..256. Widened it reaches 256 + 16 - 1 = 271, one
    // pixel beyond the 16 of a plain sprite.
    g.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x1A, 1}, {0x00, 6 | 1u << 7}, {0x05, 0}, {0x05, 256 | 256u << 16}});
    send(cov, g);
    cov.Flush(GSFlushContextChange);
    ASSERT_EQ(cov.draws, 1);
    // The box (-16, -16, 271, 271) gives (-1, -1, 17, 17), clamped into the scissor.
    EXPECT_EQ(cov.rect, (GSVector4i{0, 0, 17, 17}));
}

TEST_F(VertexKick, LineListCullingAndRectangles) {
    struct Case {
        const char* name;
        int v[2][2]; // offset-relative, 1/16 pixel
        bool drawn;
        GSVector4i rect;
    };
    // Lines are culled outside -8..10231, as 640 * 16 - 8 = 10232. The rectangle runs from the
    // lowest pixel to the highest plus 1, so x = 40 gives 2..3. A line ending at -8 passes, but
    // clamping leaves its rectangle empty.
    const Case cases[] = {
        {"coincident vertices are one pixel", {{40, 56}, {40, 56}}, true, {2, 3, 3, 4}},
        {"half a pixel left of the scissor", {{-40, 0}, {-8, 0}}, true, {0, 0, 0, 1}},
        {"further left", {{-40, 0}, {-9, 0}}, false, {}},
        {"the last subpixel right", {{10231, 0}, {10300, 0}}, true, {639, 0, 640, 1}},
        {"past it", {{10232, 0}, {10300, 0}}, false, {}},
        {"across the left edge", {{-20, 5}, {40, 50}}, true, {0, 0, 3, 4}},
    };
    for (const Case& c : cases) expect_primitive(c.name, 1, "0x01BF0000027F0000", c.v, c.drawn, c.rect);
    // A drawn line, then one with XYZ3 second, then one with XYZ3 first. The dropped line gives
    // its slots back, so the last line has indices 2 and 3 and not 4 and 5.
    run("SCISSOR_1 0x01BF0000027F0000\nPRIM 1\nXYZ2 " + xyz(0, 0) + "\nXYZ2 " + xyz(160, 160) + "\nXYZ2 " + xyz(0, 0) +
        "\nXYZ3 " + xyz(160, 160) + "\nXYZ3 " + xyz(0, 0) + "\nXYZ2 " + xyz(320, 0));
    EXPECT_EQ(gs.m_index.tail, 4u) << "the XYZ3 second vertex dropped its line, the XYZ3 first one did not";
    EXPECT_EQ(gs.m_index.buff[2], 2);
    EXPECT_EQ(gs.m_index.buff[3], 3);
    EXPECT_EQ(gs.m_vertex.head, 4u);
}

TEST_F(VertexKick, LineStripSegmentsAndCompaction) {
    const std::string setup = "SCISSOR_1 0x01BF0000027F0000\nXYOFFSET_1 0x0000064000000640\nPRIM 2\n";
    auto v = [](int x, int y) { return "XYZ2 " + xyz(1600 + x, 1600 + y) + "\n"; };
    // Three visible vertices: two segments sharing the middle vertex.
    run(setup + v(0, 0) + v(160, 0) + v(160, 160));
    EXPECT_EQ(std::vector<u16>(gs.m_index.buff.begin(), gs.m_index.buff.begin() + gs.m_index.tail),
              (std::vector<u16>{0, 1, 1, 2}));
    // head is at the last vertex, where the next segment starts; next is one past the highest slot
    // in use.
    EXPECT_EQ(gs.m_vertex.head, 2u);
    EXPECT_EQ(gs.m_vertex.next, 3u);
    // A culled first segment: the next drawn one moves down to slot 0.
    GSRendererRecording c;
    // -400 and -300 both lie left of -8, so their segment is culled, but the vertex at -300 still
    // starts the next one and has to be kept.
    run_register_script(c, setup + v(-400, 0) + v(-300, 0) + v(160, 0));
    EXPECT_EQ(c.m_index.tail, 2u);
    EXPECT_EQ(c.m_index.buff[0], 0);
    EXPECT_EQ(c.m_vertex.buff[0].X, 1600 - 300);
    EXPECT_EQ(c.m_vertex.buff[1].X, 1600 + 160);
    EXPECT_EQ(c.m_vertex.tail, 2u);
    // An XYZ3 in the middle: the segment ending there is skipped, the strip goes on from it.
    GSRendererRecording d;
    // Slots 0 and 1 are in use, so nothing moves down; the indices just lack the segment from 1 to
    // 2. The farthest vertex gives 160 / 16 + 1 = 11.
    run_register_script(d, setup + v(0, 0) + v(160, 0) + "XYZ3 " + xyz(1600 + 160, 1600 + 160) + "\n" + v(0, 160));
    EXPECT_EQ(std::vector<u16>(d.m_index.buff.begin(), d.m_index.buff.begin() + d.m_index.tail),
              (std::vector<u16>{0, 1, 2, 3}));
    d.Flush(GSFlushContextChange);
    ASSERT_EQ(d.Draws().size(), 1u);
    EXPECT_EQ(d.Draws()[0].rect, (GSVector4i{0, 0, 11, 11}));
}

TEST_F(VertexKick, TriangleFansKeepTheirCentre) {
    const std::string setup = "SCISSOR_1 0x01BF0000027F0000\nPRIM 5\n";
    auto v = [](int x, int y) { return "XYZ2 " + xyz(x, y) + "\n"; };
    auto indices = [](const GSState& g) {
        return std::vector<u16>(g.m_index.buff.begin(), g.m_index.buff.begin() + g.m_index.tail);
    };
    run(setup + v(0, 0) + v(160, 0) + v(160, 160) + v(0, 160));
    EXPECT_EQ(indices(gs), (std::vector<u16>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(gs.m_vertex.next, 4u);
    // A culled triangle and one skipped by ADC leave their vertices as the next one's previous vertex.
    GSRendererRecording culled;
    // Triangle 0, 1, 2 has two equal corners and is culled. Slot 1 stays in place here, and the
    // next triangle takes 2 as its previous vertex.
    run_register_script(culled, setup + v(0, 0) + v(160, 0) + v(160, 0) + v(0, 160));
    EXPECT_EQ(indices(culled), (std::vector<u16>{0, 2, 3}));
    GSRendererRecording adc;
    run_register_script(adc, setup + "XYZ3 " + xyz(0, 0) + "\n" + v(160, 0) + "PACKED XYZ2 " +
                                 std::to_string(160 | u64(160) << 32) + " 0x0000800000000000\n" + v(0, 160));
    EXPECT_EQ(indices(adc), (std::vector<u16>{0, 2, 3}));
}

TEST_F(VertexKick, AFanOfCulledTrianglesKeepsItsIndicesIn16Bits) {
    // The fan has 1 + 70000 + 1 vertices. If each culled one kept a slot, the last would need
    // index 70001, which wraps to 4465 in 16 bits and names the wrong corner.
    std::string script = "SCISSOR_1 0x01BF0000027F0000\nPRIM 5\nXYZ2 " + xyz(0, 0) + "\n";
    // Every triangle is degenerate (the new vertex repeats the one before) until the last.
    for (int i = 0; i < 70000; ++i) script += "XYZ2 " + xyz(160, 0) + "\n";
    script += "XYZ2 " + xyz(160, 160) + "\nFLUSH\n";
    const auto draws = run(script);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].substr(0, 2), "4 ");
    const auto& d = gs.Draws()[0];
    EXPECT_LT(d.vertices, 65536u);
}

TEST_F(VertexKick, AFanAfterAnOffsetChangeUsesTheNewOffsetForItsCentre) {
    // The offset change flushes the first triangle, drawn from 1600 / 16 = 100 to 1760 / 16 = 110.
    // The second spans 0 to (1760 - 1600) / 16 = 10; a centre placed under the old offset would
    // still sit at 100.
    const auto draws = run("SCISSOR_1 0x01BF0000027F0000\nPRIM 5\nXYZ2 " + xyz(1600, 1600) + "\nXYZ2 " +
                           xyz(1760, 1600) + "\nXYZ2 " + xyz(1760, 1760) + "\nXYOFFSET_1 " +
                           std::to_string(1600ull | 1600ull << 32) + "\nXYZ2 " + xyz(1600, 1760) + "\nFLUSH\n");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], "4 3 3 100,100,110,110");
    // Centre (1600, 1600), (1760, 1760) and (1600, 1760), all under the offset of 1600.
    EXPECT_EQ(draws[1], "4 3 3 0,0,10,10");
}

// A vertex kept across a draw keeps the position it was stored with, so a strip that goes on after an
// offset change mixes the two offsets.
TEST_F(VertexKick, StripsKeepTheStoredPositionsOfTheirKeptVertices) {
    const struct {
        const char* what;
        int prim;
        std::vector<std::pair<int, int>> before;
        std::string rect;
    } cases[] = {
        {"line strip", 2, {{0, 0}, {160, 160}}, "4 2 2 10,10,121,121"},
        {"triangle strip", 4, {{0, 0}, {0, 160}, {160, 0}}, "4 3 3 0,0,120,120"},
    };
    for (const auto& c : cases) {
        GSRendererRecording g;
        std::string script = "SCISSOR_1 0x01BF0000027F0000\nXYOFFSET_1 " + std::to_string(1600ull | 1600ull << 32) +
                             "\nPRIM " + std::to_string(c.prim) + "\n";
        for (const auto& [x, y] : c.before) script += "XYZ2 " + xyz(1600 + x, 1600 + y) + "\n";
        // The new vertex lands at 1920 / 16 = 120. The line starts from its kept vertex, stored as
        // 160 / 16 = 10, and ends at 121 with its extra pixel. Recomputed under offset 0, that
        // vertex would be at 110.
        script += "XYOFFSET_1 0\nXYZ2 " + xyz(1920, 1920) + "\nFLUSH\n";
        const auto draws = run_register_script(g, script);
        ASSERT_EQ(draws.size(), 2u) << c.what;
        EXPECT_EQ(draws[1], c.rect) << c.what;
    }
}

TEST_F(VertexKick, TriangleStripsSlideAndCompact) {
    const std::string setup = "SCISSOR_1 0x01BF0000027F0000\nXYOFFSET_1 0x0000064000000640\nPRIM 4\n";
    auto v = [](int x, int y) { return "XYZ2 " + xyz(1600 + x, 1600 + y) + "\n"; };
    auto indices = [](const GSState& g) {
        return std::vector<u16>(g.m_index.buff.begin(), g.m_index.buff.begin() + g.m_index.tail);
    };
    run(setup + v(0, 0) + v(0, 160) + v(160, 0) + v(160, 160));
    EXPECT_EQ(indices(gs), (std::vector<u16>{0, 1, 2, 1, 2, 3}));
    // The next triangle reuses the last two vertices, so head stops at slot 2.
    EXPECT_EQ(gs.m_vertex.head, 2u);
    EXPECT_EQ(gs.m_vertex.next, 4u);
    // A culled first triangle: the drawn one moves down over it.
    GSRendererRecording c;
    // The first three vertices lie left of the scissor. The drawn triangle is made of the last
    // three, which move from slots 1 to 3 into 0 to 2, so tail ends at 3.
    run_register_script(c, setup + v(-800, 0) + v(-800, 160) + v(-700, 0) + v(160, 160));
    EXPECT_EQ(indices(c), (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(c.m_vertex.buff[0].X, 1600 - 800);
    EXPECT_EQ(c.m_vertex.buff[2].X, 1600 + 160);
    EXPECT_EQ(c.m_vertex.tail, 3u);
    // An XYZ3 slides the window without drawing the triangle it ends; the next one moves down over it.
    GSRendererRecording d;
    run_register_script(d, setup + v(0, 0) + v(0, 160) + "XYZ3 " + xyz(1600 + 160, 1600) + "\n" + v(160, 160));
    EXPECT_EQ(indices(d), (std::vector<u16>{0, 1, 2}));
    // Slot 0 first held Y = 1600; finding 1760 there shows that the second vertex has moved down.
    EXPECT_EQ(d.m_vertex.buff[0].Y, 1600 + 160);
    EXPECT_EQ(d.m_vertex.buff[2].X, 1600 + 160);
    EXPECT_EQ(d.m_vertex.buff[2].Y, 1600 + 160);
}

} // namespace
