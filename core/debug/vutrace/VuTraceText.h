#pragma once
// The text pieces both VU trace formatters build their lines from.

#include "common/Types.h"

#include <cstddef>

namespace VuTrace {

inline constexpr size_t kLineSize = 1024;

// Formats at the end of the line, cut to the room left; the line stays terminated.
void Append(char (&line)[kLineSize], const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The mnemonic, a dot and the dest letters of bits 24 (x) to 21 (w): "ADD.xw", "SQ." for no letter.
void DestName(char (&out)[256], const char* mnemonic, u32 code);

} // namespace VuTrace
