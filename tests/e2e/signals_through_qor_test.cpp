// SIGINT and SIGTERM end qor from each screen it shows under a private X server (the setup window, the start
// screen, the game's window) with the interrupted code, a second one at once; --seconds also ends a screen.
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

enum class Screen { setup, start, game };

struct Row {
    const char* name;
    Screen screen;
    std::vector<int> signals; // none: --seconds 1 ends it
    int code;
    const char* line;
};

// The first shown page of the start screen is its menu, written as a picture once drawn.
bool wait_for_file(Process& p, const fs::path& file) {
    for (int i = 0; i < 1200; ++i) {
        if (fs::exists(file)) return true;
        p.wait_for_text("\x01", 0.05); // reads the output meanwhile
    }
    return false;
}

std::vector<std::string> args_for(const Row& r, const fs::path& dir) {
    std::vector<std::string> args = {QOR_BIN};
    if (r.screen != Screen::setup) {
        args.insert(args.end(), {"--game-module", GS_DEMO_MODULE});
        if (r.screen == Screen::game) {
            // A script keeps the start screen away and never ends the game.
            std::ofstream(dir / "play.txt") << "100000 quit\n";
            args.insert(args.end(), {"--input-script", (dir / "play.txt").string()});
        }
    }
    if (r.signals.empty()) args.insert(args.end(), {"--seconds", "1"});
    if (r.screen != Screen::setup) args.push_back(GS_DEMO_ELF);
    return args;
}

TEST(SignalsThroughQor, InnerEachScreenEndsAtASignal) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside SignalsThroughQor.UnderAPrivateXServer";
    const Row rows[] = {
        {"setup window, SIGTERM", Screen::setup, {SIGTERM}, 130, "[qor] signal 15: leaving\n"},
        {"setup window, SIGINT twice", Screen::setup, {SIGINT, SIGINT}, 130, ""},
        {"setup window, --seconds", Screen::setup, {}, 0, "[qor] setup: --seconds elapsed\n"},
        {"start screen, SIGINT", Screen::start, {SIGINT}, 130, "[qor] exit: stopped early, code 130\n"},
        {"start screen, --seconds", Screen::start, {}, 0, "[qor] --seconds elapsed on the start screen\n"},
        {"game window, SIGTERM", Screen::game, {SIGTERM}, 130, "[qor] exit: signal, code 130 ("},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path dir = fresh_test_dir("e2e-signals");
        const fs::path shots = dir / "start-shots";
        fs::create_directories(dir / "home");
        Process qor(args_for(r, dir),
                    {"QOR_USER_DIR=" + (dir / "user").string(), "HOME=" + (dir / "home").string(),
                     "QOR_NO_WARMUP=1", "QOR_TRACE_SETUP=1", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                     "QOR_START_SCREEN_SIZE=800x600", "QOR_START_SCREEN_SHOT=" + shots.string()});
        if (!r.signals.empty()) {
            bool shown = false;
            if (r.screen == Screen::setup) shown = qor.wait_for_text("[qor] setup screen: welcome\n", 120);
            if (r.screen == Screen::start) shown = wait_for_file(qor, shots / "01-menu.bmp");
            if (r.screen == Screen::game) shown = qor.wait_for_text("Starting execution at address", 120);
            ASSERT_TRUE(shown) << qor.wait(1).out;
            for (const int sig : r.signals)
                ::kill(qor.pid(), sig);
        }
        const Ended e = qor.wait(120);
        EXPECT_EQ(e.code, r.code) << "ended by signal " << e.signal << "\n" << e.out;
        EXPECT_NE(e.out.find(r.line), std::string::npos) << e.out;
    }
}

TEST(SignalsThroughQor, UnderAPrivateXServer) {
    if (std::getenv("DISPLAY")) GTEST_SKIP() << "the inner run";
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb (install xvfb)";
    int code = -1;
    const std::string out = qor_test::run_self_under_x_server(fs::read_symlink("/proc/self/exe").string(),
                                                              "SignalsThroughQor.Inner*", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace
