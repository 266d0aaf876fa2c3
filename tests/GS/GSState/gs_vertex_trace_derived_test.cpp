// What the renderers derive from a draw's vertices: texel ranges, coverage alpha, filtering and level of detail.
#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSVertexTrace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Draw {
    std::vector<GSVertex> v;
    std::vector<u16> idx;
};

Draw draw(std::initializer_list<GSVertex> vertices) {
    Draw d{vertices, {}};
    for (u16 i = 0; i < d.v.size(); ++i) d.idx.push_back(i);
    return d;
}

GSVertex vx(u8 alpha, float q = 1.0f, float s = 0.5f) {
    GSVertex v;
    v.A = alpha;
    v.Q = q;
    v.S = s;
    v.T = s;
    return v;
}

void trace(GSVertexTrace& t, const Draw& d, u32 cls, u64 prim, u64 tex1, u64 tex0 = 5ull << 26 | 5ull << 30) {
    t.Update(d.v.data(), d.idx.data(), static_cast<u32>(d.idx.size()), cls, {prim, 0, tex0, tex1, 0});
}

constexpr u64 kIip = 1 << 3, kTme = 1 << 4, kAbe = 1 << 6, kAa1 = 1 << 7, kMmag = 1 << 5;

TEST(VertexTraceDerived, CoverageAlphaOfAntialiasedLinesWithoutBlending) {
    GSVertexTrace t;
    trace(t, draw({vx(10), vx(200)}), 1, 1 | kAa1, 0);
    EXPECT_EQ(t.min.c.a, 128u);
    EXPECT_EQ(t.max.c.a, 128u);
    EXPECT_TRUE(t.equal(GSVertexTrace::kEqA));
    // A flat-shaded line's colour is its second vertex's.
    trace(t, draw({vx(10), vx(200)}), 1, 1 | kAa1 | kAbe, 0);
    EXPECT_EQ(t.min.c.a, 200u);
    trace(t, draw({vx(10), vx(200)}), 1, 1 | kIip | kAa1 | kAbe, 0);
    EXPECT_EQ(t.min.c.a, 10u);
}

TEST(VertexTraceDerived, FilterAndLevelOfDetail) {
    GSConfig = ZamrixConfig::GSOptions();
    GSVertexTrace t;
    trace(t, draw({vx(0), vx(0), vx(0)}), 2, 3 | kTme, kMmag);
    EXPECT_TRUE(t.filter.linear) << "without mip levels MMAG alone decides";
    // MXL 1, K 0, LCM: the level is 0 to 0 and MMAG still decides.
    trace(t, draw({vx(0), vx(0), vx(0)}), 2, 3 | kTme, 1 | 1 << 2);
    EXPECT_EQ(t.lod_min, 0.0f);
    EXPECT_EQ(t.lod_max, 0.0f);
    EXPECT_FALSE(t.filter.linear);
    // A point draw without texture leaves the filter as it was.
    trace(t, draw({vx(0)}), 0, 0, kMmag);
    EXPECT_FALSE(t.filter.linear);
    // K - log2(Q): Q from 1 to 4 with K 2 gives levels 0 to 2; minifying all the way takes MMIN's filter.
    trace(t, draw({vx(0, 1.0f), vx(0, 4.0f), vx(0, 4.0f)}), 2, 3 | kTme, 1 << 2 | 1ull << 6 | 32ull << 32);
    EXPECT_NEAR(t.lod_min, 0.0f, 1e-3);
    EXPECT_NEAR(t.lod_max, 2.0f, 1e-3);
    EXPECT_TRUE(t.filter.linear) << "a draw that both magnifies and minifies takes either filter";
}

TEST(VertexTraceDerived, FilterOptionThreeForcesLinearButOnSprites) {
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.filter = 3;
    GSVertexTrace t;
    trace(t, draw({vx(0), vx(0)}), 3, 6 | kTme, 0);
    EXPECT_EQ(t.filter.opt_linear, t.filter.linear);
    trace(t, draw({vx(0), vx(0), vx(0)}), 2, 3 | kTme, 0);
    EXPECT_TRUE(t.filter.opt_linear);
    GSConfig = ZamrixConfig::GSOptions();
}

TEST(VertexTraceDerived, TexelRangesAndTheOverflowWarnedOnce) {
    GSVertexTrace t;
    // 32-texel texture: S/Q 0.25 and 0.5 are texels 8 and 16.
    trace(t, draw({vx(0, 2.0f, 0.5f), vx(0, 1.0f, 0.5f), vx(0, 1.0f, 0.25f)}), 2, 3 | kTme, 0);
    EXPECT_EQ(t.min.t.x, 8.0f);
    EXPECT_EQ(t.max.t.x, 16.0f);
    EXPECT_FALSE(t.overflow_warned);
    trace(t, draw({vx(0, 2e30f), vx(0, 3e30f), vx(0, 4e30f)}), 2, 3 | kTme, 0);
    EXPECT_TRUE(t.overflow_warned);
}

TEST(VertexTraceDerived, NanTexelsAreLeftOutAndMarkTheBatch) {
    GSVertexTrace t;
    constexpr u64 kFst = 1 << 8;
    // In order: each batch sees what the one before it left.
    const struct {
        GSVertex a, b;
        u64 prim;
        u32 mask;
        const char* what;
    } cases[] = {
        {vx(0, 1.0f, 0.25f), vx(0, 1.0f, 0.5f), 1 | kTme, 0, "finite STQ"},
        {vx(0, 0.0f, 0.0f), vx(0, 1.0f, 0.5f), 1 | kTme, 1, "S = Q = 0 is NaN"},
        {vx(0, 1.0f, 0.5f), vx(0, 1.0f, 0.5f), 1 | kTme | kFst, 1, "a UV batch keeps the mark"},
        {vx(0, 1.0f, 0.5f), vx(0, 1.0f, 0.5f), 1, 0, "no texture clears it"},
        {vx(0, 0.0f, 1.0f), vx(0, 1.0f, 0.5f), 1 | kTme, 0, "S / 0 is an infinity, not NaN"},
    };
    for (const auto& c : cases) {
        trace(t, draw({c.a, c.b}), 1, c.prim, 0);
        EXPECT_EQ(t.stq_nan_mask != 0, c.mask != 0) << c.what;
    }
    trace(t, draw({vx(0, 0.0f, 0.0f), vx(0, 1.0f, 0.5f)}), 1, 1 | kTme, 0);
    EXPECT_EQ(t.min.t.x, 16.0f) << "the NaN vertex is not in the range";
    EXPECT_EQ(t.max.t.x, 16.0f);
}

} // namespace
