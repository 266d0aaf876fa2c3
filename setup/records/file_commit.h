#pragma once
// Forces a written file's contents to the disk before a rename makes them visible.
#include <filesystem>

namespace qor_setup {

bool commit_file_to_disk(const std::filesystem::path& path);

} // namespace qor_setup
