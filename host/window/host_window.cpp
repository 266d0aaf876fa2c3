/*
 * Owns one SDL window together with the video and event subsystems it needs. open starts the
 * subsystems and then creates the window, and the destructor undoes both in reverse. Until open
 * has succeeded window_ is null, and the other methods then change nothing or report zeros, false
 * flags or an error.
 */
#include "host/window/host_window.h"

#include <SDL.h>

namespace qor_host {

HostWindow::~HostWindow() {
    // The window goes first: quitting the video subsystem destroys the windows still left, and
    // window_ would then point at freed memory.
    if (window_) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool HostWindow::open(const char* title, int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start SDL's video: ") + SDL_GetError();
        return false;
    }
    // Set before the window is created, so the destructor also releases the subsystems when the
    // creation fails.
    video_started_ = true;
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void HostWindow::set_fullscreen(bool on) {
    // The desktop kind of fullscreen keeps the display's current mode, so no mode switch takes
    // place.
    if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void HostWindow::toggle_fullscreen() {
    if (!window_) return;
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also sees
    // the state that set_fullscreen makes.
    set_fullscreen((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0);
}

void HostWindow::size_in_pixels(int& width, int& height) const {
    width = height = 0;
    if (window_) SDL_GetWindowSizeInPixels(window_, &width, &height);
}

DisplayMode HostWindow::display_mode() const {
    DisplayMode mode;
    if (!window_) return mode;
    const int index = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode m{};
    // The index is negative when SDL cannot tell the display; the mode then keeps its zeros.
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &m) == 0) {
        mode.width = m.w;
        mode.height = m.h;
        mode.refresh_hz = m.refresh_rate;
    }
    return mode;
}

WindowFlags HostWindow::flags() const {
    WindowFlags f;
    if (!window_) return f;
    const Uint32 bits = SDL_GetWindowFlags(window_);
    f.focus = (bits & SDL_WINDOW_INPUT_FOCUS) != 0;
    f.minimized = (bits & SDL_WINDOW_MINIMIZED) != 0;
    f.fullscreen = (bits & SDL_WINDOW_FULLSCREEN) != 0;
    return f;
}

bool HostWindow::gs_window(GsWindowHandles& handles, std::string& error) const {
    return fill_gs_window(window_, handles, error);
}

} // namespace qor_host
