// The GS demo's traffic (normal DMA, chain DMA, VIF1 DIRECT) drawn by the CPU back end equals the
// committed reference picture exactly.
#include "tests/support/temp_dir.h"
#include "tests/tools/gs_demo/gs_demo_reference.h"
#include "tools/gs_demo/gs_demo_replay.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace qor_host;

// The completion counts are checked next to the pixels because the picture alone would not show an
// interrupt that was lost or raised twice.
TEST(GsDemo, PictureEqualsTheReference) {
    GsDemoPicture pic;
    ASSERT_TRUE(replay_gs_demo(pic));
    EXPECT_EQ(pic.gif_completions, 2u);
    EXPECT_EQ(pic.vif1_completions, 1u);
    expect_gs_demo_reference(pic.rgba, pic.width, pic.height);
}

// The command: options are never taken as the picture's file name.
TEST(GsDemo, CommandLine) {
    namespace fs = std::filesystem;
    // Each case runs inside this fresh folder, so whatever file the tool creates can be found by
    // listing it afterwards.
    const qor_test::TempDir tmp;
    const std::string folder = tmp.path().string();
    struct Case {
        const char* args;
        int exit;
        const char* text;
    };
    const Case cases[] = {
        {"--help", 0, "usage: qor_gs_demo OUT.png\n"},
        {"-h", 0, "usage: qor_gs_demo OUT.png\n"},
        {"--out x.png", 2, "usage: qor_gs_demo OUT.png\n"},
        {"", 2, "usage: qor_gs_demo OUT.png\n"},
        {"demo.png", 0, "written to demo.png"},
    };
    for (const Case& c : cases) {
        // The arguments stay unquoted so that the shell splits "--out x.png" into two words and
        // passes none for the empty case. Standard error is merged in, so the text is found on
        // whichever stream it was printed.
        const std::string command = "cd '" + folder + "' && '" QOR_GS_DEMO_TOOL "' " + c.args + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = pclose(pipe);
        // A tool ended by a signal gives -1, which matches no expected code.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exit) << c.args;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
    }
    // Looked at once after all cases: a file named "--out" or "x.png" would mean that a refused
    // command line had still drawn.
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder))
        made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{"demo.png"});
}
