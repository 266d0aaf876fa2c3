#include "host/devices/gs/gs_library.h"

#include <SDL.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace qor_host {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> candidate_folders(const std::string& gs_dir) {
    if (!gs_dir.empty()) return {fs::path(gs_dir)};
    const char* env = std::getenv("QOR_GS_DIR");
    if (env && *env) return {fs::path(env)};
    fs::path base = ".";
    if (char* b = SDL_GetBasePath()) {
        base = b;
        SDL_free(b);
    }
    return {base, base / "gs", (base / ".." / "gs").lexically_normal()};
}

struct Export {
    const char* name;
    bool required;
};
constexpr Export kExports[] = {
    {"qor_gs_version", true},      {"qor_gs_open", true},          {"qor_gs_close", true},
    {"qor_gs_reset", true},        {"qor_gs_gif_transfer", true},  {"qor_gs_vsync", true},
    {"qor_gs_read_fifo", true},    {"qor_gs_snapshot_rgba", true}, {"qor_gs_resize", true},
    {"qor_gs_device_info", false}, {"qor_gs_set_textures", false}, {"qor_gs_set_aspect", false},
};
constexpr size_t kExportCount = sizeof kExports / sizeof kExports[0];

template <typename F>
void assign(F& slot, void* fn) {
    slot = reinterpret_cast<F>(fn);
}

} // namespace

bool bind_gs_library(const std::string& gs_dir, GsLibrary& lib, std::string& error) {
    std::string tried;
    for (const fs::path& folder : candidate_folders(gs_dir)) {
        const fs::path joined = folder / kGsLibraryFileName;
        std::error_code ec;
        if (!fs::exists(joined, ec) || ec) {
            tried += "  " + joined.string() + ": not found\n";
            continue;
        }
        const fs::path absolute = fs::absolute(joined, ec);
        void* handle = SDL_LoadObject(absolute.string().c_str());
        if (!handle) {
            tried += "  " + absolute.string() + ": " + SDL_GetError() + "\n";
            continue;
        }
        void* fns[kExportCount] = {};
        std::string reason;
        bool chain = true;
        for (size_t i = 0; i < kExportCount; ++i) {
            if (kExports[i].required && !chain) continue;
            fns[i] = SDL_LoadFunction(handle, kExports[i].name);
            if (!fns[i] && kExports[i].required) {
                chain = false;
                reason = std::string("the GS library has no function ") + kExports[i].name;
            }
        }
        if (chain && reinterpret_cast<int (*)()>(fns[0])() != 1) reason = "unsupported API version";
        if (!reason.empty()) {
            tried += "  " + absolute.string() + ": " + reason + "\n";
            SDL_UnloadObject(handle);
            continue;
        }
        lib.handle = handle;
        lib.path = absolute;
        assign(lib.open, fns[1]);
        assign(lib.close, fns[2]);
        assign(lib.reset, fns[3]);
        assign(lib.gif_transfer, fns[4]);
        assign(lib.vsync, fns[5]);
        assign(lib.read_fifo, fns[6]);
        assign(lib.snapshot_rgba, fns[7]);
        assign(lib.resize, fns[8]);
        assign(lib.device_info, fns[9]);
        assign(lib.set_textures, fns[10]);
        assign(lib.set_aspect, fns[11]);
        error.clear();
        return true;
    }
    error = std::string("cannot find the GS library (") + kGsLibraryFileName + "); tried:\n" + tried +
            "set --gs-dir or QOR_GS_DIR to the folder that holds it";
    return false;
}

} // namespace qor_host
