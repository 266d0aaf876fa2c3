/*
 * Draws each demo state of the setup screen in a real window and saves a picture of it to the
 * given folder. The states run one after another on made-up files and a made-up battery, each with
 * a new model and engine, but they share one window and one disc browser. The exit code is 2
 * without a folder, 1 when the window or a picture fails, and 0 otherwise; trouble with the
 * made-up files is printed and does not change it.
 */
#include "host/screens/setup_demo.h"

#include "host/screens/demo_fixtures.h"
#include "host/screens/setup_screen.h"
#include "host/screens/window_signals.h"
#include "host/screens/setup_window.h"
#include "setup/browser/disc_browser.h"
#include "setup/ui/setup_ui_kit.h"
#include "setup/view/setup_view.h"

#include <imgui_impl_sdl.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace qor_host {
using namespace qor_setup;

extern SDL_Window* demo_window;

namespace {

// The first two frames let the layout settle; the last one is saved.
constexpr int kFramesPerState = 3;

bool save_shot(SDL_Renderer* renderer, const std::filesystem::path& path, int width, int height) {
    std::string error;
    if (save_renderer_png(renderer, path, width, height, error)) return true;
    std::fprintf(stderr, "[qor] setup demo: %s\n", error.c_str());
    return false;
}

} // namespace

int run_setup_demo(const std::string& folder) {
    if (folder.empty()) {
        std::fprintf(stderr, "[qor] --setup-demo needs --screenshot-dir <dir>\n");
        return 2;
    }
    SetupWindow shell("setup demo", false);
    if (!shell.ok()) return 1;
    SDL_Renderer* renderer = shell.renderer;
    const int width = shell.width, height = shell.height;
    demo_window = shell.window;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    int attempted = 0, saved = 0;
    {
        // Lives in its own block, so the temporary folder is removed before the result is printed.
        DemoFixtures fixtures;
        bool on_battery = false;
        if (fixtures.ok()) {
            // An error part of the way leaves the demo running with the files made so far and
            // on_battery false.
            try {
                fixtures.build_demo_tree();
                on_battery = fixtures.make_fake_battery().on_battery;
            } catch (const std::filesystem::filesystem_error& e) {
                std::fprintf(stderr, "[qor] setup demo: %s\n", e.what());
            }
        } else {
            std::fprintf(stderr, "[qor] setup demo: no private folder for the fixtures\n");
        }
        for (const Demo& demo : demo_states(on_battery)) {
            FakePrepareEngine engine;
            SetupModel model;
            // The browser is shared between states, so one left open by the previous state would
            // show up in this one.
            disc_browser().close_browser();
            model.reset();
            model.set_system_info(engine.info);
            demo.setup(model, engine);
            for (int frame = 0; frame < kFramesPerState; ++frame) {
                SDL_Event event;
                while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
                shell.begin_frame(true);
                setup_screen_draw(model, build_setup_view(model));
                set_window_title(shell.window, build_setup_view(model));
                shell.render();
                // Saved between render and present, because SDL does not keep the back buffer's
                // contents once it has been presented.
                if (frame == kFramesPerState - 1) {
                    // Counted before the name is made, so numbers start at 01. A failed picture
                    // uses up its number too, which keeps the later names the same.
                    ++attempted;
                    char name[96];
                    std::snprintf(name, sizeof name, "%02d-%s.png", attempted, demo.name);
                    if (save_shot(renderer, std::filesystem::path(folder) / name, width, height)) ++saved;
                }
                SDL_RenderPresent(renderer);
            }
        }
        // Done while the fixtures still exist, so the browser is not left with places in a removed
        // folder.
        disc_browser().close_browser();
        disc_browser().set_places({});
        disc_browser().set_display_home({});
    }
    std::printf("[qor] setup demo: %d screenshots in %s\n", saved, folder.c_str());
    // The window belongs to shell and goes away on return, so the shared pointer is cleared first.
    demo_window = nullptr;
    return saved == attempted ? 0 : 1;
}

} // namespace qor_host
