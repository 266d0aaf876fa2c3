/*
 * Calls the edge and line tracers of a GSRasterizer directly through their member function tables
 * and checks the records they leave, without drawing them. Tracing sets the clip and parameters
 * first, then edge or line runs one tracer, and records or pixels read back what was appended. The
 * lists are compared in order, so the direction of the walk counts as well as the pixels. Records
 * pile up in the rasterizer until reset_edges, so most cases use a new Tracing.
 */
#include "GS/Renderers/SW/Rasterizer/GSRasterizer.h"
#include "GS/Renderers/SW/Rasterizer/GSVertexMath.h"
#include "tests/GS/Renderers/SW/sw_recorder.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Record = std::tuple<int, int, u32>; // x, y, coverage

// The rasterizer holds a pointer to drawer and is handed one to params, so a copy of this struct
// would still point into the original. Members are initialised in the order declared, so drawer
// exists before r takes its address.
struct Tracing {
    GSDrawScanline drawer{recording_generators()};
    GSScanlineDrawParams params;
    // Index 0 of one thread owns every row, so a missing record is not due to band ownership.
    GSRasterizer r{&drawer, 0, 1, 4};
    explicit Tracing(GSVector4i clip = {0, 0, 64, 64}, u32 zpsm = 0) {
        params.selector.zpsm = zpsm;
        r.set_clip_for_tracing(clip, &params);
    }
    std::vector<Record> records() const {
        std::vector<Record> out;
        for (int i = 0; i < r.edge_used(); ++i) {
            const GSVertexSW& e = r.edge_records()[i];
            // Coverage is a 16-bit fraction in which 65535 is a fully covered pixel.
            out.emplace_back(e.left, e.top, e.coverage());
        }
        return out;
    }
    std::vector<std::pair<int, int>> pixels() const {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < r.edge_used(); ++i) out.emplace_back(r.edge_records()[i].left, r.edge_records()[i].top);
        return out;
    }
    // The default equations are 1 at every pixel and so reject nothing. The entry is chosen by
    // hand, which lets a test run an edge through a tracer that does not match its slope.
    void edge(int entry, GSVertexSW a, GSVertexSW b, EdgeEquation e1 = {0, 0, 1}, EdgeEquation e2 = {0, 0, 1}) {
        (r.*GSRasterizer::EdgeTracerTable[entry])(a, b, vertex_difference(b, a), e1, e2);
    }
    void line(GSVertexSW p, GSVertexSW q, bool coverage) {
        const GSVertexSW d = vertex_difference(q, p);
        // Forms the table index from the direction: 8 if x is the major axis, 4 if x does not
        // fall, 2 if y does not fall, and 1 for coverage. A level line to the right without
        // coverage gives 8 + 4 + 2 = 14; equal extents count as x major.
        const int i = 8 * (std::fabs(d.x) >= std::fabs(d.y)) + 4 * (d.x >= 0) + 2 * (d.y >= 0) + coverage;
        (r.*GSRasterizer::LineTracerTable[i])(p, q, d);
    }
};

// In the first case x grows by 3.5 / 8.5 = 0.4118 per row. At row 1 it is 2.397, which leaves
// 0.603 of column 2 covered, or 39513. Each row then takes off 26985: row 2 has 12528, and row 3
// would fall to -14457, so 65535 is added and the column moves on to 3. The other entries reverse
// the direction, swap the major axis or give the complementary coverage.
TEST(GSEdgeTracers, RecordsOfTheWalkedEdges) {
    struct Case {
        int entry;
        float ax, ay, bx, by;
        std::vector<Record> expected;
    } cases[] = {
        {15, 2.5f, 1.25f, 6.0f, 9.75f,
         {{2, 1, 39513}, {2, 2, 12528}, {3, 3, 51078}, {3, 4, 24093}, {4, 5, 62643}, {4, 6, 35658}, {4, 7, 8673},
          {5, 8, 47223}, {5, 9, 20238}, {6, 10, 58788}}},
        {7, 6.0f, 1.25f, 2.5f, 9.75f,
         {{6, 1, 58788}, {5, 2, 20238}, {5, 3, 47223}, {4, 4, 8673}, {4, 5, 35658}, {4, 6, 62643}, {3, 7, 24093},
          {3, 8, 51078}, {2, 9, 12528}, {2, 10, 39513}}},
        {12, 3, 1, 3, 4, {{3, 0, 65535}, {3, 1, 65535}, {3, 2, 65535}, {3, 3, 65535}, {3, 4, 65535}, {3, 5, 65535}}},
        {15, 3, 1, 3, 4, {}},
        {28, 1, 5, 5, 5, {{1, 5, 65535}, {2, 5, 65535}, {3, 5, 65535}, {4, 5, 65535}, {5, 5, 65535}}},
        {31, 1, 5, 5, 5, {{1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {5, 4, 0}}},
        {20, 6.5f, 2.0f, 1.5f, 4.0f,
         {{7, 2, 52427}, {6, 3, 13107}, {5, 3, 39320}, {4, 3, 65535}, {3, 4, 26214}, {2, 4, 52427}, {1, 5, 13107}}},
        {29, 2.25f, 3.25f, 2.75f, 3.5f, {{2, 3, 57343}, {3, 3, 24575}}},
        {30, 2.25f, 3.25f, 2.75f, 3.5f, {{2, 4, 8191}, {3, 4, 40959}}},
        {15, 4, 4, 4, 4, {}},
    };
    for (const auto& c : cases) {
        Tracing t;
        t.edge(c.entry, vertex_at(c.ax, c.ay), vertex_at(c.bx, c.by));
        EXPECT_EQ(t.records(), c.expected) << "entry " << c.entry << " from " << c.ax << "," << c.ay;
    }
}

TEST(GSEdgeTracers, PixelsOutsideTheOtherEdgesAreNotEmitted) {
    Tracing t;
    // The second equation is 0 on column 3 and negative left of it.
    t.edge(15, vertex_at(2.5f, 1.25f), vertex_at(6.0f, 9.75f), {0, 0, 1}, {1, 0, -3});
    for (auto [x, y, c] : t.records()) EXPECT_GT(x, 3);
    // Of the ten records the same edge gives with open equations, the four on columns 2 and 3 are
    // gone. Column 3, where the equation is exactly 0, is therefore rejected too.
    EXPECT_EQ(t.records().size(), 6u);
}

TEST(GSEdgeTracers, RecordValuesAreClamped) {
    for (u32 zpsm : {0u, 1u}) {
        Tracing t({0, 0, 64, 64}, zpsm);
        GSVertexSW a = vertex_at(2.5f, 1.25f), b = vertex_at(6.0f, 9.75f);
        a.z = b.z = 5e9;
        a.t[0] = b.t[0] = -3.0f;
        a.t[3] = b.t[3] = 40000.0f;
        a.c[0] = b.c[0] = -5.0f;
        a.c[1] = b.c[1] = 99999.0f;
        t.edge(15, a, b);
        ASSERT_GT(t.r.edge_used(), 0);
        const GSVertexSW& e = t.r.edge_records()[0];
        // Depth is limited to the largest value of its format, 2^32 - 1 or 2^24 - 1. Below, t[0]
        // passes through unchanged, while t[3] and the colours are held to at most 32640, which is
        // 255 * 128.
        EXPECT_EQ(e.z, zpsm == 0 ? 4294967295.0 : 16777215.0);
        EXPECT_FLOAT_EQ(e.t[0], -3.0f);
        EXPECT_EQ(e.t[3], 32640.0f);
        EXPECT_EQ(e.c[0], 0.0f);
        EXPECT_EQ(e.c[1], 32640.0f);
        a.z = b.z = -7.0;
        // Without the reset the second walk would append, and record 0 would still be the one with
        // the large depth.
        t.r.reset_edges();
        t.edge(15, a, b);
        EXPECT_EQ(t.r.edge_records()[0].z, 0.0);
    }
}

TEST(GSEdgeTracers, AnEdgeShorterThanTheErrorScaleEndsAtOnce) {
    // Major extent under 1/512 pixel, across a pixel boundary: no walk, no division by zero.
    Tracing t;
    // The major extent is 0.0009, less than 1/512 (about 0.00195), yet x 2.5, where rounding
    // changes the pixel, lies inside it.
    t.edge(29, vertex_at(2.4999f, 3.25f), vertex_at(2.5008f, 3.2501f));
    t.edge(12, vertex_at(3.0f, 1.0f), vertex_at(3.0001f, 1.0015f));
    EXPECT_EQ(t.r.edge_used(), 0);
}

// A pixel is left out at the start once the line begins outside its diamond. From (1.3, 0.3) the
// distances add up to 0.6, over one half, so column 1 is skipped. At exactly one half the side
// decides: (1.25, 0.25) skips column 1, and (1.25, -0.25) draws it. A line that ends inside the
// diamond of column 4 does not draw that column.
TEST(GSLineTracers, PixelsByTheDiamondRule) {
    struct Case {
        float px, py, qx, qy;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {0.5f, 0.5f, 4.5f, 0.5f, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {1.3f, 0.3f, 4.0f, 0.3f, {{2, 0}, {3, 0}}},
        {1.25f, 0.25f, 4.0f, 0.25f, {{2, 0}, {3, 0}}},
        {1.25f, -0.25f, 4.0f, -0.25f, {{1, 0}, {2, 0}, {3, 0}}},
        {3.0f, 3.0f, 3.0f, 3.0f, {}},
    };
    for (const auto& c : cases) {
        // The clip begins at row -8, so a wrong record above row 0 would be seen and not clipped
        // away.
        Tracing t({0, -8, 64, 64});
        t.line(vertex_at(c.px, c.py), vertex_at(c.qx, c.qy), false);
        EXPECT_EQ(t.pixels(), c.expected) << c.px << "," << c.py << " -> " << c.qx << "," << c.qy;
    }
}

// Each step writes a pair whose coverages add up to 65535. A line midway between two rows splits
// it into 32768 and 32767, and one on a row's centre still records its neighbour with 0.
TEST(GSLineTracers, CoverageSharedWithTheNeighbourAcrossTheLine) {
    struct Case {
        float px, py, qx, qy;
        std::vector<Record> expected;
    } cases[] = {
        {0.5f, 0.5f, 4.5f, 0.5f,
         {{1, 1, 32768}, {1, 0, 32767}, {2, 1, 32768}, {2, 0, 32767}, {3, 1, 32768}, {3, 0, 32767}, {4, 1, 32768}, {4, 0, 32767}}},
        {0.0f, 2.0f, 3.0f, 2.0f, {{0, 2, 65535}, {0, 3, 0}, {1, 2, 65535}, {1, 3, 0}, {2, 2, 65535}, {2, 3, 0}}},
    };
    for (const auto& c : cases) {
        Tracing t;
        t.line(vertex_at(c.px, c.py), vertex_at(c.qx, c.qy), true);
        EXPECT_EQ(t.records(), c.expected) << c.px << "," << c.py;
    }
}

TEST(GSLineTracers, OnlyOwnedRowsAreKept) {
    GSDrawScanline drawer{recording_generators()};
    GSScanlineDrawParams params;
    GSRasterizer other{&drawer, 1, 2, 4}; // owns rows 16-31, 48-63
    other.set_clip_for_tracing({0, 0, 64, 64}, &params);
    // Row 3.5 rounds to 4, in the band of the other worker, so nothing may be kept.
    const GSVertexSW d = vertex_difference(vertex_at(20, 3.5f), vertex_at(0, 3.5f));
    (other.*GSRasterizer::LineTracerTable[14])(vertex_at(0, 3.5f), vertex_at(20, 3.5f), d);
    EXPECT_EQ(other.edge_used(), 0);
    // The diagonal crosses rows 0 to 40, and of those this rasterizer keeps the ones in its own
    // band, 16 to 31.
    const GSVertexSW diag = vertex_difference(vertex_at(40, 40), vertex_at(0, 0));
    (other.*GSRasterizer::LineTracerTable[14])(vertex_at(0, 0), vertex_at(40, 40), diag);
    ASSERT_GT(other.edge_used(), 0);
    for (int i = 0; i < other.edge_used(); ++i) EXPECT_TRUE(other.owns_row(other.edge_records()[i].top));
}

TEST(GSLineTracers, ValuesAreClamped) {
    Tracing t;
    GSVertexSW p = vertex_at(0.5f, 0.5f), q = vertex_at(4.5f, 0.5f);
    p.z = q.z = -1.0;
    p.t[3] = q.t[3] = 50000.0f;
    p.c[2] = q.c[2] = 33000.0f;
    t.line(p, q, false);
    ASSERT_EQ(t.r.edge_used(), 4);
    EXPECT_EQ(t.r.edge_records()[0].z, 0.0);
    EXPECT_EQ(t.r.edge_records()[0].t[3], 32640.0f);
    EXPECT_EQ(t.r.edge_records()[0].c[2], 32640.0f);
}

TEST(GSLineTracers, ALineUnderTheErrorScaleAcrossPixelsEndsAtOnce) {
    Tracing t;
    // The line is 0.0009 long and crosses x 1.5, where the rounded column changes. The tracers
    // with and without coverage must both stop at once.
    t.line(vertex_at(1.4999f, 0.0f), vertex_at(1.5008f, 0.0001f), false);
    t.line(vertex_at(1.4999f, 0.0f), vertex_at(1.5008f, 0.0001f), true);
    EXPECT_EQ(t.r.edge_used(), 0);
}

} // namespace
