// The GS demo guest program run by qor with the graphics library bound: the library's software renderer
// draws it, and the headless screenshot, taken from the library's snapshot, equals the picture of the
// host's CPU back end.
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/tools/gs_demo/gs_demo_reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace fs = std::filesystem;

namespace {

TEST(GsDemoThroughLibrary, TheSoftwareRendererDrawsTheReferencePicture) {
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
    ASSERT_TRUE(std::regex_search(
        e.out, m, std::regex(R"(\[qor-gs\] software renderer: (\d+) draws, (\d+) pixels over (\d+) fields)")))
        << e.out;
    EXPECT_GT(std::stoull(m[2]), 0u) << e.out;
    EXPECT_GT(std::stoul(m[3]), 60u) << e.out;
    std::vector<uint8_t> got;
    uint32_t w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba((shots / "frame_000060.png").string(), got, w, h, err)) << err << e.out;
    expect_gs_demo_reference(got, w, h);
    EXPECT_NE(e.out.find("[qor] exit: --seconds elapsed, code 0 ("), std::string::npos) << e.out;
}

} // namespace
