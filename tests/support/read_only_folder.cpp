#include "tests/support/read_only_folder.h"

#include "tests/support/command.h"

#include <unistd.h>

namespace qor_test {
namespace fs = std::filesystem;

std::vector<std::string> with_read_only_folder(const fs::path& folder, std::vector<std::string> args,
                                               std::string& why) {
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return args;
    }
    static const bool namespaces = run("unshare -m true");
    if (!namespaces) {
        why = "running as root without mount namespaces (unshare -m), no folder can be made read-only";
        return {};
    }
    std::vector<std::string> line = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                     "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                                     folder.string()};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

} // namespace qor_test
