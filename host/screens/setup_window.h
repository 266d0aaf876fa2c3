// What the setup demo and the setup window share: SDL's window and renderer with Dear ImGui over them, the
// window size asked for, and the screenshot of the rendered frame.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

namespace qor_host {

// QOR_START_SCREEN_SIZE as "WxH" when both numbers are at least 1, else 1280 x 720.
void setup_window_size(int& width, int& height);
// The renderer's pixels as a PNG; false with the reason in error.
bool save_renderer_png(SDL_Renderer* renderer, const std::filesystem::path& path, int width, int height,
                       std::string& error);

// Where a window opens: SDL centres it, or the top left corner is given.
struct WindowPlace {
    int width = 1280;
    int height = 720;
    bool centred_by_sdl = true;
    int x = 0;
    int y = 0;
};

enum class SetupWindowFailure { none, sdl, window };

// SDL video and events, the window, its renderer and the Dear ImGui context with the setup style and fonts;
// everything is released in the destructor. Failures are written with the given line prefix; without one
// they are only kept in failure and error.
class SetupWindow {
public:
    SetupWindow(const char* prefix, bool resizable, const WindowPlace* place = nullptr);
    ~SetupWindow();
    SetupWindow(const SetupWindow&) = delete;
    SetupWindow& operator=(const SetupWindow&) = delete;

    bool ok() const { return renderer != nullptr; }
    // SDL draws on a surface nobody sees (no display was found, or the driver was asked for by name).
    static bool unseen();
    // One Dear ImGui frame at a fixed time step for a viewport of the window's size.
    void begin_frame(bool hide_pointer);
    void render();

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int width = 0;
    int height = 0;
    SetupWindowFailure failure = SetupWindowFailure::none;
    std::string error;

private:
    bool sdl_started_ = false;
    bool imgui_started_ = false;
};

} // namespace qor_host
