#pragma once
// One copy of the program at a time prepares in a user folder: an exclusive lock on its setup.lock, held
// for the whole prepare and dropped by the system with the process.
#include <filesystem>
#include <optional>
#include <string>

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

// Why a lock was not granted.
struct SetupLockRefusal {
    bool held = false;     // another holder has it (another process, or another SetupLock of this one)
    std::string text;      // otherwise: what failed, with the system's reason
};

// None when the folder cannot be made, the file cannot be opened, or another holder has it; `why`, when
// given, says which.
std::optional<SetupLock> acquire_setup_lock(const std::filesystem::path& folder, SetupLockRefusal* why = nullptr);

} // namespace qor_setup
