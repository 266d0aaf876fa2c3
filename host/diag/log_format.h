// The two formatting routines through which every host diagnostic line is written.
#pragma once

#include <cstddef>
#include <cstdio>

namespace qor_host {

int log_printf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int format_snprintf(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace qor_host
