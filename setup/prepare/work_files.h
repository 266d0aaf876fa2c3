#pragma once
// The small file operations the prepare steps share; their folders come from the user folder's layout.
#include "setup/records/user_folder_layout.h"

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

// Empty when the file is missing or cannot be read.
std::string read_whole_file(const std::filesystem::path& path);
// Creates the missing parent folders; true when every byte was written.
bool write_whole_file(const std::filesystem::path& path, const std::string& text);
// False when the file cannot be opened; the text then stays as it was.
bool read_file_if_present(const std::filesystem::path& path, std::string& text);
// The same into bytes, read in place (an archive is not copied on its way in).
bool read_file_if_present(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

} // namespace qor_setup
