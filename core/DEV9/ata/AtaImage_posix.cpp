// Sparse images on POSIX file systems: holes punched with fallocate, found with SEEK_DATA.
#include "core/DEV9/ata/AtaImagePlatform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ImageIsSparse(std::FILE* image, u64* block) {
    struct stat st;
    if (fstat(fileno(image), &st) != 0) return false;
    *block = st.st_blksize > 0 ? static_cast<u64>(st.st_blksize) : 4096;
    return static_cast<u64>(st.st_blocks) * 512 < static_cast<u64>(st.st_size);
}

bool ImageDeallocate(std::FILE* image, u64 offset, u64 length) {
    return fallocate(fileno(image), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

int ImageRangeAllocated(std::FILE* image, u64 offset, u64 length) {
    const off_t data = lseek(fileno(image), static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? 0 : -1;
    return static_cast<u64>(data) < offset + length ? 1 : 0;
}

bool ImageSeek(std::FILE* image, u64 offset) {
    return fseeko(image, static_cast<off_t>(offset), SEEK_SET) == 0;
}
