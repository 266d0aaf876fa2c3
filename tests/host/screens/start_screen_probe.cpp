// Runs the start screen with screenshots on and drives it with SDL key events: each step's keys go in once the
// screenshot of the page before has been written. Prints the result at the end.
// start_screen_probe SHOTS_DIR
#include "host/screens/start_screen.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Step {
    const char* wait_for; // the screenshot that must exist first
    std::vector<SDL_Keycode> keys;
    const char* text = nullptr;
};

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

void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

std::atomic<bool> screen_ended{false};

void drive(const fs::path& shots, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        while (!fs::exists(shots / step.wait_for)) {
            if (screen_ended) {
                std::printf("the screen ended before %s\n", step.wait_for);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const SDL_Keycode key : step.keys) push_key(key);
        if (step.text) {
            push_text(step.text);
            push_key(SDLK_RETURN);
        }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const fs::path shots = argv[1];
    qor_net::StartScreenConfig config;
    config.name = "Ann";
    config.default_name = "user";
    config.build_id = "qor test build";
    config.firewall_hint = true;
    config.screenshot_dir = shots.string();
    // Menu, settings (a value changed), menu, the host lobby, the join page, a refused address, back. Keys pushed
// together are handled in one frame, so the pages between them get no picture.
    const std::vector<Step> steps = {
        {"01-menu.bmp", {SDLK_UP, SDLK_UP, SDLK_RETURN}},
        {"02-settings.bmp", {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RIGHT, SDLK_ESCAPE}},
        {"03-menu.bmp", {SDLK_UP, SDLK_UP, SDLK_RETURN}},
        {"04-host-lobby.bmp", {SDLK_ESCAPE, SDLK_DOWN, SDLK_RETURN, SDLK_LEFT}},
        {"05-join-setup.bmp", {}, "a..b"},
        {"06-error.bmp", {SDLK_ESCAPE}},
        {"07-join-setup.bmp", {SDLK_ESCAPE}},
        {"08-menu.bmp", {}},
    };
    // The loop's SDL is up once the first picture exists; the driver only pushes events after that.
    std::thread driver(drive, shots, steps);
    const qor_net::StartScreenResult r = qor_host::run_start_screen(config, nullptr);
    screen_ended = true;
    driver.join();
    std::printf("result mode=%d name=%s upscale=%d local_players=%d port=%u\n", r.mode, r.name.c_str(), r.upscale,
                r.local_players, unsigned(r.port));
    return 0;
}
