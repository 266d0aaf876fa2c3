#include "net/datagrams/peer_text.h"

#include <cstdio>

namespace qor_net {
namespace {

unsigned char byte_at(std::string_view text, size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at i (no overlong form, surrogate or value past U+10FFFF);
// 0 where the bytes are not one.
size_t utf8_length(std::string_view text, size_t i) {
    const unsigned char b = byte_at(text, i), b1 = byte_at(text, i + 1);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return continuation(b1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const bool second = b == 0xE0 ? b1 >= 0xA0 && b1 <= 0xBF : b == 0xED ? b1 >= 0x80 && b1 <= 0x9F : continuation(b1);
        return second && continuation(byte_at(text, i + 2)) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const bool second = b == 0xF0 ? b1 >= 0x90 && b1 <= 0xBF : b == 0xF4 ? b1 >= 0x80 && b1 <= 0x8F : continuation(b1);
        return second && continuation(byte_at(text, i + 2)) && continuation(byte_at(text, i + 3)) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string clean_peer_text(std::string_view text, size_t max_bytes) {
    std::string out;
    out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            ++i;
            continue;
        }
        size_t n = utf8_length(text, i);
        // The C1 controls (U+0080 to U+009F) steer a terminal as the C0 ones do.
        const bool c1 = n == 2 && b == 0xC2 && byte_at(text, i + 1) < 0xA0;
        if (n != 0 && !c1) {
            if (out.size() + n > max_bytes) break; // not half a character
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // Shown, not passed on: each byte as \xHH.
        n = c1 ? 2 : 1;
        if (out.size() + 4 * n > max_bytes) break;
        for (size_t k = 0; k < n; ++k) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte_at(text, i + k));
            out += escaped;
        }
        i += n;
    }
    return out;
}

} // namespace qor_net
