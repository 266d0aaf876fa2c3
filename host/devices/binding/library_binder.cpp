#include "host/devices/binding/library_binder.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace qor_host {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> candidate_folders(const LibrarySearch& s) {
    if (!s.folder_option.empty()) return {fs::path(s.folder_option)};
    const char* env = std::getenv(s.env_var);
    if (env && *env) return {fs::path(env)};
    fs::path base = ".";
    if (char* b = SDL_GetBasePath()) {
        base = b;
        SDL_free(b);
    }
    return {base, base / s.subfolder, (base / ".." / s.subfolder).lexically_normal()};
}

} // namespace

bool bind_library(const LibrarySearch& s, BoundLibrary& bound, void** functions, std::string& tried) {
    for (const fs::path& folder : candidate_folders(s)) {
        const fs::path joined = folder / s.file_name;
        std::error_code ec;
        const fs::file_status status = fs::status(joined, ec);
        if (ec || !fs::exists(status)) {
            tried += "  " + joined.string() + ": not found\n";
            continue;
        }
        const fs::path absolute = fs::absolute(joined, ec);
        void* handle = SDL_LoadObject(absolute.string().c_str());
        if (!handle) {
            tried += "  " + absolute.string() + ": " + SDL_GetError() + "\n";
            continue;
        }
        std::vector<void*> fns(s.export_count, nullptr);
        std::string reason;
        for (size_t i = 0; i < s.export_count && reason.empty(); ++i) {
            fns[i] = SDL_LoadFunction(handle, s.exports[i]);
            if (!fns[i] && i < s.required_count)
                reason = std::string("the ") + s.kind + " library has no function " + s.exports[i];
        }
        if (reason.empty() && reinterpret_cast<int (*)()>(fns[0])() != s.version) reason = "unsupported API version";
        if (!reason.empty()) {
            tried += "  " + absolute.string() + ": " + reason + "\n";
            SDL_UnloadObject(handle);
            continue;
        }
        bound.handle = handle;
        bound.path = absolute;
        for (size_t i = 0; i < s.export_count; ++i) functions[i] = fns[i];
        return true;
    }
    return false;
}

std::string library_not_found(const LibrarySearch& s, const std::string& tried, const char* prefix) {
    std::string option = s.kind;
    for (char& c : option) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::string(prefix) + "cannot find the " + s.kind + " library (" + s.file_name + "); tried:\n" + tried +
           prefix + "set --" + option + "-dir or " + s.env_var + " to the folder that holds it";
}

} // namespace qor_host
