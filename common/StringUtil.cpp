/*
 * Formats, matches, trims, splits and converts text, and turns numbers into text and back. The
 * number parsers report failure as an empty optional and stop at the first character that does not
 * belong to the number. Trimming and splitting hand out views into the caller's text, which must
 * outlive them. The UTF-8 and wide string conversions are loops over a decoder and an encoder of
 * single code points, with 0xFFFFFFFF as the decoder's error mark. Case and whitespace tests look
 * at one byte at a time.
 */
#include "common/StringUtil.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace StringUtil {

std::string FormatString(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string result = FormatStringV(format, ap);
    va_end(ap);
    return result;
}

std::string FormatStringV(const char* format, va_list ap) {
    // vsnprintf uses up the va_list it is given, so the measuring pass and the writing pass each
    // get a copy of their own.
    va_list copy;
    va_copy(copy, ap);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length is a formatting error; it gives an empty string, as does a format that
    // produces no text.
    if (length <= 0) return {};
    std::string result(static_cast<size_t>(length), '\0');
    va_copy(copy, ap);
    // The size includes the terminator, which lands on the null the string already keeps after its
    // last character.
    std::vsnprintf(result.data(), result.size() + 1, format, copy);
    va_end(copy);
    return result;
}

static char LowerChar(char c, bool ignore_case) {
    // tolower is defined only for EOF and values of unsigned char, and a plain char from 0x80 up
    // may be negative, hence the cast.
    return ignore_case ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

// On a mismatch the pattern goes back to just after the latest '*', which then swallows one more
// character. One retry point is enough, since an earlier star gains nothing by taking more text.
// Matching "abcbd" against "a*bd" takes the first 'b', fails on 'c', retries from 'c' and then
// from the second 'b', and succeeds.
bool WildcardMatch(const char* text, const char* pattern, bool ignore_case) {
    const char* star = nullptr; // position in the pattern after the last '*'
    const char* retry = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = ++pattern;
            if (*pattern == '\0') return true;
            retry = text;
        } else if (*pattern == '?' ||
                   (*pattern && LowerChar(*pattern, ignore_case) == LowerChar(*text, ignore_case))) {
            pattern++;
            text++;
        } else if (star) {
            pattern = star;
            text = ++retry;
        } else {
            return false;
        }
    }
    // The text is used up, so the rest of the pattern may hold only stars, which match the empty
    // run.
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

// Returns the full source length, so a result of dest_size or more means the copy was cut: "hello"
// with a dest_size of 4 stores "hel" and returns 5. With a dest_size of 0 nothing is written, not
// even a terminator.
size_t CopyStringTruncated(char* dest, const char* src, size_t dest_size) {
    const size_t length = std::strlen(src);
    if (dest_size == 0) return length;
    const size_t copy = std::min(length, dest_size - 1);
    std::memcpy(dest, src, copy);
    dest[copy] = '\0';
    return length;
}

// Works like CopyStringTruncated, but src needs no terminator and a null inside it is copied like
// any other byte.
size_t CopyStringViewTruncated(char* dest, std::string_view src, size_t dest_size) {
    if (dest_size == 0) return src.size();
    const size_t copy = std::min(src.size(), dest_size - 1);
    std::memcpy(dest, src.data(), copy);
    dest[copy] = '\0';
    return src.size();
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<u8>> DecodeHex(std::string_view text) {
    std::vector<u8> data;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        if (hi < 0) return std::nullopt;
        const int lo = HexDigit(text[i + 1]);
        data.push_back(static_cast<u8>(lo < 0 ? hi : (hi << 4) | lo));
    }
    return data;
}

std::string ToLowerString(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view StripWhitespace(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        start++;
    size_t end = text.size();
    // Stopping at start keeps text that is all whitespace from running below it; the result is
    // then an empty view.
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        end--;
    return text.substr(start, end - start);
}

void StripWhitespaceInPlace(std::string& text) {
    const std::string_view stripped = StripWhitespace(text);
    // The view points into text itself, so its characters go to a temporary string before text is
    // replaced.
    text = std::string(stripped);
}

// Pieces are trimmed before the empty test, so " a, ,b" split at commas gives "a" and "b", or "a",
// "" and "b" when skip_empty is false. A delimiter at the very end adds no empty piece, because
// start then equals the size and the loop stops.
std::vector<std::string_view> SplitString(std::string_view text, char delimiter, bool skip_empty) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = StripWhitespace(text.substr(start, end - start));
        if (!skip_empty || !piece.empty()) pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

void ReplaceAll(std::string& subject, std::string_view search, std::string_view replacement) {
    // An empty search text is found at every position, so the loop below would not end.
    if (search.empty()) return;
    size_t pos = 0;
    while ((pos = subject.find(search, pos)) != std::string::npos) {
        subject.replace(pos, search.size(), replacement);
        // The search goes on behind the inserted text, so a replacement that contains the search
        // text is not expanded again: "a" to "aa" turns "aba" into "aabaa".
        pos += replacement.size();
    }
}

bool ParseAssignmentString(std::string_view text, std::string_view* key, std::string_view* value) {
    // The first '=' splits, so a value may contain more of them: "k = a=b" gives "k" and "a=b".
    const size_t pos = text.find('=');
    if (pos == std::string_view::npos) {
        *key = std::string_view();
        *value = std::string_view();
        return false;
    }
    *key = StripWhitespace(text.substr(0, pos));
    *value = StripWhitespace(text.substr(pos + 1));
    return true;
}

// Encodes the unit by itself, without pairing surrogates; three bytes cover the whole u16 range.
void AppendUtf8CodeUnit(std::string& out, u16 code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The range of cp sets the length, and each continuation byte carries six bits. U+20AC falls in
// the three-byte range and becomes E2 82 AC.
void AppendUtf8CodePoint(std::string& out, u32 cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Values above the Unicode range are written as U+FFFD, the replacement character.
        out.append("\xEF\xBF\xBD");
    }
}

// The lead byte picks the sequence length, and each branch also requires that many bytes to be
// left, so a cut-off sequence falls through to the error at the end. Errors return 1, which keeps
// a caller's loop moving; even a length of 0 does, so the caller has to test for the end itself.
size_t DecodeUtf8(const void* bytes, size_t length, u32* code_point) {
    const u8* s = static_cast<const u8*>(bytes);
    if (length == 0) {
        *code_point = 0xFFFFFFFFu;
        return 1;
    }
    const u8 lead = s[0];
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    if (lead >= 0xC0 && lead <= 0xDF && length >= 2) {
        *code_point = (static_cast<u32>(lead & 0x1F) << 6) | (s[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && length >= 3) {
        *code_point =
            (static_cast<u32>(lead & 0x0F) << 12) | (static_cast<u32>(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && length >= 4) {
        *code_point = (static_cast<u32>(lead & 0x07) << 18) | (static_cast<u32>(s[1] & 0x3F) << 12) |
                      (static_cast<u32>(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        return 4;
    }
    *code_point = 0xFFFFFFFFu;
    return 1;
}

size_t DecodeUtf8(std::string_view text, size_t offset, u32* code_point) {
    // The offset must not exceed the text size, or the remaining length wraps around to a huge
    // value.
    return DecodeUtf8(text.data() + offset, text.size() - offset, code_point);
}

// max_length counts bytes and includes the ellipsis: "abcdefgh" with a limit of 6 and "..."
// becomes "abc...".
std::string Ellipsise(std::string_view text, u32 max_length, const char* ellipsis) {
    const size_t ellipsis_length = std::strlen(ellipsis);
    if (text.size() <= max_length || max_length < ellipsis_length) return std::string(text);
    std::string result(text.substr(0, max_length - ellipsis_length));
    result.append(ellipsis);
    return result;
}

// Wide strings hold UTF-32 on this platform; invalid sequences make the conversion fail.
static bool Utf8ToWide(std::wstring& dest, std::string_view text) {
    dest.clear();
    // A code point takes at least one byte, so the byte count is an upper bound for the wide
    // length.
    dest.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        u32 cp;
        i += DecodeUtf8(text, i, &cp);
        if (cp == 0xFFFFFFFFu) {
            // Dropping the part already decoded makes a failed conversion leave an empty string,
            // not half a text.
            dest.clear();
            return false;
        }
        dest.push_back(static_cast<wchar_t>(cp));
    }
    return true;
}

static bool WideToUtf8(std::string& dest, std::wstring_view text) {
    dest.clear();
    dest.reserve(text.size());
    for (wchar_t wc : text) {
        const u32 cp = static_cast<u32>(wc);
        // Tested here because AppendUtf8CodePoint would put a replacement character in its place
        // and not report it. A negative wchar_t becomes a large u32 and is caught too.
        if (cp > 0x10FFFF) {
            dest.clear();
            return false;
        }
        AppendUtf8CodePoint(dest, cp);
    }
    return true;
}

std::wstring Utf8ToWideString(std::string_view text) {
    std::wstring result;
    Utf8ToWide(result, text);
    return result;
}

std::string WideStringToUtf8(std::wstring_view text) {
    std::string result;
    WideToUtf8(result, text);
    return result;
}

bool Utf8ToWideStringInto(std::wstring& dest, std::string_view text) {
    Utf8ToWide(dest, text);
    return true;
}

bool WideStringToUtf8Into(std::string& dest, std::wstring_view text) {
    WideToUtf8(dest, text);
    return true;
}

// The words are printed in array order, each padded to eight digits: {1, 2, 3, 4} gives
// "0x00000001.00000002.00000003.00000004".
std::string U128ToHexString(const u32 words[4]) {
    return fmt::format("0x{:08X}.{:08X}.{:08X}.{:08X}", words[0], words[1], words[2], words[3]);
}

// Takes an optional '-' and the digits after it, and ignores what follows: "12px" gives 12. A
// leading '+' or blank leaves no digits and fails.
std::optional<s32> ParseInt32(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i++;
    s64 value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        value = value * 10 + (text[i] - '0');
        // The magnitude 2147483648 must pass here because it is valid with a minus sign; the test
        // after the negation refuses it for a positive number. Testing at each digit also keeps
        // long input from overflowing the s64.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<s32>(value);
}

std::optional<u32> ParseUInt32(std::string_view text) {
    u64 value = 0;
    size_t digits = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        value = value * 10 + static_cast<u64>(text[i] - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // A minus sign ends the loop at once, so negative input fails here.
    if (digits == 0) return std::nullopt;
    return static_cast<u32>(value);
}

template <typename T>
static std::optional<T> ParseFloating(std::string_view text) {
    T value;
    const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    // Only the error code is looked at, not where parsing stopped, so "1.5x" reads as 1.5.
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(std::string_view text) {
    return ParseFloating<float>(text);
}

std::optional<double> ParseDouble(std::string_view text) {
    return ParseFloating<double>(text);
}

std::optional<bool> ParseBool(std::string_view text) {
    // A value matches a word when it is a leading part of it; the first match decides.
    static constexpr struct {
        const char* word;
        bool value;
    } words[] = {{"true", true},   {"yes", true}, {"on", true},   {"1", true},  {"enabled", true},
                 {"false", false}, {"no", false}, {"off", false}, {"0", false}, {"disabled", false}};
    // The order of the words matters for short input: "o" begins both "on" and "off" and reads as
    // true because "on" comes first, while "of" reads as false.
    for (const auto& w : words) {
        const std::string_view word(w.word);
        if (text.size() <= word.size() && EqualNoCase(text, word.substr(0, text.size()))) return w.value;
    }
    return std::nullopt;
}

template <typename T, typename Bits>
static std::string FloatingToShortest(T value) {
    if (std::isnan(value)) {
        const Bits bits = std::bit_cast<Bits>(value);
        // digits counts the implied leading bit, so a float has 23 stored mantissa bits and its
        // quiet bit is bit 22. The bits below that are the payload.
        constexpr int mantissa_bits = std::numeric_limits<T>::digits - 1;
        constexpr Bits quiet_bit = Bits(1) << (mantissa_bits - 1);
        constexpr Bits payload_mask = quiet_bit - 1;
        const bool negative = std::signbit(value);
        std::string text = negative ? "-nan" : "nan";
        if (!(bits & quiet_bit))
            text += "(snan)";
        else if (negative && !(bits & payload_mask))
            text += "(ind)";
        return text;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminator, so the length comes from result.ptr.
    return std::string(buffer, result.ptr);
}

std::string FloatToShortestString(float value) {
    return FloatingToShortest<float, u32>(value);
}

std::string DoubleToShortestString(double value) {
    return FloatingToShortest<double, u64>(value);
}

} // namespace StringUtil
