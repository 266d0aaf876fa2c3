// The GS demo guest program run by qor with the graphics library bound: the library's recording
// renderer takes its draws, and no screenshot is written while no renderer draws pixels.
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace fs = std::filesystem;

namespace {

TEST(GsDemoThroughLibrary, RunsHeadlessAndTheRecordingRendererDraws) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-library");
    const fs::path shots = dir / "shots";
    const Ended e = Process({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR, "--headless",
                             "--seconds", "2", "--shots", shots.string(), GS_DEMO_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                             "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()})
                        .wait(60);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_EQ(e.out.find("no GS library"), std::string::npos) << e.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e.out, m, std::regex(R"(\[qor-gs\] recording renderer: (\d+) draws over (\d+) fields)")))
        << e.out;
    EXPECT_GT(std::stoul(m[1]), 0u) << e.out;
    EXPECT_GT(std::stoul(m[2]), 60u) << e.out;
    EXPECT_FALSE(fs::exists(shots / "frame_000060.png")) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: --seconds elapsed, code 0 ("), std::string::npos) << e.out;
}

} // namespace
