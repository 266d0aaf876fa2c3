/*
 * Picks the read-only method by effective user: permission bits changed at once for a normal user,
 * a command line that mounts later for root.
 */
#include "tests/support/read_only_folder.h"

#include "tests/support/mount_namespace.h"

#include <unistd.h>

namespace qor_test {
namespace fs = std::filesystem;

std::vector<std::string> with_read_only_folder(const fs::path& folder, std::vector<std::string> args,
                                               std::string& why) {
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return args;
    }
    // The first bind makes the folder a mount point, which the read-only remount needs.
    return with_own_mount("mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\"", folder, std::move(args),
                          why);
}

} // namespace qor_test
