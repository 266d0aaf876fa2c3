/*
 * Forwards printf-style arguments to the C library's va_list routines.
 */
#include "host/diag/log_format.h"

#include <cstdarg>

namespace qor_host {

int log_printf(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(stream, format, args);
    va_end(args);
    return n;
}

int format_snprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // A formatting error leaves an empty string. Truncation is no error: the result is then size
    // or more.
    if (n < 0 && buffer && size > 0) buffer[0] = '\0';
    return n < 0 ? -1 : n;
}

} // namespace qor_host
