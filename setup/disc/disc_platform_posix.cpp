/*
 * Answers the platform questions on Linux from HOME, statfs and symlink_status, with failures
 * giving an empty path or false.
 */
#include "setup/disc/disc_platform.h"

#include <sys/statfs.h>

#include <cstdlib>

namespace qor_setup {
namespace fs = std::filesystem;

fs::path known_folder(KnownFolder which) {
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME are treated alike; otherwise the result would be a relative
    // "Documents".
    if (!home || !*home) return {};
    switch (which) {
    case KnownFolder::Documents:
        return fs::path(home) / "Documents";
    case KnownFolder::Downloads:
        return fs::path(home) / "Downloads";
    case KnownFolder::Desktop:
        return fs::path(home) / "Desktop";
    }
    return {};
}

bool is_remote_drive(const fs::path& absolute) {
    struct statfs info {};
    // A path that cannot be queried, such as a missing one, counts as local.
    if (statfs(absolute.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

bool is_link_or_junction(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it; the error_code
    // overload keeps a failure from throwing.
    return fs::is_symlink(fs::symlink_status(path, ec));
}

std::FILE* open_file(const fs::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

} // namespace qor_setup
