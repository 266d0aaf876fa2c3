/*
 * Takes and releases the lock on a user folder through flock. Acquiring makes the folder if
 * needed, opens the lock file and tries once without waiting; the SetupLock it returns owns the
 * descriptor. Closing that descriptor is what releases the lock, so the object must live as long
 * as the protected work.
 */
#include "setup/prepare/setup_lock.h"

#include "setup/records/user_folder_layout.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qor_setup {

// A lock already held is released before the other one is taken over. The source is left with -1,
// so its destructor closes nothing.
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

std::optional<SetupLock> acquire_setup_lock(const std::filesystem::path& folder, SetupLockRefusal* why) {
    const auto refuse = [why](bool held, std::string text) -> std::optional<SetupLock> {
        if (why) *why = {held, std::move(text)};
        return std::nullopt;
    };
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return refuse(false, folder.string() + " is a file, not a folder");
    std::filesystem::create_directories(folder, ec);
    if (ec) return refuse(false, "cannot create the folder " + folder.string() + ": " + ec.message());
    // flock belongs to the open file description, so a second open in this process is refused as well,
    // which fcntl's record locks would grant.
    const std::filesystem::path file = setup_lock_file(folder);
    // Close-on-exec keeps the descriptor from started programs, which could otherwise hold the
    // lock after this process has ended.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return refuse(false, "cannot open " + file.string() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return refuse(true, "");
        return refuse(false, "cannot lock " + file.string() + ": " + std::strerror(error));
    }
    return SetupLock(fd);
}

} // namespace qor_setup
