/*
 * Builds trace lines piece by piece in fixed-size buffers, cutting text that does not fit.
 */
#include "core/debug/vutrace/VuTraceText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VuTrace {

void Append(char (&line)[kLineSize], const char* format, ...) {
    // The line must start out as a terminated string. Capping the length at kLineSize - 1 leaves
    // vsnprintf room for the terminator.
    const size_t used = strnlen(line, kLineSize - 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, kLineSize - used, format, args);
    va_end(args);
}

void DestName(char (&out)[256], const char* mnemonic, u32 code) {
    std::snprintf(out, sizeof(out), "%s.%s%s%s%s", mnemonic, (code >> 24) & 1 ? "x" : "", (code >> 23) & 1 ? "y" : "",
                  (code >> 22) & 1 ? "z" : "", (code >> 21) & 1 ? "w" : "");
}

} // namespace VuTrace
