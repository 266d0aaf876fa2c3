// Folders changed for one program under test only: a mount in a mount namespace of the program's own, which
// ends with it. Needs root and `unshare -m`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor_test {

// The command line that runs `args` after the shell command `mount_script` has run in the program's own
// mount namespace, with "$0" naming `folder`. Empty, with the reason in `why`, where it cannot be had.
std::vector<std::string> with_own_mount(const std::string& mount_script, const std::filesystem::path& folder,
                                        std::vector<std::string> args, std::string& why);

// `args` with `folder` an empty file system of `bytes` bytes for it, which fills as it writes.
std::vector<std::string> with_small_filesystem(const std::filesystem::path& folder, uint64_t bytes,
                                               std::vector<std::string> args, std::string& why);

} // namespace qor_test
