/*
 * Parses the numbers in device names and binding texts and builds short strings for labels,
 * keeping no state.
 */
#include "core/Input/InputSourceText.h"

namespace InputSourceText {

std::optional<u32> ParseUnsigned(std::string_view s, size_t* used) {
    u64 value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + static_cast<u32>(s[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFu) return std::nullopt;
        ++i;
    }
    if (i == 0) return std::nullopt;
    if (used) *used = i;
    return static_cast<u32>(value);
}

std::optional<u32> ParseDeviceIndex(std::string_view device, std::string_view prefix) {
    if (!device.starts_with(prefix)) return std::nullopt;
    std::string_view rest = device.substr(prefix.size());
    const bool negative = rest.starts_with("-");
    if (negative) rest.remove_prefix(1);
    const std::optional<u32> n = ParseUnsigned(rest);
    // The number must fit a signed 32-bit value and not be below zero: "-0" passes as 0, "-1"
    // gives nothing.
    if (!n || *n > (negative ? 0x80000000u : 0x7FFFFFFFu) || (negative && *n != 0)) return std::nullopt;
    // Only 8 bits are kept, so index 257 becomes 1.
    return *n & 0xFF;
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        // Continuation bytes carry 6 bits each. U+20AC takes the three-byte branch below and gives
        // E2 82 AC; that branch covers code points up to U+FFFF.
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

SmallString64 Small(std::string_view s) {
    SmallString64 out;
    out.append(s);
    return out;
}

} // namespace InputSourceText
