#pragma once

#include "common/Error.h"

#include <string>
#include <string_view>

// One loaded module and the symbols in it.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    ~DynamicLibrary();

    bool Open(const char* filename, Error* error = nullptr);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    void* GetSymbolAddress(const char* name) const;

    template <typename T>
    bool GetSymbol(const char* name, T* ptr) const {
        *ptr = reinterpret_cast<T>(GetSymbolAddress(name));
        return *ptr != nullptr;
    }

    // The platform's file name of a library with versions; a negative version is left out.
    static std::string GetVersionedFilename(std::string_view name, int major = -1, int minor = -1);

private:
    void* m_handle = nullptr;
};
