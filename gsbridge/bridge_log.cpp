/*
 * Formats bridge messages into fixed buffers and writes each line to stderr with a single fwrite.
 * Text beyond 511 characters is cut, and the error helper logs through the same path before it
 * fills the caller's buffer.
 */
#include "gsbridge/bridge_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// One counter for the whole process: a noisy call site uses up the quota of the others.
std::atomic<u32> g_message_count{0};

void write_line(const char* format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    char line[512 + 16];
    const int n = std::snprintf(line, sizeof line, "[qor-gs] %s\n", text);
    std::fwrite(line, 1, static_cast<size_t>(n), stderr);
}

bool power_of_two(u32 n) { return n && (n & (n - 1)) == 0; }

} // namespace

void bridge_log(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write_line(format, ap);
    va_end(ap);
}

void bridge_log_limited(const char* format, ...) {
    const u32 n = g_message_count.fetch_add(1, std::memory_order_relaxed) + 1;
    // Messages 1 to 16 pass, then 32, 64, 128 and so on.
    if (n > 16 && !power_of_two(n)) return;
    va_list ap;
    va_start(ap, format);
    write_line(format, ap);
    va_end(ap);
}

int bridge_set_error(char* err, s32 err_len, int code, const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    bridge_log("%s", text);
    if (err && err_len > 0) {
        const size_t n = std::min<size_t>(std::strlen(text), static_cast<size_t>(err_len) - 1);
        std::memcpy(err, text, n);
        err[n] = 0;
        err[err_len - 1] = 0;
    }
    return code;
}
