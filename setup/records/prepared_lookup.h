#pragma once
// At start: is a game prepared under the user folder, with which module and game folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

struct UserFolders {
    std::filesystem::path user_dir;
    std::filesystem::path prepare_root;
};

struct PreparedState {
    bool found = false;
    std::string variant;
    std::string module_id;
    std::filesystem::path module_dir;
    std::filesystem::path game_dir;
    bool stale = false;  // a good module was seen, built for another ABI version
    uint16_t error = 0;  // 32 when the module folder cannot be listed
};

// The host hands in its user folder; only an absolute one is usable (error 32 otherwise).
UserFolders user_folder_paths(const std::filesystem::path& user_dir, uint16_t* error);
// Throws std::filesystem::filesystem_error when a module folder's link status cannot be read.
PreparedState read_prepared_state(const std::filesystem::path& prepare_root, uint32_t abi_version);
std::vector<std::string> list_module_folders(const std::filesystem::path& prepare_root,
                                             const std::filesystem::path& relative, uint16_t* error);

} // namespace qor_setup
