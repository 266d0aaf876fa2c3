// A demo install whose catalogue, allow-list and code reference name one disc: an ISO, made by xorriso, of
// a guest program of ours with a data file.
#pragma once

#include <filesystem>
#include <string>

namespace qor_test {

// Makes dir/disc, dir/demo.iso, dir/install (cmake --install of build_dir) and dir/ref; the error text, or
// "" when everything was made.
std::string make_demo_install(const std::filesystem::path& dir, const std::filesystem::path& program_elf,
                              const std::string& cmake_command, const std::filesystem::path& build_dir);

} // namespace qor_test
