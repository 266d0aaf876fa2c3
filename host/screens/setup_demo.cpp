#include "host/screens/setup_demo.h"

#include "host/screens/demo_fixtures.h"
#include "host/screens/setup_screen.h"
#include "host/screens/window_signals.h"
#include "host/window/screenshot_writer.h"
#include "setup/browser/disc_browser.h"
#include "setup/ui/setup_ui_kit.h"
#include "setup/view/setup_view.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qor_host {
using namespace qor_setup;

extern SDL_Window* demo_window;

namespace {

constexpr int kFramesPerState = 3;

void demo_window_size(int& width, int& height) {
    width = 1280;
    height = 720;
    const char* size = std::getenv("QOR_START_SCREEN_SIZE");
    int w = 0, h = 0;
    if (size != nullptr && std::sscanf(size, "%dx%d", &w, &h) == 2 && w >= 1 && h >= 1) {
        width = w;
        height = h;
    }
}

bool save_shot(SDL_Renderer* renderer, const std::filesystem::path& path, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), width * 4) != 0) {
        std::fprintf(stderr, "[qor] setup demo: cannot read the pixels: %s\n", SDL_GetError());
        return false;
    }
    std::string error;
    if (!write_rgba_png(path.string(), pixels.data(), uint32_t(width), uint32_t(height), error)) {
        std::fprintf(stderr, "[qor] setup demo: cannot write %s: %s\n", path.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

int run_setup_demo(const std::string& folder) {
    if (folder.empty()) {
        std::fprintf(stderr, "[qor] --setup-demo needs --screenshot-dir <dir>\n");
        return 2;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "[qor] setup demo: SDL could not start: %s\n", SDL_GetError());
        return 1;
    }
    int width, height;
    demo_window_size(width, height);
    SDL_Window* window = SDL_CreateWindow(kGameTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window == nullptr || renderer == nullptr) {
        std::fprintf(stderr, "[qor] setup demo: no window or renderer: %s\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    demo_window = window;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    apply_setup_style();
    if (!load_setup_fonts()) std::fprintf(stderr, "[qor] setup demo: could not build the setup fonts\n");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    int attempted = 0, saved = 0;
    {
        DemoFixtures fixtures;
        bool on_battery = false;
        if (fixtures.ok()) {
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
            disc_browser().close_browser();
            model.reset();
            model.set_system_info(engine.info);
            demo.setup(model, engine);
            for (int frame = 0; frame < kFramesPerState; ++frame) {
                SDL_Event event;
                while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
                ImGui_ImplSDLRenderer_NewFrame();
                ImGui_ImplSDL2_NewFrame();
                // The pointer of the display the demo runs on must not light a row in the pictures.
                ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                ImGui::NewFrame();
                set_ui_viewport_size(float(width), float(height));
                setup_screen_draw(model, build_setup_view(model));
                set_window_title(window, build_setup_view(model));
                ImGui::Render();
                SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                SDL_RenderClear(renderer);
                ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
                if (frame == kFramesPerState - 1) {
                    ++attempted;
                    char name[96];
                    std::snprintf(name, sizeof name, "%02d-%s.png", attempted, demo.name);
                    if (save_shot(renderer, std::filesystem::path(folder) / name, width, height)) ++saved;
                }
                SDL_RenderPresent(renderer);
            }
        }
        disc_browser().close_browser();
        disc_browser().set_places({});
        disc_browser().set_display_home({});
    }
    std::printf("[qor] setup demo: %d screenshots in %s\n", saved, folder.c_str());
    stop_chime();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    demo_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return saved == attempted ? 0 : 1;
}

} // namespace qor_host
