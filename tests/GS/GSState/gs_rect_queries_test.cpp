// Rectangle questions about a draw: triangle pairs that are rectangles, coverage classes, run finding
// over triangles, rectangle conversion and snapping, and the texture area a draw reads.
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>


namespace {

using namespace gs_test;

using Pt = std::array<u32, 2>;

// Sends the points, given in pixels, as a single draw. The final Flush makes that draw happen, and
// a renderer's ask callback has run by the time this returns.
void draw(GSState& gs, u64 prim, const std::vector<Pt>& pts) {
    Gif g;
    g.regs({{0x40, gif_test::scissor(0, 1023, 0, 1023)}, {0x1A, 1}, {0x00, prim}, {0x01, gif_test::rgbaq(1, 2, 3, 0x80)}});
    for (const Pt& p : pts) g.regs({{0x05, gif_test::xyz(p[0], p[1])}});
    send(gs, g);
    gs.Flush(GSFlushContextChange);
}

// A rectangle as two right triangles sharing the diagonal (x0,y1)-(x1,y0).
std::vector<Pt> quad(u32 x0, u32 y0, u32 x1, u32 y1) { return {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}}; }

// Takes the left list by value and appends to that copy, so the operands stay unchanged.
std::vector<Pt> operator+(std::vector<Pt> a, const std::vector<Pt>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(GSRectQueries, CoverageClassOfDraws) {
    struct Case {
        const char* name;
        u64 prim;
        std::vector<Pt> pts;
        // Puts a nonzero value in one of the coverage words. This lowers the class from 3 to 2 for
        // a sprite or a row of sprites, and from 3 to 1 for two rectangles.
        bool hw_words;
        int cls;
    };
    const Case cases[] = {
        {"one sprite", 6, {{0, 0}, {8, 8}}, false, 3},
        {"sprites in a row", 6, {{0, 0}, {8, 8}, {8, 0}, {16, 8}}, false, 3},
        {"sprites in a column", 6, {{0, 0}, {8, 8}, {0, 8}, {8, 16}}, false, 3},
        {"sprites in a row, renderer words set", 6, {{0, 0}, {8, 8}, {8, 0}, {16, 8}}, true, 2},
        {"sprites with a gap", 6, {{0, 0}, {8, 8}, {20, 0}, {28, 8}}, false, 1},
        {"one single sprite, renderer words set", 6, {{0, 0}, {8, 8}}, true, 2},
        {"triangle pair rectangle", 3, quad(0, 0, 8, 8), false, 3},
        {"two rectangles", 3, quad(0, 0, 8, 8) + quad(20, 20, 30, 24), false, 3},
        {"two rectangles, renderer words set", 3, quad(0, 0, 8, 8) + quad(20, 20, 30, 24), true, 1},
        {"six indices, no rectangle", 3, {{0, 0}, {8, 0}, {0, 8}, {8, 0}, {0, 8}, {9, 9}}, false, 1},
        {"three triangles", 3, {{0, 0}, {8, 0}, {0, 8}}, false, 1},
        {"one point", 0, {{3, 3}}, false, 3},
        {"two points", 0, {{3, 3}, {4, 4}}, false, 1},
        {"a line", 1, {{0, 0}, {8, 8}}, false, 1},
    };
    for (const Case& c : cases) {
        Asking gs;
        // No row expects -1, so a callback that never ran can't pass as a result.
        int cls = -1;
        gs.ask = [&](GSState& s) {
            // Written inside the callback, right before the calculation that reads it, so nothing
            // done earlier in the draw can replace it.
            s.m_hw_coverage_words[2] = c.hw_words ? 1 : 0;
            s.CalcPrimitiveCoverage();
            cls = s.m_coverage_class;
        };
        draw(gs, c.prim, c.pts);
        EXPECT_EQ(cls, c.cls) << c.name;
    }
}

TEST(GSRectQueries, TrianglePairsInRuns) {
    struct Case {
        const char* name;
        std::vector<Pt> pts;
        // 2 stands for a list of rectangles taken as one run, 1 for a draw split into several
        // runs.
        u8 result;
        // Lengths count triangles. Two rectangles make one run of 4, and a rectangle followed by a
        // triangle over it makes runs of 2 and 1.
        std::vector<u64> runs;
        // Each rectangle is the run's bounds widened by one pixel on every side: 0 to 8 becomes -1
        // to 9.
        std::vector<GSVector4i> rects;
    };
    const Case cases[] = {
        // A rectangle list is one run covering the draw's bounds.
        {"two rectangles", quad(0, 0, 8, 8) + quad(20, 20, 30, 24), 2, {4}, {{-1, -1, 31, 25}}},
        {"overlapping plain triangles", {{0, 0}, {8, 0}, {0, 8}, {1, 1}, {9, 1}, {1, 9}}, 1, {1, 1}, {{-1, -1, 9, 9}, {0, 0, 10, 10}}},
        // A rectangle pair then a triangle inside it: the pair counts as one primitive of two triangles.
        {"pair then a triangle over it", quad(0, 0, 8, 8) + std::vector<Pt>{{2, 2}, {6, 2}, {2, 6}}, 1, {2, 1},
         {{-1, -1, 9, 9}, {1, 1, 7, 7}}},
    };
    for (const Case& c : cases) {
        Asking gs;
        u8 result = 0;
        // The call also leaves its runs in m_run_lengths and m_run_rects, which are compared once
        // the draw is over.
        gs.ask = [&](GSState& s) { result = s.PrimitiveOverlap(true, true, 1.0f, nullptr); };
        draw(gs, 3, c.pts);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(gs.m_run_lengths, c.runs) << c.name;
        EXPECT_EQ(gs.m_run_rects, c.rects) << c.name;
    }
}

TEST(GSRectQueries, RectanglesFromTrianglePairs) {
    struct Case {
        const char* name;
        std::vector<GSVertex> v;
        bool found;
    };
    // Positions are in sixteenths of a pixel, so 128 x 64 is 8 x 4 pixels. The order of the second
    // triangle's vertices doesn't matter, but a shared corner must have the same texture
    // coordinates in both triangles: u 16 against 15 is refused. Two triangles with the right
    // angle at the same corner cover the same half and are refused too.
    const Case cases[] = {
        {"rectangle", {vertex(0, 0), vertex(128, 0), vertex(0, 64), vertex(128, 0), vertex(0, 64), vertex(128, 64)}, true},
        {"rectangle, second triangle rotated", {vertex(0, 0, 0, 0), vertex(128, 0, 16, 0), vertex(0, 64, 0, 16), vertex(0, 64, 0, 16), vertex(128, 64, 16, 16), vertex(128, 0, 16, 0)}, true},
        {"shared corner with other texture coordinates", {vertex(0, 0), vertex(128, 0, 16, 0), vertex(0, 64), vertex(128, 0, 15, 0), vertex(0, 64), vertex(128, 64)}, false},
        {"one triangle not right-angled", {vertex(0, 0), vertex(128, 0), vertex(0, 64), vertex(128, 0), vertex(0, 64), vertex(100, 64)}, false},
        {"both right angles at one corner", {vertex(0, 0), vertex(128, 0), vertex(0, 64), vertex(128, 0), vertex(0, 64), vertex(0, 0)}, false},
    };
    for (const Case& c : cases) {
        Asking gs;
        gs.m_prev_env.PRIM = 3 | 1 << 4 | 1 << 8; // textured by UV
        const u16 idx[6] = {0, 1, 2, 3, 4, 5};
        const GSVertex *a = nullptr, *b = nullptr;
        EXPECT_EQ(gs.FetchPrimitiveVertices(c.v.data(), idx, a, b), c.found) << c.name;
        // The pointers are looked at only on success. Which corner comes first is left open; they
        // only have to differ in both x and y.
        if (c.found) {
            EXPECT_NE(a->X, b->X) << c.name; // opposite corners
            EXPECT_NE(a->Y, b->Y) << c.name;
        }
    }
}

TEST(GSRectQueries, ConvertAndNormalizeRectangles) {
    struct Case {
        const char* name;
        GSVertex a, b;
        // When set, a flipped position is put in order while the texture keeps its direction, so
        // its left may be greater than its right, as in 20 to 0.
        bool keep_order;
        // pos and tex are the converted corners in pixels and texels; npos and ntex are the same
        // after NormalizeRect, ending on the last pixel covered. Position 0 to 10 ends at pixel 9,
        // and with 20 texels over 10 pixels the texture ends at 9 x 2 = 18. A start at 0.5 moves
        // up to pixel 1, and the texture moves by the same half pixel.
        GSRectF pos, tex, npos, ntex;
    };
    const Case cases[] = {
        {"whole pixels", vertex(0, 0, 0, 0), vertex(160, 80, 320, 160), false, {0, 0, 10, 5}, {0, 0, 20, 10}, {0, 0, 9, 4}, {0, 0, 18, 8}},
        {"half pixel start", vertex(8, 8, 0, 0), vertex(168, 88, 160, 160), false, {0.5f, 0.5f, 10.5f, 5.5f}, {0, 0, 10, 10}, {1, 1, 10, 5}, {0.5f, 1, 9.5f, 9}},
        {"reversed corners ordered", vertex(160, 80, 320, 160), vertex(0, 0, 0, 0), false, {0, 0, 10, 5}, {0, 0, 20, 10}, {0, 0, 9, 4}, {0, 0, 18, 8}},
        {"reversed position, texture kept", vertex(160, 0, 0, 0), vertex(0, 80, 320, 160), true, {0, 0, 10, 5}, {20, 0, 0, 10}, {0, 0, 9, 4}, {20, 0, 2, 8}},
    };
    for (const Case& c : cases) {
        Asking gs;
        // No draw has run, so the context pointer is set by hand. The conversion takes the draw
        // offset from it.
        gs.m_context = &gs.m_env.CTXT[0];
        gs.m_prev_env.PRIM = 6 | 1 << 4 | 1 << 8;
        GSRectF pos, tex;
        gs.ConvertPrimitiveToRect(c.a, c.b, pos, tex, c.keep_order);
        EXPECT_EQ(pos, c.pos) << c.name;
        EXPECT_EQ(tex, c.tex) << c.name;
        // Changes pos and tex in place, so the converted values have to be checked before this
        // call.
        GSState::NormalizeRect(pos, tex, c.keep_order);
        EXPECT_EQ(pos, c.npos) << c.name;
        // Texture edges come from scaling, so they are compared with a float tolerance, while
        // positions must match exactly.
        EXPECT_FLOAT_EQ(tex.left, c.ntex.left) << c.name;
        EXPECT_FLOAT_EQ(tex.top, c.ntex.top) << c.name;
        EXPECT_FLOAT_EQ(tex.right, c.ntex.right) << c.name;
        EXPECT_FLOAT_EQ(tex.bottom, c.ntex.bottom) << c.name;
    }
}

TEST(GSRectQueries, PositionsLoseTheDrawOffsetAndStCoordinatesScale) {
    Asking gs;
    gs.m_context = &gs.m_env.CTXT[0];
    // The offset is 10 pixels in x and 20 in y, in sixteenths. Taking (160, 320) from the corners
    // leaves (0, 0) and (160, 160), which is 0 to 10 pixels.
    gs.m_context->XYOFFSET = 160 | 320ull << 32;
    gs.m_context->TEX0 = gif_test::tex0(0, 1, 0, 6, 5, 1, 0);
    gs.m_prev_env.PRIM = 6 | 1 << 4; // ST
    GSVertex a = vertex(160, 320), b = vertex(320, 480);
    // Q of 2 shows that the division takes place: S 1 becomes 0.5 of 64 texels, or 32, and T 0.5
    // becomes 0.25 of 32, or 8.
    a.Q = b.Q = 2.0f;
    b.S = 1.0f;
    b.T = 0.5f;
    GSRectF pos, tex;
    gs.ConvertPrimitiveToRect(a, b, pos, tex, false);
    EXPECT_EQ(pos, (GSRectF{0, 0, 10, 10}));
    EXPECT_EQ(tex, (GSRectF{0, 0, 32, 8})); // S/Q x 64, T/Q x 32
}

TEST(GSRectQueries, TextureAreaOfADraw) {
    struct Case {
        const char* name;
        u64 clamp;
        float u0, u1, v0, v1; // texels; infinite for unknown
        bool linear, clamp_to_size;
        // Right and bottom are exclusive, so a range of 4 to 10 ends at 11. With linear filtering
        // it becomes 3.5 to 10.5, which reads texels 3 to 10.
        GSVector4i area;
    };
    const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
    // The upper limits of a region clamp are inclusive: 40 and 20 give edges of 41 and 21.
    const u64 region = 2 | 2 << 2 | 8ull << 4 | 40ull << 14 | 4ull << 24 | 20ull << 34; // REGION_CLAMP 8..40, 4..20
    // In region repeat the first value is a mask and the second holds fixed bits. (u & 15) | 32
    // gives 32 to 47 and (v & 7) | 16 gives 16 to 23.
    const u64 region_repeat = 3 | 3 << 2 | 15ull << 4 | 32ull << 14 | 7ull << 24 | 16ull << 34;
    // Repeating from 60 to 70 crosses the edge at 64, so the full width counts as read. A region
    // from 1000 to 1020 cut to the texture's size leaves an empty width at 64. The range from big
    // to -big is upside down, as it is before any texel has been counted, and 3e9 doesn't fit a
    // 32-bit signed integer; both fall back to the whole texture.
    const Case cases[] = {
        {"unknown range reads the texture", 0, -inf, inf, -inf, inf, false, false, {0, 0, 64, 32}},
        {"range inside", 1 | 1 << 2, 4, 10, 2, 6, false, false, {4, 2, 11, 7}},
        {"linear widens by half a texel", 1 | 1 << 2, 4, 10, 2, 6, true, false, {3, 1, 11, 7}},
        {"clamped range beyond the texture", 1 | 1 << 2, -10, 100, -5, 50, false, false, {0, 0, 64, 32}},
        {"region clamp", region, -inf, inf, -inf, inf, false, false, {8, 4, 41, 21}},
        {"region clamp narrows the range", region, 0, 20, 10, 30, false, false, {8, 10, 21, 21}},
        {"region repeat: fixed bits and mask", region_repeat, -inf, inf, -inf, inf, false, false, {32, 16, 48, 24}},
        {"repeat range leaving the texture", 0, 60, 70, 0, 4, false, false, {0, 0, 64, 5}},
        {"region beyond the texture, clamped to size", 2 | 1000ull << 4 | 1020ull << 14, -inf, inf, -inf, inf, false, true, {64, 0, 64, 32}},
        {"a range no texel reached reads the texture", 1 | 1 << 2, big, -big, big, -big, false, false, {0, 0, 64, 32}},
        {"a range beyond any texel index reads the texture", 1 | 1 << 2, -3e9f, 3e9f, -3e9f, 3e9f, false, false, {0, 0, 64, 32}},
    };
    for (const Case& c : cases) {
        Asking gs;
        gs.m_prev_env.PRIM = 6 | 1 << 4 | 1 << 8;
        // The coordinate range is written straight into m_vt, because no draw runs here to work it
        // out from vertices.
        gs.m_vt.min.t.x = c.u0;
        gs.m_vt.max.t.x = c.u1;
        gs.m_vt.min.t.y = c.v0;
        gs.m_vt.max.t.y = c.v1;
        // Log2 sizes 6 and 5 make a 64 x 32 texture, the limits seen in the expected areas.
        const u64 tex0 = gif_test::tex0(0, 1, 0, 6, 5, 1, 0);
        EXPECT_EQ(gs.GetTextureMinMax(tex0, c.clamp, c.linear, c.clamp_to_size), c.area) << c.name;
    }
}

} // namespace
