#pragma once
// game/prepared.txt: which built module serves which prepared disc variant, and the safe-name rule of
// every name that becomes a folder under the user folder.
#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

struct PreparedEntry {
    std::string variant;
    std::string module_id;
};

// One path component on every platform: not empty, not . or .., no / \ : or NUL, no device name.
bool is_safe_name(const std::string& name);
bool has_symlinked_parent(const std::filesystem::path& root, const std::filesystem::path& relative);

std::vector<PreparedEntry> read_prepared_entries(const std::filesystem::path& root);
bool record_prepared_module(const std::filesystem::path& root, const std::string& variant,
                            const std::string& module_id);
bool forget_prepared_variant(const std::filesystem::path& root, const std::string& variant);

} // namespace qor_setup
