// The start screen in a window under a private X server, driven by SDL key and gamepad events and by clicks of
// the X pointer: one screenshot per page; online, through the lobby to a game played with the test peer over
// loopback.
#include "host/screens/start_screen.h"
#include "tests/host/screens/reference_picture.h"
#include "tests/support/loopback_namespace.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_port.h"
#include "tests/support/x_server.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;
using namespace qor_host;

const std::vector<std::string> kScreenEnv = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                             "QOR_START_SCREEN_SIZE=800x600"};

std::vector<std::string> probe(const fs::path& shots, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {START_SCREEN_PROBE, shots.string()};
    args.insert(args.end(), more.begin(), more.end());
    return qor_test::under_x_server(args);
}

// A screenshot as RGBA bytes.
qor_test::Picture rgba_of(SDL_Surface* shot) {
    qor_test::Picture p;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!rgba) return p;
    p.width = uint32_t(rgba->w);
    p.height = uint32_t(rgba->h);
    p.rgba.resize(size_t(p.width) * p.height * 4);
    for (uint32_t y = 0; y < p.height; ++y)
        std::memcpy(p.rgba.data() + size_t(y) * p.width * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch, size_t(p.width) * 4);
    SDL_FreeSurface(rgba);
    return p;
}

struct Shot {
    std::string name;      // the file the screen wrote
    std::string reference; // its reference picture in QOR_REFERENCE_DIR, without ".png"
};

// Exactly these screenshots, in this order, each of the window's size and like its reference picture; pages
// of different kinds never look the same. The references are the shots at half size. Font rasterizing and
// blending may move edge pixels a little, and a page shows numbers of the run (a port, a ping), which move
// up to 0.1% of the pixels: a pixel counts as different only when a channel is off by more than 24, and at
// most 0.5% of the pixels may differ, where the two nearest pages (the menu with its cursor on another row)
// differ in 1.6%.
void expect_shots(const fs::path& shots, const std::vector<Shot>& expected) {
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shots))
        ++files;
    EXPECT_EQ(files, expected.size());
    std::string previous;
    for (const Shot& s : expected) {
        const std::string& name = s.name;
        SCOPED_TRACE(name);
        SDL_Surface* shot = SDL_LoadBMP((shots / name).string().c_str());
        ASSERT_NE(shot, nullptr) << SDL_GetError();
        EXPECT_EQ(shot->w, 800);
        EXPECT_EQ(shot->h, 600);
        const qor_test::Picture half = qor_test::halved(rgba_of(shot));
        SDL_FreeSurface(shot);
        const qor_test::Picture reference =
            qor_test::read_png_picture(fs::path(QOR_REFERENCE_DIR) / (s.reference + ".png"));
        ASSERT_EQ(reference.width, half.width);
        ASSERT_EQ(reference.height, half.height);
        EXPECT_LE(qor_test::share_different(half, reference, 24), 0.005) << s.reference;
        std::ifstream in(shots / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (name.find("menu") == std::string::npos) {
            EXPECT_NE(bytes, previous);
        }
        previous = bytes;
    }
}

TEST(StartScreen, PagesUnderXvfb) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-start-screen");
    const fs::path shots = dir / "shots" / "nested";
    const Ended e = Process(probe(shots), kScreenEnv).wait(120);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("result mode=1 name=Ann upscale=2 local_players=1 port=7877\n"), std::string::npos)
        << e.out;
    expect_shots(shots, {{"01-menu.bmp", "menu"},
                         {"02-settings.bmp", "settings"},
                         {"03-menu.bmp", "menu-from-settings"},
                         {"04-host-lobby.bmp", "host-lobby"},
                         {"05-join-setup.bmp", "join-setup"},
                         {"06-error.bmp", "join-error"},
                         {"07-join-setup.bmp", "join-setup-edited"},
                         {"08-menu.bmp", "menu-from-join"}});
}

// Two virtual gamepads: D-pad, south and east buttons and the left stick's single pushes drive the menu, and
// PLAY counts the keyboard and both pads as three local players.
TEST(StartScreen, GamepadsDriveTheMenuAndPlayCountsThem) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-start-screen-pads");
    const fs::path shots = dir / "shots";
    const Ended e = Process(probe(shots, {"pads"}), kScreenEnv).wait(120);
    if (e.out.find("no virtual gamepad") != std::string::npos) GTEST_SKIP() << e.out;
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("result mode=0 name=Ann upscale=1 local_players=3 port=7877\n"), std::string::npos)
        << e.out;
    expect_shots(
        shots,
        {{"01-menu.bmp", "menu"}, {"02-settings.bmp", "settings"}, {"03-menu.bmp", "menu-from-settings"}});
}

// The mouse under X: clicks on SETTINGS, on the Upscale row's right arrow, on BACK and on PLAY give the pages
// and the value the keys give.
TEST(StartScreen, ClicksDriveTheMenuAndTheSettings) {
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    qor_test::TempDir dir("qor-start-screen-mouse");
    const fs::path shots = dir / "shots";
    const Ended e = Process(probe(shots, {"mouse"}), kScreenEnv).wait(120);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("result mode=0 name=Ann upscale=2 local_players=1 port=7877\n"), std::string::npos)
        << e.out;
    expect_shots(
        shots,
        {{"01-menu.bmp", "menu"}, {"02-settings.bmp", "settings"}, {"03-menu.bmp", "menu-from-settings"}});
}

std::string line_with(const std::string& out, const std::string& start) {
    const size_t at = out.find(start);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The host and join pages online, each against the test peer: keys lead through the lobby to a started game,
// and both players end its 300 frames with the same inputs and state. In a network namespace with only
// loopback, so that the host's router discovery stays on this machine.
class StartScreenOnline : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
        std::string why;
        if (!qor_test::enter_loopback_only_namespace(why)) GTEST_SKIP() << why;
    }
    static void expect_same_game(const Ended& screen, const Ended& peer, int screen_player) {
        ASSERT_EQ(screen.code, 0) << screen.out;
        ASSERT_EQ(peer.code, 0) << peer.out;
        EXPECT_NE(screen.out.find("result mode=2 "), std::string::npos) << screen.out;
        EXPECT_NE(screen.out.find("started player=" + std::to_string(screen_player) + " players=2"),
                  std::string::npos)
            << screen.out;
        const std::string result = line_with(peer.out, "result frames=300 ");
        ASSERT_FALSE(result.empty()) << peer.out;
        EXPECT_EQ(line_with(screen.out, "result frames="), result) << screen.out;
    }
};

TEST_F(StartScreenOnline, HostingFromTheScreenStartsTheGameWithAJoiner) {
    qor_test::TempDir dir("qor-start-screen-host");
    const fs::path shots = dir / "shots";
    const uint16_t port = qor_test::free_udp_port();
    ASSERT_NE(port, 0);
    Process screen(probe(shots, {"host", std::to_string(port)}), kScreenEnv);
    // The joiner comes once the lobby is up.
    for (int i = 0; i < 6000 && !fs::exists(shots / "02-host-lobby.bmp"); ++i)
        usleep(10000);
    Process peer({NETPLAY_PEER, "--join", "127.0.0.1:" + std::to_string(port), "--build", "qor test build",
                  "--frames", "300", "--name", "Bob"},
                 {});
    const Ended p = peer.wait(120);
    const Ended s = screen.wait(120);
    expect_same_game(s, p, 0);
    expect_shots(shots, {{"01-menu.bmp", "menu"}, {"02-host-lobby.bmp", "host-lobby"}});
}

TEST_F(StartScreenOnline, JoiningFromTheScreenPlaysTheHostsGame) {
    qor_test::TempDir dir("qor-start-screen-join");
    const fs::path shots = dir / "shots";
    // The host answers once the screen has pictured its connecting page, and starts once it has pictured its
    // lobby: a host that answered and started at once could end these pages before a loaded machine drew
    // them.
    Process peer({NETPLAY_PEER, "--host", "--players", "2", "--build", "qor test build", "--frames", "300",
                  "--name", "Hal", "--accept-after", (shots / "03-connecting.bmp").string(), "--start-after",
                  (shots / "04-client-lobby.bmp").string()},
                 {});
    ASSERT_TRUE(peer.wait_for_text("listening port=", 30) && peer.wait_for_text("\n", 5)) << peer.output();
    const std::string port = line_with(peer.output(), "listening port=").substr(15);
    Process screen(probe(shots, {"join", "127.0.0.1:" + port}), kScreenEnv);
    const Ended s = screen.wait(120);
    const Ended p = peer.wait(120);
    expect_same_game(s, p, 1);
    expect_shots(shots, {{"01-menu.bmp", "menu"},
                         {"02-join-setup.bmp", "join-setup"},
                         {"03-connecting.bmp", "connecting"},
                         {"04-client-lobby.bmp", "client-lobby"}});
}

TEST(StartScreen, WindowPlace) {
    struct Row {
        int usable_w, usable_h;
        const char* size;
        int w, h;
    };
    const Row rows[] = {
        {2560, 1440, nullptr, 1920, 1080},    {2560, 1400, nullptr, 1600, 900},
        {1920, 1040, nullptr, 1280, 720},     {2560, 1440, "800x600", 800, 600},
        {2560, 1440, "0x600", 1920, 1080},    {2560, 1440, "800", 1920, 1080},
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
    const std::pair<float, size_t> pushes[] = {{0.45f, 0}, {0.6f, 1}, {0.4f, 0},
                                               {0.6f, 0},  {0.3f, 0}, {0.6f, 1}};
    for (const auto& [v, sent] : pushes) {
        const StartInput in = start_screen_input(stick(SDL_CONTROLLER_AXIS_LEFTY, v), latch);
        EXPECT_EQ(in.actions.size(), sent) << v;
        if (sent) {
            EXPECT_EQ(in.actions[0], 1);
        }
    }
    EXPECT_EQ(start_screen_input(stick(SDL_CONTROLLER_AXIS_LEFTX, -0.9f), latch).actions,
              std::vector<int>{2});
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
