/*
 * Wraps dlopen, dlsym and dlclose around one owned handle. Moving hands the handle over and
 * empties the source, so each module is closed once.
 */
#include "common/DynamicLibrary.h"

#include <fmt/format.h>

#include <dlfcn.h>
#include <utility>

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The module held so far is unloaded first; without the self test, that would close the
        // very handle being moved.
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    Close();
}

bool DynamicLibrary::Open(const char* filename, Error* error) {
    // Even a failed Open therefore leaves the earlier library closed.
    Close();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    m_handle = ::dlopen(filename, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = ::dlerror();
        Error::SetString(error,
                         fmt::format("Loading {} failed: {}", filename, reason ? reason : "unknown error"));
        return false;
    }
    return true;
}

void DynamicLibrary::Close() {
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* DynamicLibrary::GetSymbolAddress(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

// Shared objects carry their versions after the suffix: libvulkan.so.1.
std::string DynamicLibrary::GetVersionedFilename(std::string_view name, int major, int minor) {
    // Without a major version the minor one is ignored too.
    if (major < 0) return fmt::format("lib{}.so", name);
    if (minor < 0) return fmt::format("lib{}.so.{}", name, major);
    return fmt::format("lib{}.so.{}.{}", name, major, minor);
}
