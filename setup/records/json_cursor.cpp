#include "setup/records/json_cursor.h"

#include <cstring>

namespace qor_setup {
namespace {

constexpr int kMaxLevel = 16;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void JsonCursor::skip_space() {
    while (pos < text.size() && is_c_space(text[pos]))
        ++pos;
}

bool JsonCursor::parse_string(std::string& out) {
    out.clear();
    if (at_end() || text[pos] != '"') return false;
    ++pos;
    while (pos < text.size()) {
        const char b = text[pos++];
        if (b == '"') return true;
        if (static_cast<unsigned char>(b) < 0x20) return false;
        if (b != '\\') {
            out += b;
            continue;
        }
        if (at_end()) return false;
        const char e = text[pos++];
        switch (e) {
        case '"':
        case '/':
        case '\\': out += e; break;
        case 'b': out += '\x08'; break;
        case 'f': out += '\x0C'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
            if (text.size() - pos < 4) return false;
            for (int i = 0; i < 4; ++i)
                if (!is_hex(text[pos + i])) return false;
            pos += 4;
            out += '?';
            break;
        default: return false;
        }
    }
    return false;
}

bool JsonCursor::match_literal(const char* lit) {
    const size_t n = std::strlen(lit);
    if (text.size() - pos < n || text.compare(pos, n, lit) != 0) return false;
    pos += n;
    return true;
}

bool JsonCursor::skip_value(int level) {
    if (level > kMaxLevel) return false;
    skip_space();
    if (at_end()) return false;
    const char c = text[pos];
    if (c == '"') {
        std::string scratch;
        return parse_string(scratch);
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++pos;
        skip_space();
        if (!at_end() && text[pos] == close) {
            ++pos;
            return true;
        }
        for (;;) {
            skip_space();
            if (c == '{') {
                std::string key;
                if (!parse_string(key)) return false;
                skip_space();
                if (at_end() || text[pos] != ':') return false;
                ++pos;
            }
            if (!skip_value(level + 1)) return false;
            skip_space();
            if (at_end()) return false;
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text[pos] == close) {
                ++pos;
                return true;
            }
            return false;
        }
    }
    if (match_literal("true") || match_literal("false") || match_literal("null")) return true;
    const uint64_t start = pos;
    while (pos < text.size() && is_number_byte(text[pos]))
        ++pos;
    return pos > start;
}

} // namespace qor_setup
