// The game window's native handles, through which the GS library draws into it.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace qor_host {

enum GsWindowSystem : uint32_t { gs_window_x11 = 1, gs_window_wayland = 2, gs_window_win32 = 3 };

struct GsWindowHandles {
    uint32_t window_system = 0;
    void* display = nullptr;
    uint64_t window = 0; // the X11 window number, the Wayland surface or the Win32 handle
    int width = 0;
    int height = 0;
};

// What SDL tells of a window, per window system; zeros where it told nothing.
struct NativeWindowFacts {
    const char* driver = nullptr;
    bool have_properties = false;
    void* x11_display = nullptr;
    uint64_t x11_window = 0;
    void* wayland_display = nullptr;
    void* wayland_surface = nullptr;
    void* win32_window = nullptr;
};

// Fills window_system, display and window from the facts; leaves the record alone on failure.
bool gs_window_handles_from(const NativeWindowFacts& facts, GsWindowHandles& handles, std::string& error);
bool get_gs_window_handles(SDL_Window* window, GsWindowHandles& handles, std::string& error);
// The handles and the window's size in pixels; a null window gives "no window".
bool fill_gs_window(SDL_Window* window, GsWindowHandles& handles, std::string& error);

} // namespace qor_host
