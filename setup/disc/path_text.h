#pragma once
// Paths as UTF-8 text and back.
#include <filesystem>
#include <string>

namespace qor_setup {

// UTF-8 text of a path, separators and spelling as the path holds them; empty for an empty path.
std::string string_from_path(const std::filesystem::path& path);

// The path of a UTF-8 byte string; bytes that are not valid UTF-8 throw std::system_error.
std::filesystem::path utf8_path(const std::string& text);

bool is_valid_utf8(const std::string& text);

// The extension (from the last dot of the file name, none when that dot is its first character) in ASCII
// lower case.
std::string lower_extension(const std::filesystem::path& path);

std::string ascii_lower(std::string text);

} // namespace qor_setup
