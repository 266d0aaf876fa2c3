// Which vertices a batch's ranges come from and how the ranges are scaled, through every build and the scalar
// kernels: flat colours from the primitive's last vertex, a sprite's depth and fog from its second, no colour
// for DECAL with the texture's alpha, texels from STQ and UV, NaN left out.
#include "GS/GSState/GSVertexTraceKernels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// PRIM bits: Gouraud shading, texture on, and UV coordinates in place of STQ.
constexpr u64 kIip = 1 << 3, kTme = 1 << 4, kFst = 1 << 8;
// TEX0 with the DECAL function at bit 35 and the texture's alpha in use at bit 34. Together with
// texture mapping, this pair turns colour tracing off.
constexpr u64 kDecalTcc = 1ull << 35 | 1ull << 34;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();

// All four colour channels get the same value, so a check may read whichever channel it likes. X
// and Y are in sixteenths of a pixel, and the default q = 1 leaves S and T unchanged by the
// division.
GSVertex vx(u16 x, u16 y, u32 z, u8 grey, float s = 0, float t = 0, float q = 1, u32 fog = 0) {
    GSVertex v;
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.R = v.G = v.B = v.A = grey;
    v.S = s;
    v.T = t;
    v.Q = q;
    v.FOG = fog;
    return v;
}

GSVertex uvx(u16 u, u16 v) {
    GSVertex r = vx(0, 0, 0, 0);
    r.U = u;
    r.V = v;
    return r;
}

// One batch and what must hold after it. The vertices are indexed in order, so their number has to
// suit the class: two per line or sprite, three per triangle.
struct Case {
    const char* what;
    u32 cls;
    u64 prim, tex0, xyoffset;
    std::vector<GSVertex> v;
    std::function<void(const GSVertexTrace&)> check;
};

// The scalar kernels are listed unconditionally, so the rules are checked on any processor; each
// vector build joins only if the processor supports it.
std::vector<std::pair<std::string, GSVertexTrace::InitFunction>> available_builds() {
    std::vector<std::pair<std::string, GSVertexTrace::InitFunction>> b{{"scalar", &GSVertexTraceScalarInit}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1")) b.emplace_back("SSE4.1", GSVertexTraceInitFor(0));
    if (__builtin_cpu_supports("avx")) b.emplace_back("AVX", GSVertexTraceInitFor(1));
    if (__builtin_cpu_supports("avx2")) b.emplace_back("AVX2", GSVertexTraceInitFor(2));
    return b;
}

TEST(VertexTraceRules, RangesComeFromTheVerticesThePrimitiveShowsAndScaleToTexels) {
    // The size fields hold exponents: 5 is a width of 32 texels and 3 a height of 8.
    const u64 tex0_32x8 = 5ull << 26 | 3ull << 30;
    const Case cases[] = {
        {"a single point: min equals max in every lane", 0, kTme, tex0_32x8, 0, {vx(32, 48, 7, 90, 0.5f, 0.25f, 2.0f, 3)},
         [](const GSVertexTrace& t) {
             EXPECT_EQ(std::memcmp(&t.min, &t.max, sizeof(t.min)), 0);
             // S / Q is 0.5 / 2 = 0.25, times 32 gives 8; T / Q is 0.125, times 8 gives 1. The
             // last two lanes hold Q itself.
             EXPECT_EQ(t.min.t.x, 8.0f);
             EXPECT_EQ(t.min.t.y, 1.0f);
             EXPECT_EQ(t.min.t.z, 2.0f);
             EXPECT_EQ(t.min.t.w, 2.0f);
         }},
        {"X = 0 with OFX = 32768 is -2048 pixels; the largest Z rounds up", 0, 0, 0, 32768,
         {vx(0, 16, 0xFFFFFFFFu, 0)},
         [](const GSVertexTrace& t) {
             // (0 - 32768) / 16 = -2048.
             EXPECT_EQ(t.min.p.x, -2048.0f);
             EXPECT_EQ(t.min.p.y, 1.0f);
             // A float has 24 significant bits, so 2^32 - 1 cannot be held and becomes 2^32.
             EXPECT_EQ(t.max.p.z, 4294967296.0f);
         }},
        {"a flat line list traces each line's second colour", 1, 0, 0, 0,
         {vx(0, 0, 0, 10), vx(0, 0, 0, 100), vx(0, 0, 0, 250), vx(0, 0, 0, 120)},
         [](const GSVertexTrace& t) {
             // The lines are (10, 100) and (250, 120). Tracing the first vertices too would give
             // 10 and 250, as the next case expects.
             EXPECT_EQ(t.min.c.r, 100u);
             EXPECT_EQ(t.max.c.a, 120u);
         }},
        {"a Gouraud line list traces both", 1, kIip, 0, 0,
         {vx(0, 0, 0, 10), vx(0, 0, 0, 100), vx(0, 0, 0, 250), vx(0, 0, 0, 120)},
         [](const GSVertexTrace& t) {
             EXPECT_EQ(t.min.c.r, 10u);
             EXPECT_EQ(t.max.c.a, 250u);
         }},
        {"flat triangles trace each third colour, positions of all", 2, 0, 0, 0,
         {vx(16, 0, 0, 1), vx(0, 0, 0, 2), vx(0, 160, 0, 30), vx(0, 0, 0, 200), vx(0, 0, 0, 3), vx(0, 0, 0, 40),
          vx(0, 0, 5, 255), vx(0, 0, 0, 0), vx(0, 0, 0, 50)},
         [](const GSVertexTrace& t) {
             // The third vertices have 30, 40 and 50; the 0, 200 and 255 on other vertices must
             // not show. The positions below do come from such vertices: X 16 is 1 pixel and Y 160
             // is 10.
             EXPECT_EQ(t.min.c.g, 30u);
             EXPECT_EQ(t.max.c.g, 50u);
             EXPECT_EQ(t.max.p.x, 1.0f);
             EXPECT_EQ(t.max.p.y, 10.0f);
             EXPECT_EQ(t.max.p.z, 5.0f);
         }},
        {"a sprite's depth and fog come from its second vertex", 3, 0, 0, 0,
         {vx(160, 16, 1, 0, 0, 0, 1, 200), vx(320, 32, 900, 7, 0, 0, 1, 60)},
         [](const GSVertexTrace& t) {
             // The first vertex has Z 1 and fog 200, which would show in the minimum depth and the
             // maximum fog if it were traced. X is still taken from both vertices.
             EXPECT_EQ(t.min.p.z, 900.0f);
             EXPECT_EQ(t.min.p.f, 60.0f);
             EXPECT_EQ(t.max.p.f, 60.0f);
             EXPECT_EQ(t.min.p.x, 10.0f);
             EXPECT_EQ(t.max.p.x, 20.0f);
             EXPECT_EQ(t.min.c.b, 7u);
         }},
        {"a sprite divides both vertices by its second Q", 3, kTme, tex0_32x8, 0,
         {vx(0, 0, 0, 0, 1.0f, 1.0f, 8.0f), vx(0, 0, 0, 0, 2.0f, 2.0f, 4.0f)},
         [](const GSVertexTrace& t) {
             // With the second Q, 1 / 4 * 32 = 8 and 2 / 4 * 32 = 16. Dividing the first vertex by
             // its own Q of 8 would give 4 here and put 8 in the Q lanes.
             EXPECT_EQ(t.min.t.x, 8.0f);
             EXPECT_EQ(t.max.t.x, 16.0f);
             EXPECT_EQ(t.max.t.y, 4.0f);
             EXPECT_EQ(t.min.t.z, 4.0f);
             EXPECT_EQ(t.max.t.w, 4.0f);
         }},
        {"DECAL with the texture's alpha traces no colour", 2, kIip | kTme, kDecalTcc, 0,
         {vx(0, 0, 0, 40), vx(0, 0, 0, 90), vx(0, 0, 0, 200)},
         [](const GSVertexTrace& t) {
             // The OR is 0 only if all four values are 0.
             EXPECT_EQ(t.min.c.r | t.min.c.a | t.max.c.r | t.max.c.a, 0u);
             EXPECT_TRUE(t.equal(GSVertexTrace::kEqColor));
         }},
        {"DECAL without a texture still traces colour", 2, kIip, kDecalTcc, 0,
         {vx(0, 0, 0, 40), vx(0, 0, 0, 90), vx(0, 0, 0, 200)},
         [](const GSVertexTrace& t) { EXPECT_EQ(t.max.c.r, 200u); }},
        {"without texture t is 0 and the NaN mark is cleared", 0, 0, 0, 0, {vx(0, 0, 0, 0, 5.0f, kNan, 0.0f)},
         [](const GSVertexTrace& t) {
             EXPECT_EQ(t.min.t.x, 0.0f);
             // -0.0 would pass a comparison with 0, so the sign bit is checked on its own.
             EXPECT_FALSE(std::signbit(t.max.t.y));
             EXPECT_EQ(t.max.t.w, 0.0f);
             EXPECT_EQ(t.stq_nan_mask, 0u);
         }},
        {"Q = 0 makes S an infinity, S = Q = 0 a NaN left out", 0, kTme, 0, 0,
         {vx(0, 0, 0, 0, 3.0f, 1.0f, 0.0f), vx(0, 0, 0, 0, 0.0f, 0.0f, 0.0f), vx(0, 0, 0, 0, 0.5f, 0.5f, 1.0f)},
         [](const GSVertexTrace& t) {
             // 3 / 0 is infinity and counts towards the maximum, while 0 / 0 is dropped. The
             // minimum is then the third vertex's 0.5, as exponent 0 means a scale of 1.
             EXPECT_EQ(t.max.t.x, kInf);
             EXPECT_EQ(t.min.t.x, 0.5f);
             EXPECT_NE(t.stq_nan_mask, 0u);
         }},
        {"all texels NaN: the start values, scaled", 0, kTme, 1ull << 26, 0, {vx(0, 0, 0, 0, 0.0f, 0.0f, 0.0f)},
         [](const GSVertexTrace& t) {
             // The minimum starts at FLT_MAX and the maximum at -FLT_MAX, and nothing replaces
             // them. Width 2 pushes the S lane to infinity; height 1 leaves T as it was. After
             // such a batch the minimum is above the maximum.
             EXPECT_EQ(t.min.t.x, kInf) << "FLT_MAX times 2";
             EXPECT_EQ(t.min.t.y, FLT_MAX);
             EXPECT_EQ(t.max.t.y, -FLT_MAX);
             EXPECT_NE(t.stq_nan_mask, 0u);
         }},
        {"UV: texels in the first lanes, 1/16 units in the last", 0, kTme | kFst, tex0_32x8, 0,
         {uvx(16, 48), uvx(160, 8)},
         [](const GSVertexTrace& t) {
             // UV is already in sixteenths of a texel, so the texture size plays no part: 16 / 16
             // = 1 and 8 / 16 = 0.5. The last two lanes keep the undivided 160 and 48.
             EXPECT_EQ(t.min.t.x, 1.0f);
             EXPECT_EQ(t.max.t.x, 10.0f);
             EXPECT_EQ(t.min.t.y, 0.5f);
             EXPECT_EQ(t.max.t.z, 160.0f);
             EXPECT_EQ(t.max.t.w, 48.0f);
         }},
    };
    for (const auto& [name, init] : available_builds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            // A new trace for each case, so no NaN mark or range carries over from the one before.
            GSVertexTrace t(init);
            std::vector<u16> idx(c.v.size());
            for (u16 i = 0; i < idx.size(); ++i) idx[i] = i;
            // The register order is PRIM, XYOFFSET, TEX0, TEX1, TEST, which differs from the order
            // of the fields in Case.
            t.Update(c.v.data(), idx.data(), static_cast<u32>(idx.size()), c.cls,
                     {c.prim, c.xyoffset, c.tex0, 0, 0});
            c.check(t);
        }
    }
}

TEST(VertexTraceRules, AnUvBatchKeepsTheNanMarkOfTheStqBatchBefore) {
    for (const auto& [name, init] : available_builds()) {
        SCOPED_TRACE(name);
        GSVertexTrace t(init);
        const GSVertex nan = vx(0, 0, 0, 0, 0.0f, 0.0f, 0.0f);
        // Both indices name the single vertex, which lets the line batch below run on it.
        const u16 idx[2] = {0, 0};
        t.Update(&nan, idx, 1, 0, {kTme, 0, 0, 0, 0});
        ASSERT_NE(t.stq_nan_mask, 0u);
        t.Update(&nan, idx, 2, 1, {kTme | kFst, 0, 0, 0, 0});
        EXPECT_NE(t.stq_nan_mask, 0u);
        // An empty batch changes nothing.
        t.Update(&nan, idx, 0, 0, {0, 0, 0, 0, 0});
        EXPECT_NE(t.stq_nan_mask, 0u);
        // The empty batch passes class 0 and no texture. Had it been traced, the class would now
        // be 0 and the mark cleared.
        EXPECT_EQ(t.prim_class, 1u);
    }
}

} // namespace
