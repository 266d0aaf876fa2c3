/*
 * Writes GS registers through GIF packets and checks the stored register values, the current
 * vertex, and when buffered vertices turn into draws. Vertices collect in the GS until a flush, a
 * register change that matters or a texture read of the buffered area, and a recorded draw keeps
 * its cause, frame and rectangle. The last tests use a renderer that notes announced CLUT reads,
 * then sprites that sample the frame they draw into. Tests that change the global GSConfig put it
 * back themselves, as there is no shared teardown.
 */
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace gs_test;

// googletest builds a new fixture for each test, so gs starts from its reset registers every time.
struct GSStateRegisters : ::testing::Test {
    GSRendererRecording gs;
};

TEST_F(GSStateRegisters, APrimAndThreeVerticesMakeOneDrawOfThreeIndices) {
    Gif g;
    g.regs({{0x4C, gif_test::frame(0, 10, 0)}, {0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, 3},
            {0x01, gif_test::rgbaq(255, 0, 0, 128)}, {0x05, gif_test::xyz(10, 10)}, {0x05, gif_test::xyz(100, 10)},
            {0x05, gif_test::xyz(10, 100)}});
    send(gs, g);
    EXPECT_TRUE(gs.Draws().empty()); // nothing draws until a flush
    gs.Flush(GSFlushContextChange);
    ASSERT_EQ(gs.Draws().size(), 1u);
    EXPECT_EQ(gs.Draws()[0].indices, 3u);
    EXPECT_EQ(gs.Draws()[0].prim & 7, 3u);
    EXPECT_EQ(gs.Draws()[0].rect, (GSVector4i{10, 10, 100, 100}));
}

TEST_F(GSStateRegisters, VerticesBeforeAnyPrimWriteAreThePointsOfTheResetPrim) {
    Gif g;
    g.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x05, gif_test::xyz(1, 1)}, {0x05, gif_test::xyz(5, 1)},
            {0x05, gif_test::xyz(1, 5)}});
    send(gs, g);
    gs.Flush(GSFlushContextChange);
    ASSERT_EQ(gs.Draws().size(), 1u);
    EXPECT_EQ(gs.Draws()[0].prim & 7, 0u);
    EXPECT_EQ(gs.Draws()[0].indices, 3u);
}

TEST_F(GSStateRegisters, ASettingsChangeKeepsTheVertexHandlersLive) {
    const ZamrixConfig::GSOptions old = GSConfig;
    Gif g;
    g.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, 3}});
    send(gs, g);
    // Another handler set: the live entries must follow the current PRIM type, not wait for a PRIM write.
    GSConfig.UserHacks_AutoFlushLevel = 2;
    GSConfig.autoflush_sw = !old.autoflush_sw;
    gs.UpdateSettings(old);
    Gif v;
    v.regs({{0x05, gif_test::xyz(10, 10)}, {0x05, gif_test::xyz(100, 10)}, {0x05, gif_test::xyz(10, 100)}});
    send(gs, v);
    gs.Flush(GSFlushContextChange);
    // Restored before the ASSERT, because a failing ASSERT returns at once and would leave the
    // changed settings for later tests.
    GSConfig = old;
    ASSERT_EQ(gs.Draws().size(), 1u);
    EXPECT_EQ(gs.Draws()[0].indices, 3u);
    EXPECT_EQ(gs.Draws()[0].prim & 7, 3u);
}

TEST_F(GSStateRegisters, AChangedRegisterDrawsTheBufferedPrimitivesFirst) {
    Gif g;
    // The first sprite is buffered with FBP 0 when FBP 32 arrives, so it is drawn with the old
    // value; the second sprite is still waiting at the check, hence one draw.
    g.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, 6}, {0x05, gif_test::xyz(0, 0)},
            {0x05, gif_test::xyz(8, 8)}, {0x4C, gif_test::frame(32, 10, 0)}, {0x05, gif_test::xyz(0, 0)},
            {0x05, gif_test::xyz(8, 8)}});
    send(gs, g);
    ASSERT_EQ(gs.Draws().size(), 1u);
    EXPECT_EQ(gs.Draws()[0].frame & 0x1FF, 0u);
    EXPECT_EQ(gs.Draws()[0].cause, GSFlushContextChange);
}

struct StoredCase {
    u8 addr;
    u64 written;
    u64 GSDrawContext::*reg;
    u64 stored;
};

TEST_F(GSStateRegisters, RegistersAreStoredInTheirNormalisedForms) {
    // An ALPHA selector of 3 is stored as 2, so 0xE4, which is 3, 2, 1, 0 from the top, becomes
    // 0xA4. Width 40 is cut to 32. Formats 0x24 and 0x1B use only some high bits of a 32-bit
    // pixel, so they are stored as format 0 with the mask closing the rest: 0xF0FFFFFF leaves bits
    // 24 to 27 open and 0x00FFFFFF bits 24 to 31. XYOFFSET keeps 16 bits of each half.
    const StoredCase cases[] = {
        {0x42, 0xFF, &GSDrawContext::ALPHA, 0xAA},
        {0x42, 0x80000000E4ull, &GSDrawContext::ALPHA, 0x80000000A4ull},
        {0x4C, gif_test::frame(5, 40, 0), &GSDrawContext::FRAME, gif_test::frame(5, 32, 0)},
        {0x4C, gif_test::frame(5, 10, 0x24), &GSDrawContext::FRAME, gif_test::frame(5, 10, 0, 0xF0FFFFFF)},
        {0x4C, gif_test::frame(5, 10, 0x1B, 0x12), &GSDrawContext::FRAME, gif_test::frame(5, 10, 0, 0x00FFFFFF)},
        {0x18, 0xFFFFFFFFFFFFFFFFull, &GSDrawContext::XYOFFSET, 0x0000FFFF0000FFFFull},
    };
    for (const StoredCase& c : cases) {
        Gif g;
        g.regs({{c.addr, c.written}});
        send(gs, g);
        EXPECT_EQ(gs.m_env.CTXT[0].*c.reg, c.stored) << std::hex << "address 0x" << int(c.addr);
    }
}

// ZBUF is written with format bits 0 both times. A colour frame turns them into 0x30 and a depth
// frame, 0x31, into 0, so the stored value depends on FRAME as well as on the write.
TEST_F(GSStateRegisters, TheDepthFormatFollowsTheFrameKind) {
    Gif g;
    g.regs({{0x4C, gif_test::frame(0, 10, 0)}, {0x4E, 0x10}});
    send(gs, g);
    EXPECT_EQ((gs.m_env.CTXT[0].ZBUF >> 24) & 0x3F, 0x30u);
    Gif h;
    h.regs({{0x4C, gif_test::frame(0, 10, 0x31)}, {0x4E, 0x10}});
    send(gs, h);
    EXPECT_EQ((gs.m_env.CTXT[0].ZBUF >> 24) & 0x3F, 0u);
}

TEST_F(GSStateRegisters, QValuesOfStAndRgbaq) {
    // PACKED ST with Q +0 gives 2^-126 to the next PACKED RGBAQ; A+D RGBAQ with Q +0 gives 1.0.
    Gif g;
    g.tag(1, 0, 2, 0x12); // ST, RGBAQ
    g.qw(0, 0).qw(0, 0);
    send(gs, g);
    EXPECT_EQ(std::bit_cast<u32>(gs.m_v.Q), 0x00800000u);
    Gif h;
    h.regs({{0x01, 0}});
    send(gs, h);
    EXPECT_EQ(gs.m_v.Q, 1.0f);
    Gif k;
    k.regs({{0x01, 0x80000000ull << 32}});
    send(gs, k);
    // Compared as bits because -0.0f == 0.0f: a comparison of floats could not tell whether the
    // sign was kept.
    EXPECT_EQ(std::bit_cast<u32>(gs.m_v.Q), 0x80000000u); // -0 stays
}

TEST_F(GSStateRegisters, AddressesWrapAtSevenBitsAndEmptyOnesChangeNothing) {
    Gif g;
    // 0x91 keeps its low seven bits, 0x11, which also sets the colour here; the writes after it
    // must leave that colour as it is.
    g.regs({{0x91, 0x11223344}, {0x8E, 0xFFFF}, {0x60, 1}, {0x61, 1}, {0x62, 1}, {0x0F, 7}});
    send(gs, g);
    EXPECT_EQ(gs.m_v.R, 0x44);
    EXPECT_EQ(gs.m_v.A, 0x11);
}

TEST_F(GSStateRegisters, PrimWithoutPrmodecontChangesOnlyTheType) {
    // After reset AC is 0: PRIM takes only the type and PRMODE supplies the attributes.
    Gif g;
    // PRMODE gives 0x210 and PRIM, with AC 0, only its low three bits, 7: together 0x217. With AC
    // 1, below, PRIM is taken whole and PRMODE 0x7F8 is ignored.
    g.regs({{0x1B, 0x10 | 0x200}, {0x00, 0x7FF}});
    send(gs, g);
    EXPECT_EQ(gs.m_env.PRIM, 0x217u);
    Gif h;
    h.regs({{0x1A, 1}, {0x00, 0x16}, {0x1B, 0x7F8}});
    send(gs, h);
    EXPECT_EQ(gs.m_env.PRIM, 0x16u);
}

TEST_F(GSStateRegisters, ASecondContextWriteLeavesTheDirtyBitAlone) {
    Gif g;
    // PRIM selects the first context after reset, so a write to 0x41, the scissor of the second,
    // does not change what the current primitives use.
    g.regs({{0x41, gif_test::scissor(0, 10, 0, 10)}});
    send(gs, g);
    EXPECT_EQ(gs.m_dirty_regs & 0x2000, 0u);
    Gif h;
    h.regs({{0x40, gif_test::scissor(0, 10, 0, 10)}});
    send(gs, h);
    EXPECT_NE(gs.m_dirty_regs & 0x2000, 0u);
}

TEST_F(GSStateRegisters, TexflushRightAfterATex0ChangeIsNotPending) {
    Gif g;
    g.regs({{0x06, gif_test::tex0(64, 1, 0, 6, 6, 1, 0)}, {0x3F, 0}});
    send(gs, g);
    EXPECT_FALSE(gs.m_texflush_pending);
    Gif h;
    // No draw has used the first TEX0, and going back to 0 does not count as a change, so this
    // TEXFLUSH stays pending.
    h.regs({{0x06, 0}, {0x3F, 0}});
    send(gs, h);
    EXPECT_TRUE(gs.m_texflush_pending);
}

TEST_F(GSStateRegisters, Tex0StoresCpsmWithoutItsLowBits) {
    Gif g;
    g.regs({{0x06, gif_test::tex0(0, 1, 0, 6, 6, 1, 0, 0, 1)}});
    send(gs, g);
    EXPECT_EQ((gs.m_env.CTXT[0].TEX0 >> 51) & 0xF, 0u);
    Gif h;
    // 14 is binary 1110 and is stored as 1010, so bits 0 and 2 of the field are dropped; 1 becomes
    // 0 by the same rule.
    h.regs({{0x06, gif_test::tex0(0, 1, 0, 6, 6, 1, 0, 0, 14)}});
    send(gs, h);
    EXPECT_EQ((gs.m_env.CTXT[0].TEX0 >> 51) & 0xF, 10u);
}

TEST_F(GSStateRegisters, StripsAndFansKeepTheirOpenVerticesAcrossAFlush) {
    struct Case {
        u32 type;
        int vertices;
        u32 kept;
    };
    // The next vertex of a strip needs the last two, of a fan the centre and the last, of a line
    // strip the last one; points need none. Without them the figure would break at a flush.
    const Case cases[] = {{4, 5, 2}, {5, 5, 2}, {0, 3, 0}, {2, 4, 1}};
    for (const Case& c : cases) {
        GSRendererRecording s;
        Gif g;
        g.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, c.type}});
        send(s, g);
        for (int i = 0; i < c.vertices; ++i) {
            Gif v;
            v.regs({{0x05, gif_test::xyz(10 + 7 * i, 10 + 3 * (i & 1))}});
            send(s, v);
        }
        s.Flush(GSFlushContextChange);
        EXPECT_EQ(s.m_vertex.tail, c.kept) << "type " << c.type;
        ASSERT_EQ(s.Draws().size(), 1u);
    }
}

TEST_F(GSStateRegisters, AVsyncFlushKeepsDrawsOutsideTheDisplayedBuffer) {
    std::vector<u8> regs(8192);
    // PMODE enables the first circuit, which shows 640 x 448 pixels from page 0 with width 10. At
    // 64 x 32 pixels a page that is 10 x 14 = 140 pages, so a frame at page 300 lies outside.
    const u64 pmode = 1, dispfb1 = 0 | 10ull << 9, display1 = 639ull << 32 | 447ull << 44;
    std::memcpy(&regs[0x00], &pmode, 8);
    std::memcpy(&regs[0x70], &dispfb1, 8);
    std::memcpy(&regs[0x80], &display1, 8);
    gs.SetRegsMem(regs.data());
    gs.UpdatePCRTC();
    Gif g;
    g.regs({{0x4C, gif_test::frame(300, 10, 0)}, {0x40, gif_test::scissor(0, 63, 0, 31)}, {0x00, 6},
            {0x05, gif_test::xyz(0, 0)}, {0x05, gif_test::xyz(8, 8)}});
    send(gs, g);
    gs.Flush(GSFlushVSync);
    gs.Flush(GSFlushVSync);
    EXPECT_TRUE(gs.Draws().empty());
    Gif h;
    h.regs({{0x4C, gif_test::frame(0, 10, 0)}, {0x05, gif_test::xyz(0, 0)}, {0x05, gif_test::xyz(8, 8)}});
    send(gs, h); // the FRAME change draws the first batch
    gs.Flush(GSFlushVSync);
    EXPECT_EQ(gs.Draws().size(), 2u);
}

} // namespace

namespace {

// Keeps what the GS announces it is about to read.
class ReadWatcher final : public GSRenderer {
public:
    void Draw() override {}
    void InvalidateLocalMem(const u64& blt, const GSVector4i& r, bool clut) override {
        // Reads not meant for the CLUT are left out, so the list holds palette loads only, in the
        // order announced.
        if (clut) reads.push_back({blt, r});
    }
    struct Read {
        u64 blt;
        GSVector4i rect;
    };
    std::vector<Read> reads;
};

TEST(GSStateTex0, ClutLoadsAnnounceTheMemoryTheyRead) {
    struct Case {
        u32 psm, cpsm, csm;
        u64 texclut;
        std::vector<GSVector4i> rects;
        u32 first_sbp;
    };
    // CSM2 counts COU in units of 16 pixels, so the line starts at x = 2 * 16 = 32 in row 7 and
    // runs for 256 entries, or 16 for a 4-bit texture.
    const u64 texclut = 4 | 2ull << 6 | 7ull << 12; // CBW 4, COU 2, COV 7
    const Case cases[] = {
        {PSMT8, 0, 0, 0, {{0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}}, 300},
        {PSMT4, 2, 0, 0, {{0, 0, 16, 8}}, 300},
        {PSMT8, 0, 1, texclut, {{32, 7, 32 + 256, 8}}, 300}, // the line a CSM2 load reads
        {PSMT4, 0, 1, texclut, {{32, 7, 48, 8}}, 300},
    };
    for (const Case& c : cases) {
        ReadWatcher gs;
        gif_test::Gif g;
        // TEXCLUT goes first: the TEX0 write starts the load and uses the TEXCLUT value stored by
        // then.
        g.regs({{0x1C, c.texclut}, {0x06, gif_test::tex0(0, 1, c.psm, 6, 6, 1, 0, 300, c.cpsm, c.csm, 0, 1)}});
        send(gs, g);
        ASSERT_EQ(gs.reads.size(), c.rects.size()) << GSPsmName(c.psm) << " csm " << c.csm;
        for (size_t i = 0; i < c.rects.size(); ++i) EXPECT_EQ(gs.reads[i].rect, c.rects[i]) << i;
        EXPECT_EQ(gs.reads[0].blt & 0x3FFF, c.first_sbp);
    }
}

} // namespace

namespace {

// A textured primitive that samples what the buffered ones draw makes them draw first.
TEST(GSStateAutoFlush, ReadingTheFrameBeingDrawnFlushesFirst) {
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.autoflush_sw = true;
    GSRendererRecording gs;
    Gif g;
    g.regs({{0x4C, gif_test::frame(0, 4, 0)}, {0x40, gif_test::scissor(0, 255, 0, 255)},
            {0x06, gif_test::tex0(0, 4, 0, 8, 8, 1, 0)}, {0x1A, 1}, {0x00, 6}, {0x05, gif_test::xyz(0, 0)},
            {0x05, gif_test::xyz(8, 8)}, {0x00, 6 | 1 << 4 | 1 << 8}, // textured sprites with UV
            {0x03, gif_test::uv(16 * 100, 16 * 100)}, {0x05, gif_test::xyz(100, 100)},
            {0x03, gif_test::uv(16 * 108, 16 * 108)}, {0x05, gif_test::xyz(108, 108)}});
    send(gs, g);
    // The PRIM change drew the first sprite; the textured one away from it stays buffered.
    ASSERT_EQ(gs.Draws().size(), 1u);
    Gif h;
    h.regs({{0x03, gif_test::uv(0, 0)}, {0x05, gif_test::xyz(200, 200)}, {0x03, gif_test::uv(16 * 8, 16 * 8)},
            {0x05, gif_test::xyz(208, 208)}});
    send(gs, h);
    EXPECT_EQ(gs.Draws().size(), 1u); // the buffered sprite drew at 100..108, not where this one reads
    Gif k;
    k.regs({{0x03, gif_test::uv(16 * 100, 16 * 100)}, {0x05, gif_test::xyz(10, 10)},
            {0x03, gif_test::uv(16 * 104, 16 * 104)}, {0x05, gif_test::xyz(14, 14)}});
    // This read of 100..104 falls on the sprite buffered at 100..108, so the two waiting sprites,
    // 4 indices, are drawn before the new one joins the buffer.
    send(gs, k);
    ASSERT_EQ(gs.Draws().size(), 2u);
    EXPECT_EQ(gs.Draws()[1].cause, GSFlushAutoFlush);
    EXPECT_EQ(gs.Draws()[1].indices, 4u);
    gs.Flush(GSFlushContextChange);
    ASSERT_EQ(gs.Draws().size(), 3u);
    EXPECT_EQ(gs.Draws()[2].indices, 2u); // the sprite that asked for the flush, intact
    EXPECT_EQ(gs.Draws()[2].rect, (GSVector4i{10, 10, 14, 14}));
    GSConfig = ZamrixConfig::GSOptions();
}

// Sprite draws whose first sprite shows a known pattern read nothing they draw: no overlap flush.
TEST(GSStateAutoFlush, KnownSpritePatternsEndTheOverlapTest) {
    const struct {
        const char* what;
        u64 frame, tex0;
        u32 x0, w, h;
        bool flush;
    } cases[] = {
        {"alpha through a 16-bit view, 8 x 8", gif_test::frame(0, 4, PSMCT32, 0x00FFFFFF), gif_test::tex0(0, 4, PSMCT16, 8, 8, 1, 0), 0, 8, 8, false},
        {"the same from texel 8", gif_test::frame(0, 4, PSMCT32, 0x00FFFFFF), gif_test::tex0(0, 4, PSMCT16, 8, 8, 1, 0), 8, 8, 8, true},
        {"8-bit texture, 8 pixels wide", gif_test::frame(0, 4, PSMCT32), gif_test::tex0(0, 4, PSMT8, 6, 6, 1, 0), 0, 8, 64, false},
        {"8-bit texture, 16 pixels wide", gif_test::frame(0, 4, PSMCT32), gif_test::tex0(0, 4, PSMT8, 6, 6, 1, 0), 0, 16, 64, true},
    };
    for (const auto& c : cases) {
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.autoflush_sw = true;
        GSRendererRecording gs;
        Gif g;
        // UV is in sixteenths of a texel: for x0 = 8, w = 8, h = 8 the second sprite reads u 128
        // to 256 and v 0 to 128.
        const u32 u0 = 16 * c.x0, u1 = 16 * (c.x0 + c.w), v1 = 16 * c.h;
        // The second sprite reads what the first drew; the first reads 64 texel rows lower, another texture
        // page, so that the second's read is not on the page just read.
        g.regs({{0x4C, c.frame}, {0x40, gif_test::scissor(0, 255, 0, 255)}, {0x06, c.tex0}, {0x1A, 1},
                {0x00, 6 | 1 << 4 | 1 << 8}, {0x03, gif_test::uv(u0, 16 * 64)}, {0x05, gif_test::xyz(c.x0, 0)},
                {0x03, gif_test::uv(u1, v1 + 16 * 64)}, {0x05, gif_test::xyz(c.x0 + c.w, c.h)}, {0x03, gif_test::uv(u0, 0)},
                {0x05, gif_test::xyz(100, 100)}, {0x03, gif_test::uv(u1, v1)}, {0x05, gif_test::xyz(100 + c.w, 100 + c.h)}});
        send(gs, g);
        gs.Flush(GSFlushContextChange);
        // A flush comes between the two sprites and gives two draws; without one both leave in the
        // final flush as a single draw.
        ASSERT_EQ(gs.Draws().size(), c.flush ? 2u : 1u) << c.what;
        if (c.flush) EXPECT_EQ(gs.Draws()[0].cause, GSFlushAutoFlush) << c.what;
    }
    GSConfig = ZamrixConfig::GSOptions();
}

} // namespace

