#pragma once
// The library's own minimal host around the emulator core: folders, settings layer, log forwarding,
// the cache-folder lock shared between processes, and the render window handed to the device.

#include "common/Types.h"

#include <optional>
#include <string>

struct RenderWindowInfo {
    enum class Type : u32 { Surfaceless = 0, Win32 = 1, X11 = 2, Wayland = 3 };
    Type type = Type::Surfaceless;
    void* display_connection = nullptr;
    void* window_handle = nullptr;
    void* surface_handle = nullptr;
    u32 surface_width = 0, surface_height = 0;
    float surface_scale = 1.0f;
    float surface_refresh_rate = 0.0f;
    bool present = true;
};

#include "common/Console.h"

bool bridge_setup_environment(std::string& error);
// The core's log lines to stderr: errors and warnings (at most 200), or everything when verbose.
void bridge_log_sink(LogLevel level, LogColour colour, std::string_view message);
bool bridge_setup_cache(std::string& error);
void bridge_release_cache();
std::string bridge_library_folder();
void bridge_store_window(const std::optional<RenderWindowInfo>& wi);
std::string bridge_take_last_error();
void bridge_clear_last_error();
RenderWindowInfo bridge_render_window();
// The cache folder the core works in now.
std::string bridge_cache_folder();
