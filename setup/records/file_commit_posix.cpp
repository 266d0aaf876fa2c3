/*
 * Opens an already written file again and flushes it with fsync; false means that the open or the
 * flush failed.
 */
#include "setup/records/file_commit.h"

#include <fcntl.h>
#include <unistd.h>

namespace qor_setup {

bool commit_file_to_disk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace qor_setup
