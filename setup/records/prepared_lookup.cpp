#include "setup/records/prepared_lookup.h"

#include "setup/disc/path_text.h"
#include "setup/records/module_manifest.h"
#include "setup/records/prepared_record.h"
#include "setup/records/user_folder_layout.h"

#include <algorithm>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr uint16_t kErrorUserFolder = 32;

bool is_plain(const fs::path& path, bool want_folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st) || fs::is_symlink(st)) return false;
    return fs::is_directory(st) == want_folder;
}

bool consider_module_candidate(const fs::path& root, const std::string& module_id, const std::string& variant,
                               uint32_t abi_version, PreparedState& state, fs::file_time_type& best_time) {
    const fs::path manifest_path = module_manifest_file(module_folder(root, module_id));
    if (has_symlinked_parent(root, module_manifest_file(module_folder({}, module_id)))) return false;
    if (!is_plain(manifest_path, false)) return false;
    ModuleManifest manifest;
    std::string error;
    if (!read_module_manifest(manifest_path, manifest, error) || !manifest.verified) return false;
    if (!is_plain(game_folder(root, variant), true)) return false;
    if (manifest.abi_version != abi_version) {
        state.stale = true;
        return false;
    }
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(manifest_path, ec);
    if (ec) return false;
    if (state.found && (time < best_time || (time == best_time && module_id < state.module_id))) return false;
    state.found = true;
    state.variant = variant;
    state.module_id = module_id;
    state.module_dir = module_folder(root, module_id);
    state.game_dir = game_folder(root, variant);
    best_time = time;
    return true;
}

} // namespace

UserFolders user_folder_paths(const fs::path& user_dir, uint16_t* error) {
    if (error) *error = 0;
    if (user_dir.empty() || !user_dir.is_absolute()) {
        if (error) *error = kErrorUserFolder;
        return {};
    }
    return {user_dir, user_dir};
}

std::vector<std::string> list_module_folders(const fs::path& root, const fs::path& relative, uint16_t* error) {
    std::vector<std::string> names;
    std::error_code ec;
    if (has_symlinked_parent(root, relative) || fs::is_symlink(fs::symlink_status(root / relative, ec)))
        return names;
    fs::directory_iterator it(root / relative, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory && error) *error = kErrorUserFolder;
        return names;
    }
    for (const fs::directory_iterator end; it != end;) {
        if (is_plain(it->path(), true)) names.push_back(string_from_path(it->path().filename()));
        it.increment(ec);
        if (ec) {
            if (error) *error = kErrorUserFolder;
            break;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

PreparedState read_prepared_state(const fs::path& root, uint32_t abi_version) {
    PreparedState state;
    fs::file_time_type best_time{};
    const std::vector<PreparedEntry> entries = read_prepared_entries(root);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (has_symlinked_parent(root, module_folder({}, e->module_id))) continue;
        const fs::path folder = module_folder(root, e->module_id);
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(folder, ec);
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            throw fs::filesystem_error("symlink_status", folder, ec);
        if (fs::is_symlink(st)) continue;
        if (consider_module_candidate(root, e->module_id, e->variant, abi_version, state, best_time)) {
            state.stale = false;
            return state;
        }
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(prepared_record_file(root), ec))) return state;
    for (const std::string& name : list_module_folders(root, modules_folder({}), &state.error)) {
        if (is_module_staging_name(name)) continue;
        ModuleManifest manifest;
        std::string error;
        if (!read_module_manifest(module_manifest_file(module_folder(root, name)), manifest, error)) continue;
        if (!is_safe_name(manifest.variant)) continue;
        consider_module_candidate(root, name, manifest.variant, abi_version, state, best_time);
    }
    if (state.found) state.stale = false;
    return state;
}

} // namespace qor_setup
