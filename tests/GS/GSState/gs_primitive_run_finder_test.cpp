/*
 * Checks the search for runs of quads in an index list, in two forms. FindQuadRun is static and
 * matches one given index pattern from a start position, while ExtendRun belongs to a finder
 * object and chains quads over successive calls. Both return the number of indices covered, 0 for
 * no run, and fill two bounding boxes for the run.
 */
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
        // Pattern 0 is a strip, where each triangle repeats the last two vertices of the one
        // before. Pattern 1 is a fan, where both triangles start at the same vertex.
        int pattern;
        u32 count;
        // axis bounds x and y, while rot bounds x + y and y - x. For the four-triangle strip, x +
        // y runs from 0 to 48 and y - x from -32 to 16, giving {0, -32, 48, 16}.
        GSVector4i axis, rot;
    };
    // Vertices come in pairs, one pair per column: even indices at y 0, odd ones at y 16.
    const std::vector<GSVertex> band = {vertex(0, 0), vertex(0, 16), vertex(16, 0), vertex(16, 16), vertex(32, 0), vertex(32, 16)};
    const std::vector<GSVertex> square = {vertex(0, 0), vertex(16, 0), vertex(16, 16), vertex(0, 16)};
    // The broken strip keeps its first six indices, since 4, 5, 3 doesn't carry on from 1, 2, 3.
    // In the concave row the fourth vertex lies inside the first triangle, so the pair is no quad.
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
        // Without a run the contents of the boxes are left open, so they are not compared.
        if (n == 0) continue;
        EXPECT_EQ(axis, c.axis) << c.name;
        EXPECT_EQ(rot, c.rot) << c.name;
    }
}

} // namespace

namespace {

// A row of quads left to right; quad k is (BL, TL, TR), (BL, TR, BR) and shares its right edge with quad k+1.
struct QuadRow {
    std::vector<GSVertex> v;
    std::vector<u16> idx;
    // Builds nine columns of vertices, so a quad's column may be 0 to 7. The columns listed need
    // not be in order, which is how the rows make breaks.
    explicit QuadRow(const std::vector<int>& columns) {
        for (int c = 0; c <= 8; ++c) {
            v.push_back(vertex(c * 16, 16)); // bottom of column c: 2c
            v.push_back(vertex(c * 16, 0));  // top of column c: 2c + 1
        }
        for (int c : columns) {
            // Column 1 gives bl 2, tl 3, br 4 and tr 5, so its indices are 2, 3, 5, 2, 5, 4.
            const u16 bl = static_cast<u16>(2 * c), tl = bl + 1, br = bl + 2, tr = bl + 3;
            idx.insert(idx.end(), {bl, tl, tr, bl, tr, br});
        }
    }
};

TEST(GSPrimitiveRunFinder, ExtenderChainsQuadsThatMoveOn) {
    struct Case {
        const char* name;
        std::vector<int> columns;
        u32 first, second; // indices covered by two calls, the second from where the first ended
        GSVector4i axis;   // of the first call
    };
    const Case cases[] = {
        {"four quads in a row", {0, 1, 2, 3}, 24, 0, {0, 0, 64, 16}},
        {"a quad that goes back starts the next run", {0, 1, 0, 1}, 12, 12, {0, 0, 32, 16}},
        {"a quad with no shared edge", {0, 1, 5}, 12, 6, {0, 0, 32, 16}},
        {"one quad alone", {3}, 6, 0, {48, 0, 64, 16}},
    };
    for (const Case& c : cases) {
        const QuadRow row(c.columns);
        const u32 n = static_cast<u32>(row.idx.size());
        GSPrimitiveRunFinder finder;
        GSVector4i axis{}, rot{};
        // Each quad takes six indices. Columns 0, 1, 0, 1 give 12, because the third quad goes
        // back to the left and ends the run.
        const u32 first = finder.ExtendRun(row.v.data(), row.idx.data(), n, 0, axis, rot);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(axis, c.axis) << c.name;
        // Uses the same finder and starts where the first call ended. When that was the end of the
        // list, the result must be 0.
        const u32 second = finder.ExtendRun(row.v.data(), row.idx.data(), n, first, axis, rot);
        EXPECT_EQ(second, c.second) << c.name;
    }
}

TEST(GSPrimitiveRunFinder, ExtenderStartsWithTheRefusedRun) {
    const QuadRow row({0, 1, 0, 1, 2});
    GSPrimitiveRunFinder finder;
    GSVector4i axis{}, rot{};
    // Must hold for the next call to make sense, since that one starts at index 12.
    ASSERT_EQ(finder.ExtendRun(row.v.data(), row.idx.data(), 30, 0, axis, rot), 12u);
    EXPECT_EQ(finder.ExtendRun(row.v.data(), row.idx.data(), 30, 12, axis, rot), 18u);
    // The box reaches from 0 to 48, so the quad at column 0 that ended the first run is counted in
    // the second.
    EXPECT_EQ(axis, (GSVector4i{0, 0, 48, 16}));
    // Five indices are less than one quad, so the result is 0, even on a finder that has already
    // been used.
    EXPECT_EQ(finder.ExtendRun(row.v.data(), row.idx.data(), 5, 0, axis, rot), 0u);
}

} // namespace
