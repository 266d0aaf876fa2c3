/*
 * Draws single sprites through a recording GS with dumping switched on and compares the files left
 * in a temporary directory with the expected names and text. The fixture points the global
 * GSConfig at that directory and restores the defaults afterwards, so a test that wants files only
 * adds DumpGSData. A test sends registers as GIF packets, flushes them into a draw, then lists or
 * reads the files, whose five-digit prefix is the draw's number.
 */
#include "tests/GS/gs_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace gs_test;

struct GSStateDump : ::testing::Test {
    // Must stay above dir, whose initialiser calls tmp.path(): members are built in declaration
    // order.
    qor_test::TempDir tmp;
    fs::path dir = tmp.path();
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.SWDumpDirectory = dir.string();
        // These choose what a dump contains; with DumpGSData still false they write nothing, which
        // the first test relies on.
        GSConfig.SaveInfo = GSConfig.SaveDrawStats = GSConfig.SaveTransferImages = true;
    }
    void TearDown() override {
        GSConfig = ZamrixConfig::GSOptions();
        fs::remove_all(dir);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared with a list.
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string read(const std::string& name) const {
        std::ifstream f(dir / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Sends TEST, a 64 x 64 scissor and one sprite from (1, 2) to (9, 10), then flushes, so one
    // call uses up one draw number.
    void draw(GSState& gs, u64 test) {
        Gif g;
        g.regs({{0x47, test}, {0x40, gif_test::scissor(0, 63, 0, 63)}, {0x00, 6}, {0x05, gif_test::xyz(1, 2)},
                {0x05, gif_test::xyz(9, 10)}});
        send(gs, g);
        gs.Flush(GSFlushContextChange);
    }
};

TEST_F(GSStateDump, NothingIsWrittenWithDumpsOff) {
    GSRendererRecording gs;
    draw(gs, 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(GSStateDump, ADrawLeavesItsFilesUnderItsNumber) {
    GSConfig.DumpGSData = true;
    GSRendererRecording gs;
    // 8 x 8 pixels of 4 bytes need the 256 bytes of pattern; base 64 appears as 0040 in the file
    // name.
    send(gs, upload(64, 1, PSMCT32, 0, 0, 8, 8, pattern(256, 1)));
    draw(gs, 0);
    const std::vector<std::string> want = {"00001_context.txt", "00001_draw_stats.txt",
                                           "00001_transfer00_EE_to_GS_0040_1_C_32_0_0_8_8.png", "00001_transfers.txt",
                                           "00001_vertex.txt"};
    EXPECT_EQ(files(), want);
    EXPECT_EQ(read("00001_transfers.txt"),
              "- type: EE_to_GS\n  BITBLTBUF: {DBP: 0x40, DBW: 1, DPSM: 0x0} # C_32\n  rect: [0, 0, 8, 8]\n");
    const std::string vertex = read("00001_vertex.txt");
    EXPECT_EQ(vertex.rfind("flush_reason: \"CONTEXT CHANGE\"\n\nvertex: # SPRITE\n", 0), 0u) << vertex;
    EXPECT_NE(vertex.find("  - {X:     1.0000, Y:     2.0000, Z:          0, R: 0, G: 0, B: 0, A: 0} # 0\n"),
              std::string::npos)
        << vertex;
    EXPECT_NE(read("00001_draw_stats.txt").find("Draw: 1\n"), std::string::npos);
}

TEST_F(GSStateDump, ASkippedDrawKeepsOnlyItsTransfersAndStatistics) {
    GSConfig.DumpGSData = true;
    GSRendererRecording gs;
    send(gs, upload(64, 1, PSMCT32, 0, 0, 8, 8, pattern(256, 1)));
    // 0x10000 sets bit 16, ZTE, and leaves the two ZTST bits above it at 0, so no pixel can pass.
    // The draw still uses up number 1, as the 00002 names below show.
    draw(gs, 0x10000); // ZTE with ZTST NEVER
    EXPECT_TRUE(gs.Draws().empty());
    EXPECT_EQ(files(), (std::vector<std::string>{"00001_draw_stats.txt",
                                                 "00001_transfer00_EE_to_GS_0040_1_C_32_0_0_8_8.png",
                                                 "00001_transfers.txt"}));
    draw(gs, 0); // no transfer since the previous draw: no transfers file
    EXPECT_FALSE(fs::exists(dir / "00002_transfers.txt"));
    EXPECT_TRUE(fs::exists(dir / "00002_vertex.txt"));
}

// The counters run on through a frame and restart at EndStatsFrame, so a file must hold the
// difference for its own draw: draw 2 must not show 2, and draw 3, the first after the restart,
// must not be measured against the old totals.
TEST_F(GSStateDump, EachDrawsStatisticsCountOnlyThatDrawAcrossFrameEnds) {
    GSConfig.DumpGSData = true;
    GSRendererRecording gs;
    draw(gs, 0);
    draw(gs, 0);
    gs.EndStatsFrame(false); // the frame's counters start again from zero
    draw(gs, 0);
    draw(gs, 0);
    for (const char* name : {"00001_draw_stats.txt", "00002_draw_stats.txt", "00003_draw_stats.txt", "00004_draw_stats.txt"}) {
        const std::string text = read(name);
        EXPECT_EQ(text.rfind("Prim: 1\nDraw: 1\n", 0), 0u) << name << ":\n" << text;
    }
}

TEST_F(GSStateDump, TheContextFileListsEveryFieldWithItsModeName) {
    GSConfig.DumpGSData = true;
    GSRendererRecording gs;
    Gif g;
    // TEX0: TBP0 0x123, TBW 2, PSM P_8, TW 6, TH 5, TCC RGBA, TFX DECAL, CPSM C_16; ALPHA (Cs - Cd) * As + Cd, FIX 128.
    const u64 tex0 = 0x123 | 2ull << 14 | 0x13ull << 20 | 6ull << 26 | 5ull << 30 | 1ull << 34 | 1ull << 35 | 2ull << 51;
    // The 12.4 offsets 0x10 and 0x20 print as 1.0000 and 2.0000. K is a signed 12-bit value in
    // sixteenths, so 0xFF0 is -16 / 16 = -1.0000. ALPHA 0x44 holds the selectors 0, 1, 0, 1 from
    // the low bits up.
    g.regs({{0x1A, 1}, {0x06, tex0}, {0x42, 0x44 | 128ull << 32}, {0x18, 0x10 | 0x20ull << 32}, {0x44, 2 | 7ull << 12},
            {0x14, 1 | 1ull << 5 | 0xFF0ull << 32}});
    send(gs, g);
    draw(gs, 1 | 6 << 1 | 0x80 << 4);
    const std::string text = read("00001_context.txt");
    for (const char* part : {
             "PRIM:\n    PRIM: 6 # SPRITE\n    IIP: 0\n    TME: 0\n    FGE: 0\n    ABE: 0\n    AA1: 0\n    FST: 0\n"
             "    CTXT: 0\n    FIX: 0\n\nPRMODECONT:\n    AC: 1 # PRIM\n\n",
             "DIMX:\n    DM22: 0\n",
             "TEX0:\n    TBP0: 0x123\n    TBW: 2\n    PSM: 0x13 # P_8\n    TW: 6\n    TH: 5\n    TCC: 1 # RGBA\n"
             "    TFX: 1 # DECAL\n    CBP: 0x0\n    CPSM: 0x2 # C_16\n",
             "TEX1:\n    LCM: 1 # K\n    MXL: 0\n    MMAG: 1 # LINEAR\n    MMIN: 0 # NEAREST\n    MTBA: 0\n    L: 0\n"
             "    K: -1.0000\n\n",
             "XYOFFSET:\n    OFX: 1.0000\n    OFY: 2.0000\n\n",
             "ALPHA:\n    A: 0\n    B: 1\n    C: 0\n    D: 1\n    FIX: 128\n    # => (Cs - Cd) * As + Cd\n\n",
             "TEST:\n    ATE: 1\n    ATST: 6 # GREATER\n    AREF: 128\n",
             "FRAME:\n    FBP: 0x0 # (*32)\n",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
    EXPECT_LT(text.find("TRXREG:"), text.find("XYOFFSET:")) << "the environment first, then the context";
}

} // namespace
