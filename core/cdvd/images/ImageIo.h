#pragma once
// 64-bit positions in image files for every reader of this folder.

#include "common/Types.h"

#include <cstdio>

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
