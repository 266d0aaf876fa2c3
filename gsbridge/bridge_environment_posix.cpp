/*
 * Finds the folder of the loaded library through the dynamic linker, and uses flock without
 * blocking to refuse a second holder; the open descriptor is itself the lock handle.
 */
#include "gsbridge/bridge_environment_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

std::string bridge_platform_library_folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&bridge_platform_library_folder), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return {};
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    // A slash at index 0 keeps one character, so a library in the root gives "/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
}

int bridge_platform_lock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void bridge_platform_unlock(int handle) {
    // Closing the descriptor is what drops the flock.
    if (handle >= 0) close(handle);
}

unsigned bridge_platform_process_id() { return static_cast<unsigned>(getpid()); }
