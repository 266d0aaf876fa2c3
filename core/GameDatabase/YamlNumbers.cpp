/*
 * Turns text into integers through one digit loop, read_digits, which reports how many digits it
 * took or that the value passed a limit. The public functions choose the base and limit, strip any
 * sign or prefix, and turn a failure into an empty optional. The whole-text forms also require the
 * digit count to equal the text's length.
 */
#include "core/GameDatabase/YamlNumbers.h"

namespace {

// 99 is above every base used here, so a character that is no digit ends the loop in read_digits.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Reads digits of a base from the start of text into value; stops at the first other character and
// answers how many were read, or -1 when the value passes the limit.
int read_digits(std::string_view text, u32 base, u64 limit, u64* value) {
    u64 v = 0;
    int n = 0;
    for (char c : text) {
        const int d = digit_value(c);
        if (d >= static_cast<int>(base)) break;
        // Tests before multiplying, so v cannot wrap. With base 10 and limit 4294967295, v =
        // 429496729 accepts a 5 but refuses a 6. On refusal value stays unwritten.
        if (v > (limit - static_cast<u64>(d)) / base) return -1;
        v = v * base + static_cast<u64>(d);
        n++;
    }
    *value = v;
    return n;
}

} // namespace

std::optional<s64> ParseYamlInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    u32 base = 10;
    // A bare "0x" is too short for a prefix, so it is read as decimal, stops at the x and fails
    // the length check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X' || text[1] == 'o' || text[1] == 'b')) {
        base = (text[1] == 'o') ? 8 : (text[1] == 'b') ? 2 : 16;
        text.remove_prefix(2);
    }
    // The negative side reaches one further, to 2^63, whose negation is handled apart below
    // because +2^63 does not fit in s64.
    const u64 limit = negative ? (u64{1} << 63) : static_cast<u64>(INT64_MAX);
    u64 v = 0;
    const int n = read_digits(text, base, limit, &v);
    if (n <= 0 || static_cast<size_t>(n) != text.size()) return std::nullopt;
    if (negative) return v == (u64{1} << 63) ? INT64_MIN : -static_cast<s64>(v);
    return static_cast<s64>(v);
}

std::optional<s32> ParseLeadingDecimal(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    u64 v = 0;
    const u64 limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (read_digits(text, 10, limit, &v) <= 0) return std::nullopt;
    return negative ? static_cast<s32>(-static_cast<s64>(v)) : static_cast<s32>(v);
}

std::optional<u32> ParseLeadingUnsigned(std::string_view text) {
    u64 v = 0;
    if (read_digits(text, 10, 0xFFFFFFFFull, &v) <= 0) return std::nullopt;
    return static_cast<u32>(v);
}

std::optional<u32> ParseLeadingHex32(std::string_view text) {
    u64 v = 0;
    if (read_digits(text, 16, 0xFFFFFFFFull, &v) <= 0) return std::nullopt;
    return static_cast<u32>(v);
}

std::optional<u64> ParseWholeHex(std::string_view text, u32 bits) {
    // 64 bits needs its own case, as shifting a u64 by 64 is undefined.
    const u64 limit = bits >= 64 ? ~u64{0} : (u64{1} << bits) - 1;
    u64 v = 0;
    const int n = read_digits(text, 16, limit, &v);
    if (n <= 0 || static_cast<size_t>(n) != text.size()) return std::nullopt;
    return v;
}
