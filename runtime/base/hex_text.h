// Lower-case hexadecimal digits without a prefix, as the runtime's log lines and messages print numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string hex_text(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
    return b;
}
