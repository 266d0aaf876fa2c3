/*
 * Decides whether a prepared module may be loaded, and keeps the marker file that reveals an
 * unclean exit. A folder is checked against its manifest and the library's digest before
 * open_game_module maps the library; a plain library path goes there directly. A successful folder
 * load leaves the marker path in the shared loader state, where write_crash_marker and
 * remove_crash_marker find it, so both do nothing before such a load.
 */
#include "runtime/module/game_module_loader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/module/loaded_game_module.h"
#include "runtime/module/module_library.h"
#include "common/Sha256Digest.h"
#include "setup/records/module_manifest.h"
#include "setup/records/user_folder_layout.h"

namespace fs = std::filesystem;

namespace {

bool refuse_e58(std::string& error, const std::string& text) {
    error = "E58 the game module is not usable: " + text;
    return false;
}

} // namespace

bool load_game_module(const std::string& path, std::string& error) {
    if (loaded_game_module().function_table) {
        error = "a game module is already loaded";
        return false;
    }
    fs::path folder(path);
    std::error_code ec;
    // A path that does not exist, or cannot be queried, also counts as no folder; open_game_module
    // then reports the failure.
    if (!fs::is_directory(folder, ec)) return open_game_module(path, error);
    // A trailing separator would make the folder's own name empty.
    if (!folder.has_filename()) folder = folder.parent_path();

    qor_setup::ModuleManifest manifest;
    std::string reason;
    if (!qor_setup::read_module_manifest(qor_setup::module_manifest_file(folder), manifest, reason))
        return refuse_e58(error, reason);
    if (!manifest.verified) return refuse_e58(error, "its manifest says it is not verified");
    if (manifest.abi_version != kManifestAbiVersion)
        return refuse_e58(error, "its manifest has ABI version " + std::to_string(manifest.abi_version) +
                                     ", this program needs " + std::to_string(kManifestAbiVersion));
    const std::string library = (folder / kGameModuleFileName).string();
    // Hashed before the library is opened, because opening a shared library already runs its
    // constructors.
    const std::string digest = Sha256Digest::FileHex(library);
    if (digest.empty()) return refuse_e58(error, library + " does not exist or cannot be read");
    if (digest != manifest.module_sha256)
        return refuse_e58(error, library + " has SHA-256 " + digest + ", its manifest says " +
                                     manifest.module_sha256);
    const std::string name = folder.filename().string();
    if (name != manifest.module_id)
        return refuse_e58(error,
                          "its manifest names module " + manifest.module_id + " but the folder is " + name);

    // A leftover marker only causes a log line; the load goes on.
    const fs::path marker = folder / "running";
    if (fs::exists(marker, ec))
        std::fprintf(stderr,
                     "[qor] E59 the previous run of module %s did not exit cleanly (crash marker %s)\n",
                     manifest.module_id.c_str(), marker.string().c_str());

    if (!open_game_module(library, error)) return false;
    LoadedGameModule& state = loaded_game_module();
    state.crash_marker = marker;
    state.module_id = name;

    const fs::path manifestPath = qor_setup::module_manifest_file(folder);
    // The manifest's modification time records the last use. Failing to set it is logged and does
    // not undo the load.
    fs::last_write_time(manifestPath, fs::file_time_type::clock::now(), ec);
    if (ec)
        std::fprintf(stderr, "[qor] cannot mark module %s as used (%s): %s\n", name.c_str(),
                     manifestPath.string().c_str(), ec.message().c_str());
    return true;
}

// Having no marker path counts as success, as for a module loaded straight from its library file.
bool write_crash_marker() {
    const fs::path& marker = loaded_game_module().crash_marker;
    if (marker.empty()) return true;
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << "running\n";
    // Flushed before the test, since a full disk may show only when the buffered bytes are written
    // out.
    out.flush();
    if (!out) {
        std::fprintf(stderr, "[qor] cannot write the crash marker %s\n", marker.string().c_str());
        return false;
    }
    return true;
}

void remove_crash_marker() {
    const fs::path& marker = loaded_game_module().crash_marker;
    if (marker.empty()) return;
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing; the result is ignored.
    fs::remove(marker, ec);
}
