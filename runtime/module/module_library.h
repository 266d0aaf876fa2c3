// Loading the prepared game module's shared library, in the platform's terms kept to this one layer.
#pragma once

#include "sdk/host/game_module/module_file_name.h"

#include <string>

struct ModuleLoadError {
    int code = 0;
    std::string text;
};

// The absolute form of a path for loading, or the path itself when none can be formed.
std::string module_library_full_path(const std::string& path);
// Loads the library so that the libraries it needs are found beside it first; null with the error on failure.
void* open_module_library(const std::string& path, ModuleLoadError& error);
void* find_module_symbol(void* library, const char* name);
void close_module_library(void* library);
