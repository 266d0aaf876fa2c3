/*
 * Maps a file type to a phrase for what cannot be read as an image, or to null when opening may go
 * ahead.
 */
#include "setup/disc/file_kind.h"

namespace qor_setup {
namespace fs = std::filesystem;

const char* unreadable_file_kind(const fs::path& path) {
    std::error_code ec;
    // status follows links, so a link to a folder reports "a folder"; with ec a failed query does
    // not throw.
    return unreadable_kind(fs::status(path, ec).type());
}

const char* unreadable_kind(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a named pipe";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::unknown:
        return "not a regular file";
    default:
        return nullptr;
    }
}

} // namespace qor_setup
