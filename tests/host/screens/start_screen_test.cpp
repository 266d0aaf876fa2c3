// The start screen in a window under a private X server, driven by SDL key events: one screenshot per page.
#include "host/screens/start_screen.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;
using namespace qor_host;

TEST(StartScreen, PagesUnderXvfb) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-start-screen");
    const fs::path shots = dir / "shots" / "nested";
    const Ended e = Process(qor_test::under_x_server({START_SCREEN_PROBE, shots.string()}),
                            {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "QOR_START_SCREEN_SIZE=800x600"})
                        .wait(120);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("result mode=1 name=Ann upscale=2 local_players=1 port=7877\n"), std::string::npos) << e.out;
    const char* const expected[] = {"01-menu.bmp",       "02-settings.bmp", "03-menu.bmp",
                                    "04-host-lobby.bmp", "05-join-setup.bmp", "06-error.bmp",
                                    "07-join-setup.bmp", "08-menu.bmp"};
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shots)) ++files;
    EXPECT_EQ(files, std::size(expected));
    std::string previous;
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        SDL_Surface* shot = SDL_LoadBMP((shots / name).string().c_str());
        ASSERT_NE(shot, nullptr) << SDL_GetError();
        EXPECT_EQ(shot->w, 800);
        EXPECT_EQ(shot->h, 600);
        std::ifstream in(shots / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Pages of different kinds never look the same.
        if (std::string(name).find("menu") == std::string::npos) {
            EXPECT_NE(bytes, previous);
        }
        previous = bytes;
        SDL_FreeSurface(shot);
    }
}

TEST(StartScreen, WindowPlace) {
    struct Row {
        int usable_w, usable_h;
        const char* size;
        int w, h;
    };
    const Row rows[] = {
        {2560, 1440, nullptr, 1920, 1080}, {2560, 1400, nullptr, 1600, 900}, {1920, 1040, nullptr, 1280, 720},
        {2560, 1440, "800x600", 800, 600}, {2560, 1440, "0x600", 1920, 1080}, {2560, 1440, "800", 1920, 1080},
        {2560, 1440, "nonsense", 1920, 1080},
    };
    for (const Row& r : rows) {
        const SDL_Rect usable{100, 40, r.usable_w, r.usable_h};
        const WindowPlace p = start_window_place(&usable, r.size);
        EXPECT_EQ(p.width, r.w) << r.usable_w << "x" << r.usable_h << " " << (r.size ? r.size : "");
        EXPECT_EQ(p.height, r.h);
        EXPECT_FALSE(p.centred_by_sdl);
    }
    const SDL_Rect usable{100, 40, 2560, 1440};
    const WindowPlace p = start_window_place(&usable, nullptr);
    EXPECT_EQ(p.x, 100 + (2560 - 1920) / 2);
    EXPECT_EQ(p.y, 40 + (1440 - 1080) / 2);
    const WindowPlace none = start_window_place(nullptr, nullptr);
    EXPECT_TRUE(none.centred_by_sdl);
    EXPECT_EQ(none.width, 1280);
}

SDL_Event key(SDL_Keycode sym, bool repeat = false, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event stick(uint8_t axis, float v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = int16_t(v * 32767);
    return e;
}

TEST(StartScreen, InputToActions) {
    StickLatch latch;
    EXPECT_EQ(start_screen_input(key(SDLK_RETURN), latch).actions, std::vector<int>{4});
    EXPECT_TRUE(start_screen_input(key(SDLK_RETURN, true), latch).actions.empty());
    const StartInput alt = start_screen_input(key(SDLK_RETURN, false, KMOD_LALT), latch);
    EXPECT_TRUE(alt.actions.empty());
    EXPECT_TRUE(alt.toggle_fullscreen);
    EXPECT_EQ(start_screen_input(key(SDLK_KP_ENTER), latch).actions, std::vector<int>{4});
    EXPECT_EQ(start_screen_input(key(SDLK_ESCAPE), latch).actions, std::vector<int>{5});
    EXPECT_EQ(start_screen_input(key(SDLK_BACKSPACE), latch).actions, std::vector<int>{6});
    EXPECT_TRUE(start_screen_input(key(SDLK_F11), latch).toggle_fullscreen);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(start_screen_input(quit, latch).actions, std::vector<int>{7});
    // The stick: nothing at 0.45, one push at 0.6, nothing more until it came back to 0.3.
    const std::pair<float, size_t> pushes[] = {{0.45f, 0}, {0.6f, 1}, {0.4f, 0}, {0.6f, 0}, {0.3f, 0}, {0.6f, 1}};
    for (const auto& [v, sent] : pushes) {
        const StartInput in = start_screen_input(stick(SDL_CONTROLLER_AXIS_LEFTY, v), latch);
        EXPECT_EQ(in.actions.size(), sent) << v;
        if (sent) {
            EXPECT_EQ(in.actions[0], 1);
        }
    }
    EXPECT_EQ(start_screen_input(stick(SDL_CONTROLLER_AXIS_LEFTX, -0.9f), latch).actions, std::vector<int>{2});
    EXPECT_TRUE(start_screen_input(stick(SDL_CONTROLLER_AXIS_RIGHTX, -0.9f), latch).actions.empty());
}

TEST(StartScreen, ClicksAsMovesAndCopiedAddresses) {
    EXPECT_EQ(start_moves(0, 2, 5), (std::vector<int>{1, 1}));
    EXPECT_EQ(start_moves(0, 4, 5), (std::vector<int>{0}));
    EXPECT_EQ(start_moves(3, 3, 5), std::vector<int>{});
    EXPECT_EQ(start_moves(8, 0, 9), (std::vector<int>{1}));
    EXPECT_EQ(address_to_copy("Players can join at 10.0.0.2:7877 (or your domain name)."), "10.0.0.2:7877");
    EXPECT_EQ(address_to_copy("Players can join on your network at 10.0.0.2:7877."), "10.0.0.2:7877");
    EXPECT_EQ(address_to_copy("join at \t h.lan:1; then"), "h.lan:1");
}

} // namespace
