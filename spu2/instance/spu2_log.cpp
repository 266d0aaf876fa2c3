#include "spu2/instance/spu2_log.h"

#include <cstdarg>
#include <cstdio>

namespace qor_spu2 {

void spu2Log(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One write per line, so that lines of other threads do not cut into it.
    std::fprintf(stderr, "[qor-spu2] %s\n", text);
}

} // namespace qor_spu2
