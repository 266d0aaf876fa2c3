// The demo install the prepare road runs on: a disc image of a guest program of ours, made by xorriso, and an
// install made by `cmake --install` whose catalogue, manifest and code reference name exactly that disc.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qor_e2e {

struct DemoDisc {
    std::string program; // the boot program, QRVX_318.04
    std::string data;    // DATA.AFS, whose SHA-1 names the demo variant
    std::vector<std::pair<std::string, std::string>> more_files; // further files, listed after those two
};

// Makes dir/demo.iso and the install in dir/install. The reference is the tree the install's own recompiler
// makes from the program (in dir/ref/gen), with what add_to_reference writes into that folder. Fails the
// running test on any step (check with ASSERT_NO_FATAL_FAILURE).
void make_demo_install(const std::filesystem::path& dir, const DemoDisc& disc,
                       const std::function<void(const std::filesystem::path& gen)>& add_to_reference = {});

} // namespace qor_e2e
