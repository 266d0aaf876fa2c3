// Sizing a new image on POSIX file systems: ftruncate leaves a hole wherever the file system keeps holes.
#include "core/DEV9/ata/HddCreatePlatform.h"

#include <sys/stat.h>
#include <unistd.h>

bool SizeNewImage(std::FILE* file, u64 size, bool* sparse, const char** failure) {
    const int fd = fileno(file);
    if (fd < 0) {
        *failure = "DEV9: HddCreate: failed to get handle";
        return false;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        *failure = "DEV9: HddCreate: Failed to set size";
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *failure = "DEV9: HddCreate: failed to check sparse";
        return false;
    }
    // A volume without holes has allocated the whole size already.
    *sparse = size > 0 && static_cast<u64>(st.st_blocks) * 512 < size;
    return true;
}

bool TruncateImage(std::FILE* file) {
    std::fflush(file);
    return ftruncate(fileno(file), 0) == 0;
}
