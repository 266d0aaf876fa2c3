/*
 * Implements guest reads, writes and seeks over a C stdio stream or a byte vector. Both classes
 * answer with a byte count or a new position, and with -1 on failure. A short read at the end of
 * the data is a normal result, not an error.
 */
#include "iop/host_files/iop_open_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kiro::iop {

HostOpenFile::~HostOpenFile() {
    if (file_) std::fclose(file_);
}

int64_t HostOpenFile::read(void* buffer, uint64_t length) {
    // A null buffer is accepted only with length 0.
    if ((!buffer && length) || !file_) return -1;
    const size_t count = std::fread(buffer, 1, length, file_);
    if (count < length && std::ferror(file_)) {
        // The error flag is sticky: left set, it would make a later short read at the end of the
        // file look like a failure.
        std::clearerr(file_);
        return -1;
    }
    return static_cast<int64_t>(count);
}

int64_t HostOpenFile::write(const void* data, uint64_t length) {
    if ((!data && length) || !file_) return -1;
    const size_t count = std::fwrite(data, 1, length, file_);
    if (count < length && std::ferror(file_)) {
        std::clearerr(file_);
        return -1;
    }
    return static_cast<int64_t>(count);
}

int64_t HostOpenFile::seek(int64_t offset, int32_t whence) {
    // fseek takes a long, which has 32 bits on some platforms, so a larger offset is refused
    // rather than cut.
    if (!file_ || offset < std::numeric_limits<int32_t>::min() || offset > std::numeric_limits<int32_t>::max())
        return -1;
    if (std::fseek(file_, static_cast<long>(offset), whence) != 0) return -1;
    // The whole position: a file past 2 GiB must not answer a wrapped one.
    const long position = std::ftell(file_);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t MemoryOpenFile::read(void* buffer, uint64_t length) {
    if (!buffer && length) return -1;
    const uint64_t available = position_ < data_.size() ? data_.size() - position_ : 0;
    const uint64_t count = std::min(length, available);
    if (count) std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return static_cast<int64_t>(count);
}

int64_t MemoryOpenFile::seek(int64_t offset, int32_t whence) {
    const auto size = static_cast<int64_t>(data_.size());
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(position_); break;
    case 2: base = size; break;
    default: return -1;
    }
    int64_t target;
    // The end itself is a valid position. In a 100-byte file, offset -10 from the end gives 90,
    // while offset 1 gives -1 and leaves the position as it was.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size) return -1;
    position_ = static_cast<uint64_t>(target);
    return target;
}

} // namespace kiro::iop
