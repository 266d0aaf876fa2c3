/*
 * Opens the SDL window, its renderer and the ImGui context, and frames the drawing done in them.
 * The constructor works in stages and records how far it came, so the destructor undoes just that
 * much; a failure is left in the fields for the caller to check. A frame is begin_frame, the
 * drawing, then render. The caller presents it, and can save the picture with save_renderer_png
 * before that.
 */
#include "host/screens/setup_window.h"

#include "host/screens/window_signals.h"
#include "host/window/screenshot_writer.h"
#include "setup/ui/setup_ui_kit.h"
#include "setup/view/setup_view.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor_host {
using namespace qor_setup;

void setup_window_size(int& width, int& height) {
    width = 1280;
    height = 720;
    const char* size = std::getenv("QOR_START_SCREEN_SIZE");
    int w = 0, h = 0;
    // "800x600" is taken; "800", "800x0" or an unset variable keeps 1280x720.
    if (size != nullptr && std::sscanf(size, "%dx%d", &w, &h) == 2 && w >= 1 && h >= 1) {
        width = w;
        height = h;
    }
}

bool save_renderer_png(SDL_Renderer* renderer, const std::filesystem::path& path, int width, int height,
                       std::string& error) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // A row is width x 4 bytes with no padding, so width and height must match the size the frame
    // was drawn at.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), width * 4) != 0) {
        error = std::string("cannot read the pixels: ") + SDL_GetError();
        return false;
    }
    std::string reason;
    if (!write_rgba_png(path.string(), pixels.data(), uint32_t(width), uint32_t(height), reason)) {
        error = "cannot write " + path.string() + ": " + reason;
        return false;
    }
    return true;
}

// A null prefix silences the SDL and window messages, but a font failure is still printed. Without
// a place the size comes from setup_window_size.
SetupWindow::SetupWindow(const char* prefix, bool resizable, const WindowPlace* place) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        failure = SetupWindowFailure::sdl;
        error = SDL_GetError();
        if (prefix) std::fprintf(stderr, "[qor] %s: SDL could not start: %s\n", prefix, error.c_str());
        return;
    }
    sdl_started_ = true;
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (place) {
        width = place->width;
        height = place->height;
        if (place->centred_by_sdl) {
            x = y = SDL_WINDOWPOS_CENTERED;
        } else {
            x = place->x;
            y = place->y;
        }
    } else {
        setup_window_size(width, height);
    }
    window = SDL_CreateWindow(qor_setup::kGameTitle, x, y, width, height, resizable ? SDL_WINDOW_RESIZABLE : 0);
    renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    // The renderer is also null when the window is, so one check covers both.
    if (renderer == nullptr) {
        failure = SetupWindowFailure::window;
        error = SDL_GetError();
        if (prefix) std::fprintf(stderr, "[qor] %s: no window or renderer: %s\n", prefix, error.c_str());
        return;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Keeps ImGui from writing its settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    // Set once the context and both back ends exist, since the destructor takes down the three
    // together.
    imgui_started_ = true;
    apply_setup_style();
    if (!load_setup_fonts()) {
        if (prefix) std::fprintf(stderr, "[qor] %s: could not build the setup fonts\n", prefix);
        else std::fprintf(stderr, "[qor] the start screen could not build the setup fonts\n");
    }
}

// Goes in reverse order of creation: the ImGui back ends before their context, the renderer before
// its window, SDL last.
SetupWindow::~SetupWindow() {
    stop_chime();
    if (imgui_started_) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A null driver, as before video has started, counts as seen.
bool SetupWindow::unseen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void SetupWindow::begin_frame(bool hide_pointer) {
    // Read again each frame because the user may have resized the window.
    SDL_GetWindowSize(window, &width, &height);
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Replaces the time that the SDL back end has just measured, so it must follow that call.
    // Animations move 16 ms per drawn frame, even after a long idle wait.
    ImGui::GetIO().DeltaTime = 0.016f;
    // The pointer of the display a scripted run draws on must not light a row in its pictures.
    if (hide_pointer) ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui::NewFrame();
    set_ui_viewport_size(float(width), float(height));
}

// Leaves the frame unpresented, so its pixels can still be read.
void SetupWindow::render() {
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

} // namespace qor_host
