// A demo install whose catalogue, allow-list and code reference name one disc: an ISO, made by xorriso, of
// a guest program of ours with a data file and whatever further files a test needs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qor_test {

struct DemoDisc {
    std::string program; // the boot program, QRVX_318.04
    std::string data;    // DATA.AFS, whose SHA-1 names the demo variant
    std::vector<std::pair<std::string, std::string>> more_files; // further files, listed after those two
};

// 300,000 bytes of a fixed pattern: the data file of the plain demo disc.
std::string demo_disc_data();

// Makes dir/disc, dir/demo.iso, dir/install (cmake --install of build_dir) and dir/ref. The reference is the
// tree the install's own recompiler makes from the program (in dir/ref/gen), with what add_to_reference
// writes into that folder. Returns the error text, or "" when everything was made.
std::string make_demo_install(const std::filesystem::path& dir, const DemoDisc& disc,
                              const std::string& cmake_command, const std::filesystem::path& build_dir,
                              const std::function<void(const std::filesystem::path& gen)>& add_to_reference = {});

// The plain demo disc: the program with demo_disc_data().
std::string make_demo_install(const std::filesystem::path& dir, const std::filesystem::path& program_elf,
                              const std::string& cmake_command, const std::filesystem::path& build_dir);

} // namespace qor_test
