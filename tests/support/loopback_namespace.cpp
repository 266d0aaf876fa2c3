/*
 * Moves the calling thread into a new network namespace and brings up its loopback interface,
 * which starts down there. It first tries a plain unshare and, if refused, pairs it with a user
 * namespace whose ID maps are written before the interface is touched. The outcome is kept, so
 * later calls repeat the answer and its reason without trying again.
 */
#include "tests/support/loopback_namespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor_test {
namespace {

bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel takes an ID map in a single write, so a short write counts as failure.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

bool loopback_up(std::string& why) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // Flags are read first so that setting IFF_UP keeps the others.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    if (!ok) why = std::string("cannot bring loopback up: ") + std::strerror(errno);
    ::close(fd);
    return ok;
}

} // namespace

bool enter_loopback_only_namespace(std::string& why) {
    static int entered = 0; // 0 not yet tried, 1 inside, -1 not available
    static std::string reason;
    if (entered == 0) {
        // Read before unshare: inside a user namespace not yet mapped, these calls give the
        // overflow IDs.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        entered = -1;
        if (::unshare(CLONE_NEWNET) == 0) {
            entered = loopback_up(reason) ? 1 : -1;
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
            // Without root, a user namespace of our own maps us to its root, which may set up the network.
            const bool mapped = write_text("/proc/self/setgroups", "deny") &&
                                write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                                write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            if (!mapped) reason = "cannot map the user into its namespace";
            entered = mapped && loopback_up(reason) ? 1 : -1;
        } else {
            reason = std::string("network namespaces are not available here: ") + std::strerror(errno);
        }
    }
    if (entered < 0) why = reason;
    return entered > 0;
}

} // namespace qor_test
