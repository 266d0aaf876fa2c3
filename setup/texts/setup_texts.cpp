/*
 * Turns durations, sizes, counts and outside strings into short display texts, keeping no state
 * between calls. The running time is rounded to the nearest minute, while the estimates share one
 * helper that rounds up. Sizes are counted in tenths of a gigabyte with integers only. File names
 * are cleaned by the same UTF-8 check as other outside text.
 */
#include "setup/texts/setup_texts.h"

#include <cctype>
#include <cmath>

namespace qor_setup {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";
constexpr double kRoundingSlack = 1e-9;

// The slack keeps a floating-point result a hair above a whole minute from gaining another one:
// 120 s gives 2, 121 s gives 3.
long long minutes_up(double seconds) {
    return (long long)std::ceil(seconds / 60 - kRoundingSlack);
}

// Length of the valid UTF-8 sequence at i (no overlong forms, surrogates or values past U+10FFFF), or 0.
size_t utf8_length(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return (unsigned char)s[k]; };
    const unsigned char b = byte(i);
    size_t n = 0;
    // These bounds apply to the second byte only: the narrower ones reject overlong forms (E0,
    // F0), surrogates (ED) and values past the last code point (F4).
    unsigned lo = 0x80, hi = 0xBF;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else
        return 0;
    // Must precede the reads below, which would run past a sequence cut off at the end.
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

} // namespace

std::string time_left_text(double seconds, bool lower_first) {
    std::string text;
    if (seconds < 0) text = "Estimating time left\xE2\x80\xA6";
    else if (seconds < 60) text = "Less than a minute left";
    else {
        // Halves round up, so 90 s gives 2 min; 5400 s still reads 90 min, and 5460 s becomes 1 h
        // 31 min.
        const long long m = std::llround(seconds / 60);
        if (m <= 90) text = "About " + std::to_string(m) + " min left";
        else {
            const long long h = m / 60, r = m - 60 * h;
            text = "About " + std::to_string(h) + " h";
            if (r != 0) text += " " + std::to_string(r) + " min";
            text += " left";
        }
    }
    if (lower_first) text[0] = char(std::tolower((unsigned char)text[0]));
    return text;
}

std::string estimate_text(double seconds) {
    if (seconds <= 60) return "less than a minute";
    return "about " + std::to_string(minutes_up(seconds)) + " min";
}

// 600 s with a spread of 0.25 gives 7.5 and 12.5 minutes, shown as 8-13; at 90 s both ends round
// up to 2, so one number is shown.
std::string estimate_range_text(double seconds, double spread) {
    if (seconds <= 60 || spread < 0.25) return estimate_text(seconds);
    long long lo = minutes_up((1 - spread) * seconds);
    if (lo < 1) lo = 1;
    const long long hi = minutes_up((1 + spread) * seconds);
    if (lo < hi) return "about " + std::to_string(lo) + "-" + std::to_string(hi) + " min";
    return "about " + std::to_string(lo) + " min";
}

std::string tenths_text(uint64_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string gb_up(uint64_t bytes) {
    // A remainder adds one tenth after the division, so nothing can overflow: 1500000001 bytes
    // give 1.6 here and 1.5 in gb_down.
    return tenths_text(bytes / 100000000 + (bytes % 100000000 != 0));
}

std::string gb_down(uint64_t bytes) {
    return tenths_text(bytes / 100000000);
}

std::string group_thousands(long long n) {
    // Negating as unsigned also works for the smallest long long, which has no positive
    // counterpart.
    const unsigned long long magnitude = n < 0 ? 0ULL - (unsigned long long)n : (unsigned long long)n;
    const std::string digits = std::to_string(magnitude);
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string sanitize_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8_length(text, i);
        const unsigned char b = (unsigned char)text[i];
        if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F))) {
            out += kReplacement;
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // kept.
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string file_name_of(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return sanitize_text(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// find must not be empty: it would match at each position and the loop would not end.
void replace_all(std::string& text, const std::string& find, const std::string& put) {
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + put.size()))
        text.replace(at, find.size(), put);
}

} // namespace qor_setup
