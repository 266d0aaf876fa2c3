#pragma once
// One copy of the program at a time prepares in a user folder: an exclusive lock on its setup.lock, held
// for the whole prepare and dropped by the system with the process.
#include <filesystem>
#include <optional>

namespace qor_setup {

class SetupLock {
public:
    explicit SetupLock(int fd) : fd_(fd) {}
    SetupLock(SetupLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SetupLock& operator=(SetupLock&& other) noexcept;
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;
    ~SetupLock();

private:
    int fd_;
};

// None when the folder cannot be made, the file cannot be opened, or another holder has it (another
// process, or another SetupLock of this one).
std::optional<SetupLock> acquire_setup_lock(const std::filesystem::path& folder);

} // namespace qor_setup
