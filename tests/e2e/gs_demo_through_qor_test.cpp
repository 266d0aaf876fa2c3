// The GS demo guest program, translated into a game module, run by qor without a GS library: the host's
// CPU GS back end draws it, then it plays a short movie through the MPEG library into a corner of its frame,
// and the screenshot (the movie's last picture shown) equals the reference picture.
#include "tests/e2e/runs_until_shots.h"
#include "tests/tools/gs_demo/gs_demo_reference.h"
#include "tests/support/mount_namespace.h"
#include "tests/support/process_runner.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace fs = std::filesystem;

namespace {

void expect_reference_picture(const fs::path& shot, const std::string& run_output) {
    std::vector<uint8_t> got;
    uint32_t w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba(shot.string(), got, w, h, err)) << err << run_output;
    expect_gs_demo_reference(got, w, h);
}

TEST(GsDemoThroughQor, ScreenshotEqualsTheReferencePicture) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo");
    const fs::path shots = dir / "shots";
    const fs::path shot = shots / "frame_000060.png";
    const Ended e = qor_test::run_until_shots({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--headless", "--shots",
                                               shots.string(), GS_DEMO_ELF},
                                              {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"}, {shot},
                                              {"gs demo: movie played, 8 pictures"});
    ASSERT_EQ(e.code, qor_host::kExitInterrupted) << e.out;
    EXPECT_NE(e.out.find("[qor] no GS library: the runtime's own GS back end draws"), std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("[qor] exit: signal, code 130 ("), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("gs demo: movie played, 8 pictures"), std::string::npos) << e.out;
    expect_reference_picture(shot, e.out);
}

// A named shot from the input script, then its quit: the run ends at a fixed blank, whatever the load.
TEST(GsDemoThroughQor, ScriptedShotEqualsTheReferencePicture) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-script");
    const fs::path shots = dir / "shots";
    write_file(dir / "script.txt", "30 shot demo\n31 quit\n");
    const Ended e = Process({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--headless", "--shots",
                             shots.string(), "--input-script", (dir / "script.txt").string(), GS_DEMO_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"})
                        .wait(60);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: the game ended, code 0 ("), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("not written"), std::string::npos) << e.out;
    expect_reference_picture(shots / "demo.png", e.out);
}

// Screenshots asked for and not written end the run with the output code, periodic or named alike, in a
// read-only folder and on a full disk.
TEST(GsDemoThroughQor, ScreenshotsThatCannotBeWrittenEndTheRunWithTheirOwnCode) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-read-only-shots");
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    write_file(dir / "script.txt", "30 shot demo\n61 quit\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"named", {"--input-script", (dir / "script.txt").string()}},
        {"periodic", {"--shot-every", "10", "--input-script", (dir / "script.txt").string()}},
    };
    const struct {
        const char* name;
        std::function<std::vector<std::string>(std::vector<std::string>, std::string&)> folder;
    } folders[] = {
        {"read-only", [&](std::vector<std::string> a, std::string& why) {
             return qor_test::with_read_only_folder(shots, std::move(a), why);
         }},
        // Room for no picture of the demo's: the disk fills during the first one.
        {"full disk", [&](std::vector<std::string> a, std::string& why) {
             return qor_test::with_small_filesystem(shots, 4096, std::move(a), why);
         }},
    };
    for (const auto& f : folders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            std::vector<std::string> args = {QOR_BIN, "--game-module", GS_DEMO_MODULE, "--headless", "--shots",
                                             shots.string()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back(GS_DEMO_ELF);
            std::string why;
            args = f.folder(args, why);
            if (args.empty()) {
                // Not gtest's skip marker: ctest would count the whole test as skipped, failures included.
                std::printf("not run here: %s: %s\n", f.name, why.c_str());
                continue;
            }
            const Ended e = Process(args, {"QOR_USER_DIR=" + (dir / ("user-" + std::string(c.name))).string(),
                                           "QOR_NO_WARMUP=1"})
                                .wait(60);
            EXPECT_EQ(e.code, 6) << e.out;
            EXPECT_NE(e.out.find("[qor] cannot write " + shots.string()), std::string::npos) << e.out;
            EXPECT_NE(e.out.find("screenshot(s) in " + shots.string() + " (the lines above say why)\n"),
                      std::string::npos)
                << e.out;
            EXPECT_NE(e.out.find("[qor] exit: an output asked for was not written, code 6 ("), std::string::npos)
                << e.out;
            EXPECT_TRUE(fs::is_empty(shots));
        }
    }
}

// The example of the input-script guide, as it stands there, on the program it names.
TEST(GsDemoThroughQor, TheInputScriptGuidesExampleRuns) {
    const std::string doc = read_all(QOR_INPUT_SCRIPTS_DOC);
    const auto begin = doc.find("```text\n");
    ASSERT_NE(begin, std::string::npos) << "the guide has no example script";
    const auto end = doc.find("```", begin + 8);
    ASSERT_NE(end, std::string::npos);
    const fs::path dir = fresh_test_dir("e2e-guide-example");
    write_file(dir / "play.txt", doc.substr(begin + 8, end - begin - 8));
    const fs::path shots = dir / "shots";
    const Ended e = Process({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--headless", "--shots",
                             shots.string(), "--input-script", (dir / "play.txt").string(), GS_DEMO_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"})
                        .wait(60);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: the game ended, code 0 ("), std::string::npos) << e.out;
    EXPECT_NE(e.out.find(" 66 frames)"), std::string::npos) << "the guide says where it ends\n" << e.out;
    expect_reference_picture(shots / "demo.png", e.out);
}

} // namespace
