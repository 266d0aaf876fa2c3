/*
 * Builds a command line in which a shell, in a new mount namespace, runs the mount script and then
 * replaces itself with the program, so the caller's signals and exit status are the program's own.
 */
#include "tests/support/mount_namespace.h"

#include "tests/support/command.h"

#include <unistd.h>

namespace qor_test {
namespace fs = std::filesystem;

std::vector<std::string> with_own_mount(const std::string& mount_script, const fs::path& folder,
                                        std::vector<std::string> args, std::string& why) {
    if (::geteuid() != 0) {
        why = "not running as root, so no folder can be mounted over for one program";
        return {};
    }
    // Probed once per process, and later calls reuse the answer.
    static const bool namespaces = run("unshare -m true");
    if (!namespaces) {
        why = "running as root without mount namespaces (unshare -m), so no folder can be mounted over";
        return {};
    }
    // After -c the shell takes the folder as $0 and what follows as "$@", so neither needs
    // quoting. With && a failed mount keeps the program from starting.
    std::vector<std::string> line = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", mount_script + " && exec \"$@\"",
                                     folder.string()};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

std::vector<std::string> with_small_filesystem(const fs::path& folder, uint64_t bytes, std::vector<std::string> args,
                                               std::string& why) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return with_own_mount("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs \"$0\"", folder,
                          std::move(args), why);
}

} // namespace qor_test
