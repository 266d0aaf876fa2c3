/*
 * Sends small triangles under changing state to a recording renderer, and checks which state
 * changes draw at once and which leave batches waiting in the queue. The fixture's setup writes
 * the state the tests share, and each triangle call then changes the texture, or the frame buffer
 * too, before its vertices. Draws() shows what has gone out and the Queue calls show what still
 * waits. Most tests end with a Flush, so that the waiting batches appear in the record as well.
 */
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace gs_test;

constexpr u64 kTriangleTexturedBlended = 3 | 1u << 4 | 1u << 6;
// Depth test GEQUAL with depth writes on.
constexpr u64 kTestGequal = 1ull << 16 | 2ull << 17;
// Cs * FIX + Cd with FIX 64: order-independent enough for the queue.
constexpr u64 kAlphaFix64 = 0 | 1u << 2 | 2u << 4 | 1u << 6 | 64ull << 32;

// GSConfig is global and is reset on both sides of a test. The renderer is a member, constructed
// before SetUp runs, so set_queue works only because the setting is read later than the
// constructor.
struct DrawQueue : ::testing::Test {
    GSRendererRecording gs;
    void SetUp() override { GSConfig = ZamrixConfig::GSOptions(); }
    void TearDown() override { GSConfig = ZamrixConfig::GSOptions(); }
    void set_queue(bool on) { GSConfig.UserHacks_DrawBuffering = on; }
    void setup() {
        Gif g;
        g.regs({{0x1A, 1}, {0x40, gif_test::scissor(0, 639, 0, 447)}, {0x4C, gif_test::frame(0, 10, 0)}, {0x4E, 0x100},
                {0x47, kTestGequal}, {0x42, kAlphaFix64}, {0x00, kTriangleTexturedBlended},
                {0x01, gif_test::rgbaq(128, 128, 128, 128)}});
        send(gs, g);
    }
    // A texture change (and optionally a frame change), then a triangle at column x.
    void triangle(u32 tbp, u32 x, u32 fbp = 0) {
        Gif g;
        // Texture and frame are written before the three positions, so the triangle belongs to the
        // new state. Its x tells the draws apart later.
        g.regs({{0x06, gif_test::tex0(tbp, 1, 0, 6, 6, 1, 0)}, {0x4C, gif_test::frame(fbp, 10, 0)},
                {0x05, gif_test::xyz(x, 0)}, {0x05, gif_test::xyz(x + 16, 0)}, {0x05, gif_test::xyz(x, 16)}});
        send(gs, g);
    }
    // Returns the left edge of each draw in drawing order. A batch of several triangles gives only
    // its leftmost column: 0 and 64 drawn together show up as 0.
    std::vector<int> drawn_columns() const {
        std::vector<int> xs;
        for (const auto& d : gs.Draws()) xs.push_back(d.rect.left);
        return xs;
    }
};

TEST_F(DrawQueue, OffEveryStateChangeDraws) {
    set_queue(false);
    setup();
    for (u32 i = 0; i < 4; ++i) triangle(i % 2 ? 0x2000 : 0x1000, 32 * i);
    // Four triangles make three texture changes, and each change draws the triangle before it. The
    // fourth still waits, which is the one entry counted next.
    EXPECT_EQ(gs.Draws().size(), 3u);
    EXPECT_EQ(gs.QueueLength(), 1u);
    EXPECT_FALSE(gs.TryQueueDraw());
    gs.Flush(GSFlushContextChange);
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0, 32, 64, 96}));
}

TEST_F(DrawQueue, TwoTexturesAlternateInTwoEntries) {
    set_queue(true);
    setup();
    triangle(0x1000, 0);
    triangle(0x2000, 32);
    EXPECT_TRUE(gs.Draws().empty()) << "the second state opens a second entry";
    EXPECT_EQ(gs.QueueLength(), 2u);
    EXPECT_EQ(gs.QueueCurrent(), 1u);
    // Columns 64 to 80 don't touch the 32 to 48 waiting in entry 1, so this triangle may join
    // entry 0 and be drawn ahead of it.
    triangle(0x1000, 64);
    EXPECT_EQ(gs.QueueCurrent(), 0u) << "the first state reuses entry 0";
    triangle(0x2000, 96);
    EXPECT_EQ(gs.QueueCurrent(), 1u);
    EXPECT_TRUE(gs.Draws().empty());
    EXPECT_EQ(gs.QueueIndexCount(0), 6u);
    EXPECT_EQ(gs.QueueIndexCount(1), 6u);
    gs.Flush(GSFlushContextChange);
    ASSERT_EQ(gs.Draws().size(), 2u);
    // Entry 0 joined the triangles at 0 and 64, so its bounds run to 64 + 16 = 80. Entry 1 joined
    // 32 and 96 and ends at 112.
    EXPECT_EQ(gs.Draws()[0].rect, (GSVector4i{0, 0, 80, 16}));
    EXPECT_EQ(gs.Draws()[1].rect, (GSVector4i{32, 0, 112, 16}));
    EXPECT_EQ(gs.Draws()[0].indices, 6u);
    // The length never reads 0 here: after a full flush, one entry remains for the batch to come.
    EXPECT_EQ(gs.QueueLength(), 1u);
}

TEST_F(DrawQueue, AnotherFrameBufferAlwaysDraws) {
    set_queue(true);
    setup();
    triangle(0x1000, 0, 0);
    triangle(0x2000, 32, 0x20);
    triangle(0x1000, 64, 0);
    // The first and third triangles have the same state but can't join, because the frame buffer
    // changes between them. Each change draws, and the third triangle waits.
    EXPECT_EQ(gs.Draws().size(), 2u);
    EXPECT_EQ(gs.QueueLength(), 1u);
}

TEST_F(DrawQueue, AFourthStateDrawsAllThreeEntries) {
    set_queue(true);
    setup();
    triangle(0x1000, 0);
    triangle(0x2000, 32);
    triangle(0x3000, 64);
    EXPECT_EQ(gs.QueueLength(), 3u);
    EXPECT_TRUE(gs.Draws().empty());
    // With three entries in use, a fourth state draws them all in order and then starts again as
    // the only entry.
    triangle(0x3400, 96);
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0, 32, 64}));
    EXPECT_EQ(gs.QueueLength(), 1u);
    gs.Flush(GSFlushContextChange);
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0, 32, 64, 96}));
}

TEST_F(DrawQueue, DrawingTheFirstEntryAloneKeepsTheCurrentEnvironment) {
    set_queue(true);
    setup();
    triangle(0x1000, 0);
    triangle(0x2000, 32);
    triangle(0x3000, 64);
    ASSERT_EQ(gs.QueueLength(), 3u);
    GSDrawEnv before = gs.m_env;
    // The order matters: the running state is stored in its entry, the first entry is drawn, and
    // then the remaining entries close the gap.
    gs.StoreQueueState();
    gs.FlushDrawQueue(true, false, GSFlushContextChange);
    gs.CompactDrawQueue();
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0}));
    // Compares the bytes ahead of CTXT, then each context up to scissor_px. Whatever lies from
    // scissor_px on is not compared.
    EXPECT_EQ(std::memcmp(&before.PRIM, &gs.m_env.PRIM, offsetof(GSDrawEnv, CTXT)), 0);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(&before.CTXT[c], &gs.m_env.CTXT[c], offsetof(GSDrawContext, scissor_px)), 0);
    EXPECT_EQ(gs.QueueLength(), 2u);
    // The third entry was current. With the first one gone it moves from index 2 to 1, and it must
    // still be the current one.
    EXPECT_EQ(gs.QueueCurrent(), 1u);
    gs.Flush(GSFlushContextChange);
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0, 32, 64}));
}

TEST_F(DrawQueue, APrimitiveOverABatchQueuedBehindDrawsTheQueue) {
    set_queue(true);
    setup();
    triangle(0x1000, 0);
    triangle(0x2000, 32);
    triangle(0x1000, 40); // back in entry 0, over entry 1's triangle: it must not be drawn before it
    // Columns 40 to 56 cross entry 1's 32 to 48. Both entries are drawn without the new triangle,
    // which is left as a batch of its own.
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0, 32}));
    gs.Flush(GSFlushContextChange);
    EXPECT_EQ(drawn_columns(), (std::vector<int>{0, 32, 40}));
}

} // namespace
