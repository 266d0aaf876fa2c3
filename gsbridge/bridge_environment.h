#pragma once
// The library's own minimal host around the emulator core: folders, settings layer, log forwarding,
// the cache-folder lock shared between processes, and the render window handed to the device.

#include "common/RenderWindow.h"
#include "common/Types.h"

#include <optional>
#include <string>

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
