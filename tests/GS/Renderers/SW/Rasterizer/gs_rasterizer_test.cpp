/*
 * Runs single jobs through a GSRasterizer and checks which pixels, rows, set-ups and counts result
 * for points, triangles, sprites and antialiased edges. The fixture's drawer supplies recording
 * functions in place of real drawing, and they write to the shared sw_recorder(). Control goes
 * from draw or run through PrepareDrawFunctions to RasterizeJob, after which a test reads the
 * recorder and the job's own pixel counter. The recorder accumulates over calls, so a test that
 * loops over cases clears it before each one.
 */
#include "GS/Renderers/SW/Rasterizer/GSRasterizer.h"
#include "tests/GS/Renderers/SW/sw_recorder.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Shared by all the suites here through aliases. SetUp clears the recorder before each test
// because it outlives the fixture.
struct RasterizerFixture : ::testing::Test {
    GSDrawScanline drawer{recording_generators()};
    void SetUp() override { sw_recorder().clear(); }
    // Draws the job on rasterizer index of threads and returns what was recorded.
    PixelSet draw(TestJob& job, int index = 0, int threads = 1, int shift = 4) {
        run(job, index, threads, shift);
        return sw_recorder().pixels();
    }
    void run(TestJob& job, int index = 0, int threads = 1, int shift = 4) {
        // The rasterizer owns every threads-th band of 1 << shift rows, starting with band index.
        // The defaults of one thread and shift 4 make it own every row.
        GSRasterizer r(&drawer, index, threads, shift);
        // Must come before RasterizeJob, which draws through the functions prepared here.
        EXPECT_TRUE(drawer.PrepareDrawFunctions(job.data));
        r.RasterizeJob(job.data);
    }
};

using GSRasterizerPoints = RasterizerFixture;

// Coordinates land where adding a half and truncating puts them: 10.4999 gives 10, 3.5 gives 4,
// and -0.6 gives 0 because -0.1 truncates to zero. With the clip starting at column 1 that last
// point disappears.
TEST_F(GSRasterizerPoints, RoundToTheNearestPixelAndClip) {
    struct Case {
        float x, y;
        int clip_left;
        PixelSet expected;
    } cases[] = {
        {10.4999f, 3.5f, 0, {{10, 4}}},
        {-0.6f, 2.0f, 0, {{0, 2}}},
        {-0.6f, 2.0f, 1, {}},
    };
    for (const auto& c : cases) {
        sw_recorder().clear();
        TestJob job(0, {vertex_at(c.x, c.y)}, {}, {c.clip_left, 0, 64, 64});
        job.data.bounds = {-1, 0, 12, 6}; // outside the clip: the clipped walk
        EXPECT_EQ(draw(job), c.expected) << c.x << "," << c.y << " clip " << c.clip_left;
        // The counter must leave out clipped points as well.
        EXPECT_EQ(job.data.pixels_drawn.load(), static_cast<s32>(c.expected.size()));
    }
}

using GSRasterizerTriangles = RasterizerFixture;

TEST_F(GSRasterizerTriangles, CoverRowsFromTopIncludedToBottomExcluded) {
    TestJob job(2, {vertex_at(0, 0.5f), vertex_at(10, 0.5f), vertex_at(0, 2.5f)});
    draw(job);
    // The first row is 0.5 rounded up, which is 1, and the end is 2.5 rounded up, which is 3 and
    // excluded.
    EXPECT_EQ(sw_recorder().rows(), (std::set<int>{1, 2}));
    EXPECT_EQ(sw_recorder().setups, 1);
}

TEST_F(GSRasterizerTriangles, DegenerateTrianglesCallNothing) {
    TestJob flat(2, {vertex_at(0, 5), vertex_at(10, 5), vertex_at(3, 5)});
    EXPECT_TRUE(draw(flat).empty());
    TestJob line(2, {vertex_at(0, 0), vertex_at(5, 5), vertex_at(10, 10)});
    EXPECT_TRUE(draw(line).empty());
    // The recorder is not cleared between the two triangles, so this covers both: neither the one
    // without height nor the one without area may reach the set-up.
    EXPECT_EQ(sw_recorder().setups, 0);
}

TEST_F(GSRasterizerTriangles, LeftEdgeIncludedRightEdgeExcluded) {
    // Left edge through x = 7.0 and right edge through x = 9.0 on every row.
    TestJob job(2, {vertex_at(7, 0), vertex_at(9, 0), vertex_at(7, 4), vertex_at(9, 4)}, {0, 1, 2, 1, 3, 2});
    // Two triangles share the diagonal of a rectangle 2 wide and 4 high. Columns 7 and 8 on rows 0
    // to 3 make 8 pixels, so neither a gap along the diagonal nor an extra column or row can pass.
    const PixelSet px = draw(job);
    for (int y = 0; y < 4; ++y) {
        EXPECT_TRUE(px.count({7, y})) << y;
        EXPECT_TRUE(px.count({8, y})) << y;
        EXPECT_FALSE(px.count({9, y})) << y;
        EXPECT_FALSE(px.count({6, y})) << y;
    }
    EXPECT_EQ(px.size(), 8u);
}

TEST_F(GSRasterizerTriangles, WorkersDrawOnlyTheirOwnBands) {
    // Three workers with 16-row bands: rows 10-40 give worker 0 rows 10-15 only.
    struct Case {
        int index;
        std::set<int> rows;
    } cases[] = {{0, {10, 11, 12, 13, 14, 15}}, {1, {}}, {2, {}}};
    // Worker 1 owns rows 16 to 31. Worker 2 owns 32 to 47 but stops at row 40, as the bottom at y
    // 41 is excluded.
    for (int y = 16; y < 32; ++y) cases[1].rows.insert(y);
    for (int y = 32; y < 41; ++y) cases[2].rows.insert(y);
    for (const auto& c : cases) {
        sw_recorder().clear();
        TestJob job(2, {vertex_at(0, 10), vertex_at(100, 10), vertex_at(0, 41)});
        draw(job, c.index, 3, 4);
        EXPECT_EQ(sw_recorder().rows(), c.rows) << "worker " << c.index;
    }
}

TEST_F(GSRasterizerTriangles, ScanMaskSuppressesRowsButNotTheSetup) {
    struct Case {
        u8 msk;
        // A value of 2 drops the even rows, 3 drops the odd ones, and 0 keeps them all.
        std::set<int> rows;
    } cases[] = {{0, {0, 1, 2, 3}}, {2, {1, 3}}, {3, {0, 2}}};
    for (const auto& c : cases) {
        sw_recorder().clear();
        TestJob job(2, {vertex_at(0, 0), vertex_at(20, 0), vertex_at(0, 4)});
        job.data.row_skip = c.msk;
        draw(job);
        EXPECT_EQ(sw_recorder().rows(), c.rows) << int(c.msk);
        EXPECT_EQ(sw_recorder().setups, 1);
    }
}

using GSRasterizerSprites = RasterizerFixture;

TEST_F(GSRasterizerSprites, TexturedSpritesGoRowByRowAtIntegerCoordinates) {
    GSVertexSW a = vertex_at(2, 1), b = vertex_at(6, 4);
    a.t[0] = 0;
    a.t[1] = 0;
    // Texture coordinates carry 65536 per texel, so 4 texels span the 4 columns and 3 texels the 3
    // rows.
    b.t[0] = 4 * 65536.0f;
    b.t[1] = 3 * 65536.0f;
    // Given right to left, the same rectangle is drawn, s at the left edge from the second vertex.
    for (bool reversed : {false, true}) {
        sw_recorder().clear();
        TestJob job(3, reversed ? std::vector{b, a} : std::vector{a, b});
        // Selects texturing, which keeps the sprite off the fill path and gives one span of 4
        // pixels for each of its 3 rows.
        job.data.params.selector.tfx = 0;
        const PixelSet px = draw(job);
        EXPECT_EQ(px.size(), 12u);
        EXPECT_EQ(sw_recorder().rows(), (std::set<int>{1, 2, 3}));
        ASSERT_EQ(sw_recorder().spans.size(), 3u);
        EXPECT_EQ(sw_recorder().spans[0].left, 2);
        EXPECT_EQ(sw_recorder().spans[0].pixels, 4);
        EXPECT_EQ(sw_recorder().setups, 1);
    }
}

TEST_F(GSRasterizerSprites, SolidSpritesAreFilledWholeOrInBandPieces) {
    // A flat untextured sprite without tests takes the fill: no set-up and no span call; the pixels are
    // counted as filled, by the rasterizer's own bands.
    struct Case {
        int index, threads;
        // With two threads, worker 0 owns rows 0-15 and 32-39, which is 24 rows, and worker 1 owns
        // rows 16-31. Together they count the same 40 * 40 pixels as one thread.
        u32 pixels;
    } cases[] = {{0, 1, 40 * 40}, {0, 2, 40 * (16 + 8)}, {1, 2, 40 * 16}};
    for (const auto& c : cases) {
        sw_recorder().clear();
        TestJob job(3, {vertex_at(0, 0), vertex_at(40, 40)});
        job.data.params.selector.zw = 0;
        job.data.params.selector.fwrite = 0; // nothing written, only counted
        draw(job, c.index, c.threads, 4);
        EXPECT_TRUE(sw_recorder().spans.empty());
        EXPECT_EQ(sw_recorder().setups, 0);
        EXPECT_EQ(static_cast<u32>(job.data.pixels_drawn.load()), c.pixels) << c.index << "/" << c.threads;
    }
}

TEST_F(GSRasterizerSprites, EmptyJobsAreSkipped) {
    TestJob job(2, {vertex_at(0, 0), vertex_at(20, 0), vertex_at(0, 4)}, {0, 1, 2});
    job.data.num_indices = 0;
    // A count set beforehand shows that a job without indices is left before its counter is
    // written, even though it has vertices.
    job.data.pixels_drawn = 77;
    draw(job);
    EXPECT_EQ(job.data.pixels_drawn.load(), 77);
    EXPECT_TRUE(sw_recorder().spans.empty());
}

} // namespace

namespace {

using GSRasterizerBuffers = RasterizerFixture;

TEST_F(GSRasterizerBuffers, ALongAntialiasedLineDrawsEveryRecord) {
    // 2000 steps with two records each: more than the span buffer holds at once.
    TestJob job(1, {vertex_at(10.5f, 100.25f), vertex_at(2010.5f, 140.75f)});
    job.data.params.selector.aa1 = 1;
    draw(job);
    int edge_calls = 0;
    std::set<int> columns;
    for (const auto& s : sw_recorder().spans) {
        // An edge call draws one record, so adding up the flags counts the records.
        edge_calls += s.edge;
        columns.insert(s.left);
    }
    EXPECT_EQ(edge_calls, 4000);
    EXPECT_EQ(columns.size(), 2000u);
    EXPECT_EQ(job.data.pixels_drawn.load(), 4000);
    // Each time the full buffer is emptied the set-up runs again, so a single set-up would mean
    // that nothing was drawn before the end of the line.
    EXPECT_GE(sw_recorder().setups, 2); // drawn part-way
}

TEST_F(GSRasterizerBuffers, TheEdgePassOfAWideTriangleDrawsEveryRecord) {
    // Edges across a 2048-pixel clip give over 2048 edge records for one triangle.
    TestJob job(2, {vertex_at(1.5f, 1.25f), vertex_at(2046.5f, 3.75f), vertex_at(3.25f, 2046.5f)});
    job.data.params.selector.aa1 = 1;
    run(job);
    int edge_calls = 0;
    for (const auto& s : sw_recorder().spans) edge_calls += s.edge;
    // The lower bound shows that records past the first 2048 still reach the span function. The
    // upper one allows each of the three edges 2048 steps and two end pixels.
    EXPECT_GT(edge_calls, 2048);
    EXPECT_LT(edge_calls, 3 * 2048 + 6);
}

// Comparisons with NaN are false, so a range test can let it through, and an infinite extent could
// keep a walk going without end. Antialiasing is on to bring the edge walkers into the check as
// well as the plain fill.
TEST_F(GSRasterizerBuffers, NonFiniteVerticesDrawNothingAndEnd) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan}) {
        sw_recorder().clear();
        TestJob tri(2, {vertex_at(bad, 1), vertex_at(40, 3), vertex_at(3, bad)});
        tri.data.params.selector.aa1 = 1;
        run(tri);
        EXPECT_TRUE(sw_recorder().spans.empty());
        TestJob line(1, {vertex_at(bad, 1), vertex_at(40, 3)});
        line.data.params.selector.aa1 = 1;
        run(line);
        EXPECT_TRUE(sw_recorder().spans.empty());
    }
}

} // namespace
