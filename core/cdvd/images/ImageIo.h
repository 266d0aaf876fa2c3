#pragma once
// 64-bit positions in image files for every reader of this folder.

#include "common/Types.h"

#include <cstdio>
#ifndef _WIN32
#include <sys/uio.h>
#include <unistd.h>
#endif

inline bool ImageSeek(std::FILE* file, s64 offset, int origin = SEEK_SET) {
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, off_t(offset), origin) == 0;
#endif
}

inline s64 ImageTell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return s64(ftello(file));
#endif
}

// Reads at an offset without moving the stream, so that other readers of the stream keep their position;
// the bytes read, fewer at the end of the file, -1 on an error.
inline s64 ImageReadAt(std::FILE* file, void* dst, size_t size, s64 offset) {
#ifdef _WIN32
    if (!ImageSeek(file, offset)) return -1;
    const size_t got = std::fread(dst, 1, size, file);
    return std::ferror(file) ? -1 : s64(got);
#else
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fileno(file), static_cast<char*>(dst) + done, size - done, off_t(offset + s64(done)));
        if (got < 0) return -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return s64(done);
#endif
}

// The same for the part the system's file cache holds, without waiting for the disk: the bytes read from
// the start of the range, 0 when none are at hand or the system cannot tell.
inline s64 ImageReadCachedAt(std::FILE* file, void* dst, size_t size, s64 offset) {
#if defined(__linux__) && defined(RWF_NOWAIT)
    size_t done = 0;
    while (done < size) {
        iovec io{static_cast<char*>(dst) + done, size - done};
        const ssize_t got = preadv2(fileno(file), &io, 1, off_t(offset + s64(done)), RWF_NOWAIT);
        if (got <= 0) break;
        done += size_t(got);
    }
    return s64(done);
#else
    (void)file, (void)dst, (void)size, (void)offset;
    return 0;
#endif
}
