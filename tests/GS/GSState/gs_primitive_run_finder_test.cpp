#include "GS/GSState/GSPrimitiveRunFinder.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gs_test::vertex;

TEST(GSPrimitiveRunFinder, QuadRunsByPattern) {
    struct Case {
        const char* name;
        std::vector<GSVertex> v;
        std::vector<u16> idx;
        int pattern;
        u32 count;
        GSVector4i axis, rot;
    };
    const std::vector<GSVertex> band = {vertex(0, 0), vertex(0, 16), vertex(16, 0), vertex(16, 16), vertex(32, 0), vertex(32, 16)};
    const std::vector<GSVertex> square = {vertex(0, 0), vertex(16, 0), vertex(16, 16), vertex(0, 16)};
    const Case cases[] = {
        {"strip of four triangles", band, {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}, 0, 12, {0, 0, 32, 16}, {0, -32, 48, 16}},
        {"strip under the other pattern", band, {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}, 1, 0, {}, {}},
        {"strip broken after one quad", band, {0, 1, 2, 1, 2, 3, 4, 5, 3, 0, 0, 0}, 0, 6, {0, 0, 16, 16}, {0, -16, 32, 16}},
        {"fan quad", square, {0, 1, 2, 0, 2, 3}, 1, 6, {0, 0, 16, 16}, {0, -16, 32, 16}},
        {"concave pair", {vertex(0, 0), vertex(16, 0), vertex(0, 16), vertex(4, 4)}, {0, 1, 2, 1, 2, 3}, 0, 0, {}, {}},
        {"too few indices", square, {0, 1, 2, 0, 2}, 1, 0, {}, {}},
    };
    for (const Case& c : cases) {
        GSVector4i axis{}, rot{};
        const u32 n = GSPrimitiveRunFinder::FindQuadRun(c.v.data(), c.idx.data(), static_cast<u32>(c.idx.size()), 0,
                                                        c.pattern, axis, rot);
        EXPECT_EQ(n, c.count) << c.name;
        if (n == 0) continue;
        EXPECT_EQ(axis, c.axis) << c.name;
        EXPECT_EQ(rot, c.rot) << c.name;
    }
}

} // namespace
