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
    qor_test::TempDir tmp;
    fs::path dir = tmp.path();
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.SWDumpDirectory = dir.string();
        GSConfig.SaveInfo = GSConfig.SaveDrawStats = GSConfig.SaveTransferImages = true;
    }
    void TearDown() override {
        GSConfig = ZamrixConfig::GSOptions();
        fs::remove_all(dir);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string read(const std::string& name) const {
        std::ifstream f(dir / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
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
    draw(gs, 0x10000); // ZTE with ZTST NEVER
    EXPECT_TRUE(gs.Draws().empty());
    EXPECT_EQ(files(), (std::vector<std::string>{"00001_draw_stats.txt",
                                                 "00001_transfer00_EE_to_GS_0040_1_C_32_0_0_8_8.png",
                                                 "00001_transfers.txt"}));
    draw(gs, 0); // no transfer since the previous draw: no transfers file
    EXPECT_FALSE(fs::exists(dir / "00002_transfers.txt"));
    EXPECT_TRUE(fs::exists(dir / "00002_vertex.txt"));
}

} // namespace
