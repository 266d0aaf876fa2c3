// The game's window, on SDL.
#pragma once

#include "host/window/gs_window_handles.h"

#include <string>

struct SDL_Window;

namespace qor_host {

// Compared member by member, so a caller can tell a changed mode from an unchanged one with ==.
struct DisplayMode {
    int width = 0;
    int height = 0;
    double refresh_hz = 0;
    bool operator==(const DisplayMode&) const = default;
};

// The state at the moment of the call, not kept up to date afterwards; all false without a window.
struct WindowFlags {
    bool focus = false;
    bool minimized = false;
    bool fullscreen = false;
    bool operator==(const WindowFlags&) const = default;
};

// Cannot be copied, because two objects would destroy the same window and quit the subsystems
// twice.
class HostWindow {
public:
    HostWindow() = default;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow();

    bool open(const char* title, int width, int height, std::string& error);
    void set_fullscreen(bool on);
    void toggle_fullscreen();
    void size_in_pixels(int& width, int& height) const;
    // The current display mode of the window's display; zeros when unknown.
    DisplayMode display_mode() const;
    WindowFlags flags() const;
    bool gs_window(GsWindowHandles& handles, std::string& error) const;
    // Lent to the caller: null before a successful open, and dangling once this object is gone.
    SDL_Window* sdl_window() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    // Kept apart from window_, since the subsystems can be running without a window.
    bool video_started_ = false;
};

} // namespace qor_host
