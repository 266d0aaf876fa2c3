/*
 * Converts between paths and UTF-8 strings, and makes names and extensions comparable by lowering
 * ASCII letters only. utf8_path relies on is_valid_utf8 to refuse bad bytes before a path is
 * built.
 */
#include "setup/disc/path_text.h"

#include <cstdint>
#include <system_error>

namespace qor_setup {

std::string string_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // u8string yields char8_t elements; the bytes are copied unchanged into a plain string.
    return std::string(text.begin(), text.end());
}

bool is_valid_utf8(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            i++;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // n - i counts the lead byte too, so a sequence cut off by the end of the text fails
        // before its missing bytes are read.
        if (extra >= n - i) return false;
        for (size_t k = 1; k <= extra; k++) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            code = (code << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // The minimum is indexed by the number of following bytes: C0 80 decodes to 0, below the
        // 0x80 that two bytes must reach.
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::filesystem::path utf8_path(const std::string& text) {
    if (!is_valid_utf8(text)) throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence));
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ascii_lower(std::string text) {
    // Bytes above 0x7F stay as they are, so UTF-8 sequences survive, and the locale has no
    // influence.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string lower_extension(const std::filesystem::path& path) {
    const std::string name = string_from_path(path.filename());
    const size_t dot = name.rfind('.');
    // "Game.ISO" gives ".iso", while ".iso" as a whole name gives nothing.
    if (dot == std::string::npos || dot == 0) return {};
    return ascii_lower(name.substr(dot));
}

} // namespace qor_setup
