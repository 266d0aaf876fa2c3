#pragma once
// The work folders of the prepare step in the user folder and the small file operations its steps share.
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

std::filesystem::path generated_code_folder(const std::filesystem::path& user_folder);
std::filesystem::path front_folder(const std::filesystem::path& user_folder);
// Empty when the file is missing or cannot be read.
std::string read_whole_file(const std::filesystem::path& path);
// Creates the missing parent folders; true when every byte was written.
bool write_whole_file(const std::filesystem::path& path, const std::string& text);
// False when the file cannot be opened; the text then stays as it was.
bool read_file_if_present(const std::filesystem::path& path, std::string& text);
// The same into bytes, read in place (an archive is not copied on its way in).
bool read_file_if_present(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

} // namespace qor_setup
