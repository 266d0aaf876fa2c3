// Finds a device library by file name in the usual folders, resolves its exports by name and checks its version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_host {

struct LibrarySearch {
    std::string folder_option;  // the command line's folder; empty when not given
    const char* env_var;        // the folder variable, used when the option is empty
    const char* subfolder;      // looked for in and beside the program folder
    const char* file_name;
    const char* const* exports; // the first export returns the API version
    size_t export_count;
    const char* kind;           // "SPU2", "VU": named in the missing-export reason
    int version;
    size_t required_count = SIZE_MAX; // exports from this index on may be missing (their entries stay null)
};

struct BoundLibrary {
    void* handle = nullptr;
    std::filesystem::path path;
};

// On success fills the handle, the absolute path and one entry point per export; on failure the error holds
// every place tried with its reason, one line each ("  <path>: <reason>\n").
bool bind_library(const LibrarySearch& search, BoundLibrary& bound, void** functions, std::string& tried);

// The message for a library found nowhere: what was tried, then the option and variable that point at it
// ("--vu-dir" for kind "VU"); each of its own lines begins with `prefix`.
std::string library_not_found(const LibrarySearch& search, const std::string& tried, const char* prefix);

// An entry point resolved by name, typed for its record.
template <typename F>
void assign_entry(F& slot, void* fn) {
    slot = reinterpret_cast<F>(fn);
}

} // namespace qor_host
