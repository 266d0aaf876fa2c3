#pragma once
// Where the install keeps what preparing needs and the program does not build: the recompiler, the
// prepare step's configuration, the module sdk and the C++ toolchain.
#include <filesystem>
#include <string>

namespace qor_setup {

struct InstallLayout {
    std::filesystem::path root;
    std::filesystem::path recompiler;
    std::filesystem::path config_dir;
    std::filesystem::path sdk_dir;
    std::filesystem::path toolchain_dir;
};

// The folder of the running program.
std::filesystem::path program_folder();
// The install root is the program folder, or its parent when the program lies in a "bin" folder beside
// the recompiler (the layout of a POSIX install and of the build tree).
InstallLayout make_install_layout(const std::filesystem::path& program_folder);
// The display names of the missing items, joined by ", "; empty when the install is complete.
std::string missing_install_items(const InstallLayout& layout);

} // namespace qor_setup
