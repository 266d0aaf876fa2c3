#include "GS/GSState/GSRegs.h"

#include <gtest/gtest.h>

namespace {

u64 tex0(u32 tw, u32 th) { return static_cast<u64>(tw) << 26 | static_cast<u64>(th) << 30; }
u32 tw_of(u64 t) { return (t >> 26) & 15; }
u32 th_of(u64 t) { return (t >> 30) & 15; }

TEST(GSTextureSizeFit, SizesShrinkToTheSampledAreaOrGrowToTheRegion) {
    struct Case {
        u32 tw, th;
        u64 clamp;
        float uv[4];
        u32 want_tw, want_th;
    };
    const Case cases[] = {
        {10, 10, 0, {0, 0, 100, 100}, 7, 7},         // big REPEAT texture, small area
        {9, 9, 0, {0, 0, 100, 100}, 9, 9},           // a sum of 18 keeps its size
        {10, 10, 0, {-1, 0, 100, 100}, 10, 7},       // negative u keeps the full mask on U
        {11, 7, 0, {0, 0, 10, 10}, 0, 7},            // TW 11 is reported as 0
        {11, 8, 0, {0, 0, 10, 10}, 3, 4},            // past 18 both shrink, an empty U axis to 8 texels
        {3, 3, 2 | 400ull << 14, {0, 0, 10, 10}, 4, 3}, // REGION_CLAMP grows U to reach MINU
    };
    for (const Case& c : cases) {
        GSDrawContext ctx;
        ctx.TEX0 = tex0(c.tw, c.th);
        ctx.CLAMP = c.clamp;
        const u64 t = ctx.FitTextureSize(c.uv, false, false);
        EXPECT_EQ(tw_of(t), c.want_tw) << c.tw << "x" << c.th;
        EXPECT_EQ(th_of(t), c.want_th) << c.tw << "x" << c.th;
    }
    GSDrawContext m;
    m.TEX0 = tex0(10, 10);
    const float uv[4] = {0, 0, 1, 1};
    EXPECT_EQ(m.FitTextureSize(uv, false, true), m.TEX0);
}

} // namespace
