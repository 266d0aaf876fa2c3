// The scripted setup demo under Xvfb: every state's screenshot, compared with the committed references.
#include "tests/host/screens/reference_picture.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

// Each name is also a file name: with ".png" added it names both the shot and its reference. A new
// state needs an entry here, a reference picture and the count of 25 changed in the test below.
const char* const kStates[] = {
    "01-welcome", "02-welcome-found", "03-welcome-offer-checking", "04-welcome-low-space", "05-checking-start",
    "06-checking-half", "07-decision-modified", "08-decision-space", "09-decision-battery", "10-decision-low-memory",
    "11-preparing-start", "12-preparing-copy", "13-preparing-translate", "14-preparing-build", "15-preparing-verify",
    "16-preparing-stop-confirm", "17-ready-after-preparing", "18-resume", "19-error-e08-incomplete-disc",
    "20-error-e31-disk-full", "21-error-e50-program-files", "22-browser-places", "23-browser-iso-focused",
    "24-browser-scrolled", "25-browser-e02-fallback"};

using qor_test::Picture;

Picture read(const fs::path& path) {
    return qor_test::read_png_picture(path);
}

// Font rasterizing and blending may move edge pixels a little: a pixel counts as different only when a channel
// is off by more than 24, and at most 0.2% of the pixels may differ (two neighbouring states differ in 0.5% and more).
double share_different(const Picture& a, const Picture& b) {
    return qor_test::share_different(a, b, 24);
}

TEST(SetupDemo, WritesEveryStateLikeTheReferences) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-setup-demo");
    // Neither of the two folders exists yet, so the program has to create both levels.
    const fs::path shots = dir / "shots" / "nested";
    // TMPDIR points into the test's own folder, so that a fixture folder left behind can be found
    // there afterwards.
    const Ended e = Process(qor_test::under_x_server({QOR_BIN, "--setup-demo", "--screenshot-dir", shots.string()}),
                            {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "QOR_TRACE_SETUP=",
                             "TMPDIR=" + dir.path().string()})
                        .wait(120);
    // Stops here on a failure and shows the program's output, since the missing pictures would
    // only repeat the same error.
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] setup demo: 25 screenshots in " + shots.string() + "\n"), std::string::npos) << e.out;
    // The chime and flash come once, when preparing turns into ready.
    size_t flashes = 0;
    // Each search starts one character past the last match, or it would find the same one forever.
    for (size_t at = e.out.find("[qor] flash\n"); at != std::string::npos; at = e.out.find("[qor] flash\n", at + 1))
        ++flashes;
    EXPECT_EQ(flashes, 1u);
    // The escapes are the UTF-8 bytes of a middle dot and a long dash.
    EXPECT_NE(e.out.find("[qor] window title: 75 % \xC2\xB7 Preparing \xE2\x80\x94 Ombrelune\n"), std::string::npos);
    // The fixtures lived in a private folder of their own, gone at the end.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("qor-setup-demo-", 0), std::string::npos) << entry.path();

    // Counts whatever is in the folder, so a stray extra file fails the test as well as a missing
    // shot.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shots)) ++files;
    EXPECT_EQ(files, 25u);
    for (const char* state : kStates) {
        SCOPED_TRACE(state);
        const Picture shot = read(shots / (std::string(state) + ".png"));
        // A wrong size ends the whole test, because pixels can't be compared across sizes. A
        // picture that merely differs, further down, lets the remaining states be checked too.
        ASSERT_EQ(shot.width, 1280u);
        ASSERT_EQ(shot.height, 720u);
        const Picture reference = read(fs::path(QOR_REFERENCE_DIR) / (std::string(state) + ".png"));
        const Picture half = qor_test::halved(shot);
        // The sizes are compared here because the comparison itself looks only at the number of
        // bytes, which 640x360 and 360x640 have in common.
        ASSERT_EQ(reference.width, half.width);
        ASSERT_EQ(reference.height, half.height);
        // At 640x360 there are 230400 pixels, so up to 460 may differ.
        EXPECT_LE(share_different(half, reference), 0.002);
    }
}

TEST(SetupDemo, WindowSizeFromTheEnvironment) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-setup-demo");
    // The text after the second number must be ignored: "640x400 and more" still means 640 by 400.
    const Ended e = Process(qor_test::under_x_server({QOR_BIN, "--setup-demo", "--screenshot-dir", dir.file("s")}),
                            {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "QOR_START_SCREEN_SIZE=640x400 and more",
                             "TMPDIR=" + dir.path().string()})
                        .wait(120);
    ASSERT_EQ(e.code, 0) << e.out;
    // The last state's shot is enough to show the size, and that the run got to its end.
    const Picture shot = read(dir / "s" / "25-browser-e02-fallback.png");
    EXPECT_EQ(shot.width, 640u);
    EXPECT_EQ(shot.height, 400u);
}

TEST(SetupDemo, AFolderThatCannotBeMadeFailsEveryShot) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-setup-demo");
    // A plain file where a parent folder should be. Unlike missing write permission, this stops
    // root as well.
    const fs::path blocker = dir / "file";
    { std::ofstream(blocker) << "x"; }
    const Ended e = Process(qor_test::under_x_server({QOR_BIN, "--setup-demo", "--screenshot-dir",
                                                      (blocker / "shots").string()}),
                            {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "TMPDIR=" + dir.path().string()})
                        .wait(120);
    // The run still reaches its summary and reports zero screenshots, but the exit code tells of
    // the failure.
    EXPECT_EQ(e.code, 1) << e.out;
    EXPECT_NE(e.out.find("[qor] setup demo: 0 screenshots in "), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor] setup demo: cannot write "), std::string::npos);
}

} // namespace
