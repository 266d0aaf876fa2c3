/*
 * Wraps dlopen, dlsym and dlclose behind an opaque handle: a caller opens a library, looks up
 * symbols through the handle and closes it, and a failed load comes back as null with a code and a
 * text.
 */
#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

#include "runtime/module/module_library.h"

std::string module_library_full_path(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

void* open_module_library(const std::string& path, ModuleLoadError& error) {
    // Cleared first so that a failed load cannot report a value left by an earlier call.
    errno = 0;
    // RTLD_LOCAL keeps one module's symbols from another's; its own dependencies come from its RUNPATH.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error.code = errno;
        const char* text = dlerror();
        error.text = text ? text : "";
        while (!error.text.empty() &&
               (error.text.back() == ' ' || error.text.back() == '\r' || error.text.back() == '\n'))
            error.text.pop_back();
        if (error.text.empty()) error.text = "unknown error";
    }
    return library;
}

void* find_module_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void close_module_library(void* library) {
    if (library) dlclose(library);
}
