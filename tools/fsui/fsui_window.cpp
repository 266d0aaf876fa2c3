/*
 * Opens one SDL window and describes it to the GS device as an X11 display and window number. A
 * successful open has to come first, because the later queries pass window_ to SDL. The destructor
 * undoes as much of open as was reached.
 */
#include "tools/fsui/fsui_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace qor_fsui {

FsuiWindow::~FsuiWindow() {
    // The window goes before the video subsystem it belongs to.
    if (window_) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool FsuiWindow::open(int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // Set before the window is created, so the destructor also shuts video down when that creation
    // fails.
    video_started_ = true;
    window_ = SDL_CreateWindow("qor-fsui", 0, 0, width, height, SDL_WINDOW_SHOWN);
    if (!window_) {
        error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool FsuiWindow::render_window(RenderWindowInfo& info, std::string& error) const {
    SDL_SysWMinfo wm;
    // SDL reads the version from the struct and refuses the query if it is not filled in.
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window_, &wm)) {
        error = std::string("SDL window system: ") + SDL_GetError();
        return false;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (wm.subsystem != SDL_SYSWM_X11) {
        error = "the window is not an X11 window";
        return false;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // Starts from defaults; until here a failure leaves the caller's info untouched.
    info = RenderWindowInfo();
    info.type = RenderWindowInfo::Type::X11;
    info.display_connection = wm.info.x11.display;
    info.window_handle = reinterpret_cast<void*>(static_cast<uintptr_t>(wm.info.x11.window));
    info.surface_width = static_cast<u32>(w);
    info.surface_height = static_cast<u32>(h);
    return true;
#else
    error = "this build of SDL has no X11 windows";
    return false;
#endif
}

uint64_t FsuiWindow::x11_window() const {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(wm.info.x11.window);
#endif
    // Zero stands for no X11 window.
    return 0;
}

} // namespace qor_fsui
