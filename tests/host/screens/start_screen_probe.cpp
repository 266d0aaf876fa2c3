// Runs the start screen with screenshots on and drives it with SDL events: each step's events go in once the
// screenshot of the page before has been written. Prints the result at the end.
// start_screen_probe SHOTS_DIR               the pages one by one with keys, then quits
// start_screen_probe SHOTS_DIR host PORT     hosts with keys, starts once a player is in, plays the game
// start_screen_probe SHOTS_DIR join ADDRESS  joins with keys, plays the game once the host starts it
// start_screen_probe SHOTS_DIR pads          two virtual gamepads drive the menu and choose PLAY
// start_screen_probe SHOTS_DIR mouse         clicks in the window open the settings, change a value, go back
#include "host/app/start_screen_net_layer.h"
#include "host/screens/start_screen.h"
#include "tests/net/support/peer_game.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kGameFrames = 300;

// Where the controls are, as fractions of the window, taken from the 800x600 window the tests open.
constexpr double kMenuX = 0.14, kMenuPlayY = 0.418, kMenuSettingsY = 0.578;
constexpr double kUpscaleRightX = 0.46, kUpscaleY = 0.29, kBackX = 0.15, kBackY = 0.657;

struct Step {
    const char* wait_for; // the screenshot that must exist first
    std::function<void()> act;
};

std::atomic<bool> screen_ended{false};

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void push_key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Keys pushed together are handled in one frame, so the pages between them get no picture.
std::function<void()> keys(std::vector<SDL_Keycode> list) {
    return [list] {
        for (const SDL_Keycode key : list)
            push_key(key);
    };
}

std::function<void()> typed(std::string text) {
    return [text] {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        SDL_PushEvent(&e);
        push_key(SDLK_RETURN);
    };
}

// Enter again and again until the screen ends: START GAME does nothing until a player is in.
void enter_until_the_end() {
    for (int i = 0; i < 3000 && !screen_ended; ++i) {
        push_key(SDLK_RETURN);
        pause_ms(20);
    }
}

void push_quit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void drive(const fs::path& shots, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        while (!fs::exists(shots / step.wait_for)) {
            if (screen_ended) {
                std::printf("the screen ended before %s\n", step.wait_for);
                return;
            }
            pause_ms(10);
        }
        if (step.act) step.act();
    }
    // A screen that took a wrong turn is closed, so that its result tells, not a hang; a right one ends
    // long before on any machine.
    for (int i = 0; i < 9000 && !screen_ended; ++i)
        pause_ms(10);
    if (!screen_ended) push_quit();
}

// A gamepad that is not there: SDL's virtual joystick, seen by the screen as a game controller. Each change
// is held until the screen's event pump has read it (the joystick's state is what the pump last read, and
// the pump queues the event with it): a press and release between two frames of a loaded machine would
// give no event at all.
struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    void press(SDL_GameControllerButton button) const {
        for (const Uint8 down : {1, 0}) {
            SDL_JoystickSetVirtualButton(joystick, button, down);
            while (!screen_ended && SDL_JoystickGetButton(joystick, button) != down)
                pause_ms(2);
        }
    }
    void left_stick_y(double v) const {
        const int16_t value = int16_t(v * 32767);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, value);
        while (!screen_ended && SDL_JoystickGetAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY) != value)
            pause_ms(2);
    }
};

bool attach_pads(VirtualPad (&pads)[2]) {
    for (VirtualPad& pad : pads) {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        pad.joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!pad.joystick) {
            std::printf("no virtual gamepad: %s\n", SDL_GetError());
            return false;
        }
    }
    return true;
}

// The X server's own pointer and button, driven through its test extension on a connection of ours (the
// screen's is the loop thread's alone): the window's back end reads where the pointer is from the server, and
// only input the server made itself moves what SDL knows of it.
class Pointer {
public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    // Clicks at (fx, fy), fractions of the window's width and height; each move and press is held a few frames.
    bool click(double fx, double fy) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!display_ || !find_window(x, y, w, h)) {
            std::printf("no window to click in\n");
            return false;
        }
        XTestFakeMotionEvent(display_, -1, x + int(fx * w), y + int(fy * h), CurrentTime);
        XSync(display_, False);
        pause_ms(150);
        for (const Bool down : {True, False}) {
            XTestFakeButtonEvent(display_, 1, down, CurrentTime);
            XSync(display_, False);
            pause_ms(100);
        }
        pause_ms(100);
        return true;
    }

private:
    // No window manager: the screen's window is the root's one mapped child.
    bool find_window(int& x, int& y, int& w, int& h) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
        bool any = false;
        for (unsigned i = 0; i < count && !any; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.width > 1) {
                x = a.x, y = a.y, w = a.width, h = a.height;
                any = true;
            }
        }
        if (children) XFree(children);
        return any;
    }
    Display* display_;
};

void print_result(const qor_net::StartScreenResult& r) {
    std::printf("result mode=%d name=%s upscale=%d local_players=%d port=%u\n", r.mode, r.name.c_str(),
                r.upscale, r.local_players, unsigned(r.port));
}

} // namespace

// The window's GL driver keeps allocations past its unload, where the leak checker cannot name the module
// that made them, and the D-Bus library SDL opens keeps its own to the end; memory errors are still caught.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const fs::path shots = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "";
    const char* value = argc > 3 ? argv[3] : "";
    qor_net::StartScreenConfig config;
    config.name = "Ann";
    config.default_name = "user";
    config.build_id = "qor test build";
    config.firewall_hint = true;
    config.screenshot_dir = shots.string();
    std::vector<Step> steps;
    std::unique_ptr<qor_host::StartScreenNetLayer> layer;
    VirtualPad pads[2];
    Pointer pointer;
    if (mode.empty()) {
        // Menu, settings (a value changed), menu, the host lobby, the join page, a refused address, back.
        steps = {
            {"01-menu.bmp", keys({SDLK_UP, SDLK_UP, SDLK_RETURN})},
            {"02-settings.bmp", keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RIGHT, SDLK_ESCAPE})},
            {"03-menu.bmp", keys({SDLK_UP, SDLK_UP, SDLK_RETURN})},
            {"04-host-lobby.bmp", keys({SDLK_ESCAPE, SDLK_DOWN, SDLK_RETURN, SDLK_LEFT})},
            {"05-join-setup.bmp", typed("a..b")},
            {"06-error.bmp", keys({SDLK_ESCAPE})},
            {"07-join-setup.bmp", keys({SDLK_ESCAPE})},
            {"08-menu.bmp", push_quit},
        };
    } else if (mode == "host" || mode == "join") {
        layer = std::make_unique<qor_host::StartScreenNetLayer>(config.build_id, "", 0);
        if (mode == "host") {
            config.port = std::atoi(value);
            steps = {{"01-menu.bmp", keys({SDLK_DOWN, SDLK_RETURN})},
                     {"02-host-lobby.bmp", enter_until_the_end}};
        } else {
            steps = {{"01-menu.bmp", keys({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN})},
                     {"02-join-setup.bmp", typed(value)}};
        }
    } else if (mode == "pads") {
        // Ours, so the virtual pads outlive the screen's own start and stop of the subsystem.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0 || !attach_pads(pads)) return 1;
        // Pad 1 goes up twice to SETTINGS and opens it; pad 2 goes back; pad 1's stick goes down twice to
        // PLAY (the second push only counts after the stick came back); pad 2 chooses it.
        steps = {
            {"01-menu.bmp",
             [&] {
                 pads[0].press(SDL_CONTROLLER_BUTTON_DPAD_UP);
                 pads[0].press(SDL_CONTROLLER_BUTTON_DPAD_UP);
                 pads[0].press(SDL_CONTROLLER_BUTTON_A);
             }},
            {"02-settings.bmp", [&] { pads[1].press(SDL_CONTROLLER_BUTTON_B); }},
            {"03-menu.bmp",
             [&] {
                 for (const double y : {0.6, 0.9, 0.4, 0.6, 0.2, 0.7, 0.0})
                     pads[0].left_stick_y(y);
                 pads[1].press(SDL_CONTROLLER_BUTTON_A);
             }},
        };
    } else if (mode == "mouse") {
        // SETTINGS in the menu; in the settings the Upscale row's right arrow, then BACK; PLAY in the menu.
        steps = {
            {"01-menu.bmp", [&] { pointer.click(kMenuX, kMenuSettingsY); }},
            {"02-settings.bmp",
             [&] {
                 pointer.click(kUpscaleRightX, kUpscaleY);
                 pointer.click(kBackX, kBackY);
             }},
            {"03-menu.bmp", [&] { pointer.click(kMenuX, kMenuPlayY); }},
        };
    } else {
        return 2;
    }
    // The loop's SDL is up once the first picture exists; the driver only pushes events after that.
    std::thread driver(drive, shots, steps);
    const qor_net::StartScreenResult r = qor_host::run_start_screen(config, layer.get());
    screen_ended = true;
    driver.join();
    print_result(r);
    int code = 0;
    if (layer && r.mode == qor_net::start_online) {
        std::unique_ptr<qor_net::Netplay> session = layer->take_session();
        const qor_net::StartInfo start = layer->start_info();
        layer.reset();
        if (!session) return 1;
        std::printf("started player=%d players=%d delay=%d\n", start.local_player, start.players,
                    start.delay);
        code = qor_net_test::play_peer_game(*session, start, kGameFrames, 0, {});
    }
    for (VirtualPad& pad : pads)
        if (pad.joystick) SDL_JoystickClose(pad.joystick);
    SDL_Quit();
    return code;
}
