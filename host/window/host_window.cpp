#include "host/window/host_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace qor_host {

HostWindow::~HostWindow() {
    if (window_) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool HostWindow::open(const char* title, int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start SDL's video: ") + SDL_GetError();
        return false;
    }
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
    if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void HostWindow::toggle_fullscreen() {
    if (!window_) return;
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
    if (!window_) {
        error = "no window";
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    handles.driver = driver ? driver : "";
    const std::string unsupported = "the GS cannot draw into a window of the SDL video driver '" +
                                    handles.driver + "' (supported: x11, wayland, windows)";
    if (handles.driver != "x11" && handles.driver != "wayland" && handles.driver != "windows") {
        error = unsupported;
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) {
        error = "SDL gave no window properties";
        return false;
    }
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
        handles.display = info.info.x11.display;
        handles.window = reinterpret_cast<void*>(info.info.x11.window);
        if (!handles.display || !handles.window) {
            error = "SDL gave no X11 display or window";
            return false;
        }
        break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
        handles.display = info.info.wl.display;
        handles.window = info.info.wl.surface;
        if (!handles.display || !handles.window) {
            error = "SDL gave no Wayland display or surface";
            return false;
        }
        break;
#endif
    default:
        error = unsupported;
        return false;
    }
    handles.width = handles.height = 0;
    size_in_pixels(handles.width, handles.height);
    return handles.width > 0 && handles.height > 0;
}

} // namespace qor_host
