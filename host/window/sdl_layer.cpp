/*
 * Finds the program's folder, copying SDL's string so that its buffer can be freed here, and falls
 * back step by step so that program_folder never returns an empty path.
 */
#include "host/window/sdl_layer.h"

#include <SDL.h>
#include <filesystem>
#include <system_error>

namespace qor_host {

std::string sdl_base_path() {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    std::string path(base);
    SDL_free(base);
    return path;
}

std::string program_folder() {
    std::string base = sdl_base_path();
    if (!base.empty()) return base;
    // With an error code an unreadable current directory leads to "." instead of an exception.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec && !cwd.empty()) return cwd.string();
    return ".";
}

} // namespace qor_host
