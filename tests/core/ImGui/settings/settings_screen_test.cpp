// The settings window as a person sees it: qor-fsui in a window of a private X server on lavapipe, a game's
// settings opened from the game list with xdotool's keys, and the title bar in ImageMagick's screenshots
// following the page keys: Right shows another title, Left the first one again.
#include "tests/core/GameList/game_list_discs.h"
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
// Rows at the top that the title bar covers at this size (the bar is 48 layout units high).
constexpr u32 kTitleRows = 20;

bool have(const char* program) { return qor_test::run(std::string("command -v ") + program + " >/dev/null"); }

using qor_test::changed_pixels;
using qor_test::next_output_text;
using qor_test::window_key;
using qor_test::window_screenshot;

size_t title_bar_changes(const RGBA8Image& a, const RGBA8Image& b) { return changed_pixels(a, b, kTitleRows); }

// Takes screenshots until two in a row agree on the title bar (the frame after a key may still be coming).
RGBA8Image settled(const std::string& window, const fs::path& png) {
    RGBA8Image last = window_screenshot(window, png);
    for (int i = 0; i < 50; ++i) {
        RGBA8Image next = window_screenshot(window, png);
        if (title_bar_changes(last, next) == 0) return next;
        last = std::move(next);
    }
    return last;
}

// Screenshots until one differs from the picture before.
RGBA8Image changed_from(const RGBA8Image& before, const std::string& window, const fs::path& png) {
    RGBA8Image now = window_screenshot(window, png);
    for (int i = 0; i < 100 && changed_pixels(before, now) < 100; ++i) now = window_screenshot(window, png);
    return now;
}

TEST(SettingsScreen, InnerThePageKeysChangeTheTitleBar) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside SettingsScreen.UnderAPrivateXServer";
    qor_test::TempDir dir("qor-settings-screen");
    const fs::path games = dir / "games", data = dir / "data", shots = dir / "shots";
    fs::create_directories(games);
    fs::create_directories(data);
    fs::create_directories(shots);
    fs::create_directories(dir / "work");
    const std::string iso = game_list_test::make_disc(dir / "work", "game.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "no genisoimage or MIPS cross compiler";
    fs::rename(iso, games / "game.iso");

    // The CPU Vulkan driver, D-Bus and SDL keep allocations past their unload, which a sanitizer build's
    // leak check cannot name; memory errors are still caught.
    Process fsui({QOR_FSUI, "--games", games.string(), "--data", data.string(), "--size",
                  std::to_string(kW) + "x" + std::to_string(kH)},
                 {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    size_t at = 0;
    ASSERT_TRUE(next_output_text(fsui, at, "window ")) << fsui.output();
    const std::string window = fsui.output().substr(at, fsui.output().find('\n', at) - at);
    ASSERT_TRUE(next_output_text(fsui, at, "shown Landing\n")) << fsui.output();

    // A click on the third tile of the landing page, Settings: four tiles of 250 by 320 layout units, 30
    // apart, centred; the layout scale is 800 / 1280 here.
    // The interface takes no pointer here: the game's options (F3 on the grid) lead to its settings window.
    ASSERT_TRUE(window_key(window, "space"));
    ASSERT_TRUE(next_output_text(fsui, at, "shown GameList/grid\n")) << fsui.output();
    ASSERT_TRUE(window_key(window, "F3"));
    changed_from(window_screenshot(window, shots / "grid.png"), window, shots / "options.png");
    ASSERT_TRUE(window_key(window, "space"));
    ASSERT_TRUE(next_output_text(fsui, at, "shown Settings\n")) << fsui.output();
    const RGBA8Image first = settled(window, shots / "summary.png");
    ASSERT_EQ(first.GetWidth(), u32(kW));

    ASSERT_TRUE(window_key(window, "Right"));
    const RGBA8Image next = settled(window, shots / "emulation.png");
    EXPECT_GT(title_bar_changes(first, next), 50u) << "the title bar did not follow the page";

    ASSERT_TRUE(window_key(window, "Left"));
    const RGBA8Image back = settled(window, shots / "summary-again.png");
    EXPECT_LT(title_bar_changes(first, back), 10u) << "the first page's title bar did not come back";

    ::kill(fsui.pid(), SIGTERM);
    const Ended e = fsui.wait(60);
    EXPECT_EQ(e.code, 0) << e.out;
}

TEST(SettingsScreen, UnderAPrivateXServer) {
    if (std::getenv("DISPLAY")) GTEST_SKIP() << "the inner run";
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb (install xvfb)";
    if (!have("xdotool") || !have("import")) GTEST_SKIP() << "no xdotool or ImageMagick (scripts/install-deps.sh)";
    int code = -1;
    const std::string out =
        qor_test::run_self_under_x_server(fs::read_symlink("/proc/self/exe").string(), "SettingsScreen.Inner*", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace
