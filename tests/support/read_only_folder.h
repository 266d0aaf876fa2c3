// A folder that a program under test finds read-only, also when the tests run as root.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qor_test {

// The command line that runs `args` with `folder` read-only for it: the rights bits for a user; for root,
// whom they do not stop, a read-only bind mount in a mount namespace of the program's own. Empty, with the
// reason in `why`, where neither can be had.
std::vector<std::string> with_read_only_folder(const std::filesystem::path& folder, std::vector<std::string> args,
                                               std::string& why);

} // namespace qor_test
