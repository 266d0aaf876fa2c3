// The tool's SDL window and its description as the GS device's render window.
#pragma once

#include "common/RenderWindow.h"

#include <cstdint>
#include <string>

struct SDL_Window;

namespace qor_fsui {

class FsuiWindow {
public:
    FsuiWindow() = default;
    FsuiWindow(const FsuiWindow&) = delete;
    FsuiWindow& operator=(const FsuiWindow&) = delete;
    ~FsuiWindow();

    bool open(int width, int height, std::string& error);
    // X11 only: the Vulkan device draws through the window's X display and number.
    bool render_window(RenderWindowInfo& info, std::string& error) const;
    uint64_t x11_window() const;
    SDL_Window* sdl_window() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    bool video_started_ = false;
};

} // namespace qor_fsui
