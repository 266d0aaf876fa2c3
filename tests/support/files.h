// Whole files read and written in one call.
#pragma once

#include <filesystem>
#include <string>

namespace qor_test {

std::string read_file(const std::filesystem::path& path);
// Makes the folders above the file as needed.
void write_file(const std::filesystem::path& path, const std::string& bytes);

} // namespace qor_test
