#include "setup/prepare/setup_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qor_setup {

SetupLock& SetupLock::operator=(SetupLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SetupLock::~SetupLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<SetupLock> acquire_setup_lock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::nullopt;
    // flock belongs to the open file description, so a second open in this process is refused as well,
    // which fcntl's record locks would grant.
    const int fd = ::open((folder / "setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SetupLock(fd);
}

} // namespace qor_setup
