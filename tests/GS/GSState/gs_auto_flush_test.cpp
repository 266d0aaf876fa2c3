// The overlap test of the auto-flush handlers: a textured primitive that reads what the buffered ones
// draw makes them draw first; one that reads elsewhere joins them.
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace gs_test;

// Both pairs are whole numbers here. The loop below multiplies u and v by 16, because the UV
// register counts sixteenths of a texel, while x and y go to the helper as they are.
struct V {
    u32 x, y, u, v; // pixels and texels
};

// The low three bits pick the primitive: 0 for points, 3 for triangles, 6 for sprites. Bit 4 turns
// texturing on and bit 8 selects UV instead of ST coordinates.
constexpr u32 kPoints = 0x110, kTriangles = 0x113, kSprites = 0x116; // textured, UV coordinates
// The base counts pages of 32 blocks, so 0x80 x 32 gives block 0x1000, which the Z rows use as
// their texture base. Bit 32 is the Z write mask.
constexpr u64 kZbufMasked = 0x80 | 1ull << 32;                      // Z at block 0x1000, never written
constexpr u64 kZbufWritten = 0x80;

// One row of the table. The fields after flush have defaults and are filled by position, so a row
// that sets a late field must spell out those before it.
struct Case {
    const char* what;
    u32 prim;
    u64 tex0;
    std::vector<V> verts;
    bool flush;
    u64 frame = gif_test::frame(0, 4, PSMCT32);
    u64 zbuf = kZbufMasked;
    u64 test = 0;
    u64 clamp = 0;
    int level = 0;
    bool texflush = false; // a TEXFLUSH write before the last vertex
};

// The texture starts at block 0 with the frame's width and format, so texel (x, y) is the frame's
// pixel (x, y). The two 8s are log2 sizes: 256 x 256 texels.
const u64 kFrameTexture = gif_test::tex0(0, 4, PSMCT32, 8, 8, 1, 0);
// The second point samples texel (10, 10), the pixel the first point drew. The first point samples
// (100, 100), which lies on another 64 x 32 page.
const std::vector<V> kReadsFirstPoint = {{10, 10, 100, 100}, {100, 100, 10, 10}};

// In each row the last primitive decides the outcome. For the sprites, one from 0 to 16 draws
// columns 0 to 15, so reading from texel 15 flushes and reading from texel 16 does not.
TEST(GSStateOverlapTest, TexturedPrimitivesFlushOnlyWhenTheyReadWhatIsDrawn) {
    const Case cases[] = {
        {"a point reads an earlier point's pixel on another page", kPoints, kFrameTexture, kReadsFirstPoint, true},
        {"the texel lies on the last point's texture page", kPoints, kFrameTexture, {{10, 10, 20, 20}, {100, 100, 10, 10}}, false},
        {"no earlier point drew the texel", kPoints, kFrameTexture,
         {{10, 10, 100, 100}, {30, 30, 100, 100}, {200, 200, 20, 20}}, false},
        {"the older of two earlier points drew it", kPoints, kFrameTexture,
         {{10, 10, 100, 100}, {30, 30, 100, 100}, {200, 200, 10, 10}}, true},
        {"after TEXFLUSH even on the last point's page", kPoints, kFrameTexture, {{10, 10, 20, 20}, {100, 100, 10, 10}},
         true, gif_test::frame(0, 4, PSMCT32), kZbufMasked, 0, 0, 0, true},
        {"the texture lies elsewhere", kPoints, gif_test::tex0(0x1800, 4, PSMCT32, 8, 8, 1, 0), kReadsFirstPoint, false},
        {"every frame bit masked", kPoints, kFrameTexture, kReadsFirstPoint, false, gif_test::frame(0, 4, PSMCT32, 0xFFFFFFFF)},
        {"the alpha test writes only Z", kPoints, kFrameTexture, kReadsFirstPoint, false, gif_test::frame(0, 4, PSMCT32),
         kZbufMasked, 1 | 2 << 12},
        {"the Z buffer read through its page swizzle", kPoints, gif_test::tex0(0x1000, 4, PSMZ32, 8, 8, 1, 0),
         {{10, 10, 100, 100}, {100, 100, 10 ^ 32, 10 ^ 16}}, true, gif_test::frame(0, 4, PSMCT32), kZbufWritten},
        {"the Z buffer read at the unswizzled pixel", kPoints, gif_test::tex0(0x1000, 4, PSMZ32, 8, 8, 1, 0),
         kReadsFirstPoint, false, gif_test::frame(0, 4, PSMCT32), kZbufWritten},
        {"the Z buffer never written", kPoints, gif_test::tex0(0x1000, 4, PSMZ32, 8, 8, 1, 0),
         {{10, 10, 100, 100}, {100, 100, 10 ^ 32, 10 ^ 16}}, false},
        {"a 16-bit view of the frame: pages compared", kPoints, gif_test::tex0(0, 4, PSMCT16, 8, 8, 1, 0), kReadsFirstPoint, true},
        {"region clamp moves the texel off the drawn area", kPoints, kFrameTexture, kReadsFirstPoint, false,
         gif_test::frame(0, 4, PSMCT32), kZbufMasked, 0, 2 | 200ull << 4 | 200ull << 14},
        {"auto-flush level 1 tests no points", kPoints, kFrameTexture, kReadsFirstPoint, false,
         gif_test::frame(0, 4, PSMCT32), kZbufMasked, 0, 0, 1},
        {"a triangle reads the older of two triangles", kTriangles, kFrameTexture,
         {{0, 0, 200, 200}, {20, 0, 220, 200}, {0, 20, 200, 220}, {40, 40, 200, 200}, {60, 40, 220, 200},
          {40, 60, 200, 220}, {150, 150, 5, 5}, {170, 150, 10, 5}, {150, 170, 5, 10}},
         true},
        {"a triangle reads between the triangles", kTriangles, kFrameTexture,
         {{0, 0, 200, 200}, {20, 0, 220, 200}, {0, 20, 200, 220}, {40, 40, 200, 200}, {60, 40, 220, 200},
          {40, 60, 200, 220}, {150, 150, 25, 25}, {170, 150, 30, 25}, {150, 170, 25, 30}},
         false},
        {"a sprite reads the last column of an earlier one", kSprites, kFrameTexture,
         {{0, 0, 200, 200}, {16, 16, 216, 216}, {100, 100, 15, 0}, {108, 108, 23, 8}}, true},
        {"a sprite reads from its right edge on", kSprites, kFrameTexture,
         {{0, 0, 200, 200}, {16, 16, 216, 216}, {60, 0, 200, 200}, {70, 16, 210, 216}, {100, 100, 16, 0}, {108, 108, 24, 8}},
         false},
    };
    for (const Case& c : cases) {
        // GSConfig is global, so every row starts from the defaults instead of from what an
        // earlier row or test left.
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.autoflush_sw = true;
        GSConfig.UserHacks_AutoFlushLevel = static_cast<u8>(c.level);
        GSRendererRecording gs;
        Gif g;
        // All state is written before the first vertex. A draw recorded while the vertices come in
        // therefore can't be the result of a state change.
        g.regs({{0x4C, c.frame}, {0x4E, c.zbuf}, {0x47, c.test}, {0x08, c.clamp}, {0x40, gif_test::scissor(0, 255, 0, 255)},
                {0x06, c.tex0}, {0x1A, 1}, {0x00, c.prim}});
        for (size_t i = 0; i < c.verts.size(); ++i) {
            const V& v = c.verts[i];
            // The write lands just before the last vertex. For points, that puts it between the
            // buffered primitives and the one that samples the frame.
            if (c.texflush && i + 1 == c.verts.size()) g.regs({{0x3F, 0}});
            // UV must come before XYZ2, because the position write completes the vertex with the
            // UV value current at that moment.
            g.regs({{0x03, gif_test::uv(16 * v.u, 16 * v.v)}, {0x05, gif_test::xyz(v.x, v.y)}});
        }
        send(gs, g);
        const u32 per_prim = c.prim == kPoints ? 1 : c.prim == kTriangles ? 3 : 2;
        const u32 all = static_cast<u32>(c.verts.size());
        // Nothing has asked for a draw yet, so whatever is recorded at this point came from the
        // overlap test alone.
        if (c.flush) {
            ASSERT_EQ(gs.Draws().size(), 1u) << c.what;
            EXPECT_EQ(gs.Draws()[0].cause, GSFlushAutoFlush) << c.what;
            // Three points give 3 - 1 = 2 indices and nine triangle vertices give 9 - 3 = 6: the
            // primitive that caused the flush is not part of it.
            EXPECT_EQ(gs.Draws()[0].indices, all - per_prim) << c.what << ": every earlier primitive";
        } else {
            EXPECT_TRUE(gs.Draws().empty()) << c.what;
        }
        // Forces out what is still buffered, so the next check can count it: one primitive after
        // an auto-flush, otherwise all of them.
        gs.Flush(GSFlushContextChange);
        ASSERT_FALSE(gs.Draws().empty()) << c.what;
        EXPECT_EQ(gs.Draws().back().indices, c.flush ? per_prim : all) << c.what << ": the completing primitive is kept";
    }
    GSConfig = ZamrixConfig::GSOptions();
}

} // namespace
