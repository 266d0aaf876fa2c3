/*
 * Gathers a window's native handles and its pixel size for the GS library. fill_gs_window refuses
 * a null window, get_gs_window_handles collects what SDL tells into a NativeWindowFacts, and
 * gs_window_handles_from checks those facts and copies the ones that fit the driver's name. That
 * last step calls nothing in SDL, so it can be run on facts made up by hand. The size is added at
 * the end, once the handles are known to be good.
 */
#include "host/window/gs_window_handles.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstring>

namespace qor_host {

bool gs_window_handles_from(const NativeWindowFacts& f, GsWindowHandles& handles, std::string& error) {
    if (!f.have_properties || !f.driver) {
        error = "SDL gave no window properties";
        return false;
    }
    const std::string driver = f.driver;
    if (driver == "x11") {
        // Each branch tests its facts before its first write, so a failure cannot leave a
        // half-filled record.
        if (!f.x11_display || f.x11_window == 0) {
            error = "SDL gave no X11 display or window";
            return false;
        }
        handles.window_system = gs_window_x11;
        handles.display = f.x11_display;
        handles.window = f.x11_window;
    } else if (driver == "wayland") {
        if (!f.wayland_display || !f.wayland_surface) {
            error = "SDL gave no Wayland display or surface";
            return false;
        }
        handles.window_system = gs_window_wayland;
        handles.display = f.wayland_display;
        handles.window = reinterpret_cast<uintptr_t>(f.wayland_surface);
    } else if (driver == "windows") {
        if (!f.win32_window) {
            error = "SDL gave no Win32 window handle";
            return false;
        }
        handles.window_system = gs_window_win32;
        handles.display = nullptr;
        handles.window = reinterpret_cast<uintptr_t>(f.win32_window);
    } else {
        error = "the GS cannot draw into a window of the SDL video driver '" + driver +
                "' (supported: x11, wayland, windows)";
        return false;
    }
    return true;
}

bool get_gs_window_handles(SDL_Window* window, GsWindowHandles& handles, std::string& error) {
    NativeWindowFacts facts;
    facts.driver = SDL_GetCurrentVideoDriver();
    // SDL2 keeps the handles in its window-manager record, which other drivers do not fill.
    const bool known = facts.driver && (std::strcmp(facts.driver, "x11") == 0 ||
                                        std::strcmp(facts.driver, "wayland") == 0 ||
                                        std::strcmp(facts.driver, "windows") == 0);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads this version to learn the caller's layout of the struct and fails
    // without it, so it must be set first.
    SDL_VERSION(&info.version);
    // A driver outside the three counts as having properties without being asked. The error then
    // names the driver, as with "offscreen", instead of saying that SDL gave no properties.
    facts.have_properties = facts.driver && (!known || SDL_GetWindowWMInfo(window, &info));
    if (known && facts.have_properties) {
        switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
        // The info member of a window system exists only in an SDL built with that driver, hence
        // the guard.
        case SDL_SYSWM_X11:
            facts.x11_display = info.info.x11.display;
            facts.x11_window = info.info.x11.window;
            break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
        case SDL_SYSWM_WAYLAND:
            facts.wayland_display = info.info.wl.display;
            facts.wayland_surface = info.info.wl.surface;
            break;
#endif
        default: break;
        }
    }
    return gs_window_handles_from(facts, handles, error);
}

bool fill_gs_window(SDL_Window* window, GsWindowHandles& handles, std::string& error) {
    if (!window) {
        error = "no window";
        return false;
    }
    if (!get_gs_window_handles(window, handles, error)) return false;
    // Pixels rather than window units, as the two differ on a high-density display. A window
    // without area fails here although its handles are already filled in.
    SDL_GetWindowSizeInPixels(window, &handles.width, &handles.height);
    return handles.width > 0 && handles.height > 0;
}

} // namespace qor_host
