// qor-fsui in a window of a private X server, on lavapipe: keys and clicks sent by xdotool move it from the
// landing page to About and back, to the start page and back, to the game grid (with the cover of the game
// in the games folder), to the list, to a started game and its pause menu, closed by Escape and by a click;
// screenshots taken by ImageMagick show each change.
#include "common/image/Image.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/support/command.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window_shots.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr int kW = 800, kH = 600;

bool have(const char* program) { return qor_test::run(std::string("command -v ") + program + " >/dev/null"); }

// Pixels of the cover's pure red.
size_t red_pixels(const RGBA8Image& img) {
    size_t n = 0;
    for (u32 p : img.GetPixels()) n += (p & 0xFF) > 220 && ((p >> 8) & 0xFF) < 40 && ((p >> 16) & 0xFF) < 40;
    return n;
}

TEST(QorFsui, InnerKeysMoveTheInterfaceAndTheWindowShowsIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside QorFsui.UnderAPrivateXServer";
    qor_test::TempDir dir("qor-fsui-test");
    const fs::path games = dir / "games", data = dir / "data", work = dir / "work", shots = dir / "shots";
    fs::create_directories(games);
    fs::create_directories(data / "covers");
    fs::create_directories(work);
    fs::create_directories(shots);
    const std::string iso = game_list_test::make_disc(work, "game.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "no genisoimage or MIPS cross compiler";
    fs::rename(iso, games / "game.iso");
    ASSERT_TRUE(qor_test::run("convert -size 256x352 xc:'#ff0000' PNG24:" + qor_test::quoted(data / "covers" / "SLUS-20946.png")));

    // The CPU Vulkan driver, D-Bus and SDL keep allocations past their unload, which a sanitizer build's
    // leak check cannot name; memory errors are still caught.
    Process fsui({QOR_FSUI, "--games", games.string(), "--data", data.string(), "--size",
                  std::to_string(kW) + "x" + std::to_string(kH)},
                 {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    size_t at = 0;
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "window ")) << fsui.output();
    const std::string window = fsui.output().substr(at, fsui.output().find('\n', at) - at);
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "scanned ")) << fsui.output();
    EXPECT_NE(fsui.output().find("1 games", at), std::string::npos) << fsui.output();
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown Landing\n")) << fsui.output();
    const RGBA8Image landing = qor_test::window_screenshot(window, shots / "landing.png");
    ASSERT_EQ(landing.GetWidth(), u32(kW));
    ASSERT_EQ(landing.GetHeight(), u32(kH));
    EXPECT_EQ(red_pixels(landing), 0u);

    // F1 opens About over the landing page, Escape closes it again.
    ASSERT_TRUE(qor_test::window_key(window, "F1"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown Landing+About\n")) << fsui.output();
    EXPECT_GT(qor_test::changed_pixels(landing, qor_test::window_screenshot(window, shots / "about.png")), 1000u);
    ASSERT_TRUE(qor_test::window_key(window, "Escape"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown Landing\n")) << fsui.output();

    // A click on the second tile opens the start page; Escape goes back. The pointer then leaves the window,
    // and the keys that follow find their focus as before.
    ASSERT_TRUE(qor_test::run("xdotool mousemove --window " + window + " 300 290 mousemove --window " + window +
                              " 310 300 click 1"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown StartGame\n")) << fsui.output();
    ASSERT_TRUE(qor_test::run("xdotool mousemove 1200 1000"));
    ASSERT_TRUE(qor_test::window_key(window, "Escape"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown Landing\n")) << fsui.output();

    // Space opens the game list as a grid, with the game's cover.
    ASSERT_TRUE(qor_test::window_key(window, "space"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown GameList/grid\n")) << fsui.output();
    const RGBA8Image grid = qor_test::window_screenshot(window, shots / "grid.png");
    EXPECT_GT(red_pixels(grid), 5000u);
    EXPECT_GT(qor_test::changed_pixels(landing, grid), 10000u);

    // F1 turns it into the list and back.
    ASSERT_TRUE(qor_test::window_key(window, "F1"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown GameList/list\n")) << fsui.output();
    EXPECT_GT(qor_test::changed_pixels(grid, qor_test::window_screenshot(window, shots / "list.png")), 1000u);
    ASSERT_TRUE(qor_test::window_key(window, "F1"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown GameList/grid\n")) << fsui.output();

    // Space starts the focused game; the interface gives way to it.
    ASSERT_TRUE(qor_test::window_key(window, "space"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "boot " + (games / "game.iso").string() + "\n")) << fsui.output();
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown None\n")) << fsui.output();
    const RGBA8Image game = qor_test::window_screenshot(window, shots / "game.png");
    EXPECT_EQ(red_pixels(game), 0u);

    // Escape over the game opens its pause menu (with the game's cover), Escape again returns to the game.
    ASSERT_TRUE(qor_test::window_key(window, "Escape"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown PauseMenu\n")) << fsui.output();
    const RGBA8Image pause = qor_test::window_screenshot(window, shots / "pause.png");
    EXPECT_GT(qor_test::changed_pixels(game, pause), 10000u);
    EXPECT_GT(red_pixels(pause), 500u);
    ASSERT_TRUE(qor_test::window_key(window, "Escape"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown None\n")) << fsui.output();

    // Once more, and a click on "Resume Game" (the menu's first row) returns to the game.
    ASSERT_TRUE(qor_test::window_key(window, "Escape"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown PauseMenu\n")) << fsui.output();
    ASSERT_TRUE(qor_test::run("xdotool mousemove --window " + window + " 140 230 mousemove --window " + window +
                              " 150 237 click 1"));
    ASSERT_TRUE(qor_test::next_output_text(fsui, at, "shown None\n")) << fsui.output();

    ::kill(fsui.pid(), SIGTERM);
    const Ended e = fsui.wait(60);
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("bye"), std::string::npos) << e.out;
}

TEST(QorFsui, UnderAPrivateXServer) {
    if (std::getenv("DISPLAY")) GTEST_SKIP() << "the inner run";
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb (install xvfb)";
    if (!have("xdotool") || !have("import")) GTEST_SKIP() << "no xdotool or ImageMagick (scripts/install-deps.sh)";
    int code = -1;
    const std::string out =
        qor_test::run_self_under_x_server(fs::read_symlink("/proc/self/exe").string(), "QorFsui.Inner*", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace
