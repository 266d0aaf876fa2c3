/*
 * Formats pieces of generated text and finds names, brackets and labels in it by plain character
 * scans. The scans know nothing of C++ strings or comments, so a bracket inside a literal counts
 * like any other. name_char decides what belongs to a name, and the other name helpers rest on it.
 */
#include "tools/kiro_recomp/text_format.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace kiro {

std::string textf(const char* format, ...) {
    char buf[256];
    va_list ap, again;
    va_start(ap, format);
    // The first vsnprintf uses up ap, so the second needs its own copy.
    va_copy(again, ap);
    const int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::string s;
    // n leaves out the terminator: 255 characters still fit the buffer, 256 take the second way.
    // An empty result or a formatting error gives an empty string.
    if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
        s.assign(buf, static_cast<size_t>(n));
    } else if (n > 0) { // longer than the buffer: format again at full size
        s.resize(static_cast<size_t>(n));
        vsnprintf(s.data(), s.size() + 1, format, again);
    }
    va_end(again);
    return s;
}

std::string indented(const std::string& text) {
    std::string r;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        // The text must end in a newline: without one nl is npos, and nl + 1 wraps to 0, back to
        // the first line.
        r += "    " + text.substr(at, nl - at + 1);
        at = nl + 1;
    }
    return r;
}

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool word_at(const std::string& text, size_t at, const std::string& word) {
    // Needs at <= text.size(), as compare throws past that.
    return text.compare(at, word.size(), word) == 0 && (at == 0 || !name_char(text[at - 1])) &&
           (at + word.size() >= text.size() || !name_char(text[at + word.size()]));
}

size_t name_end(const std::string& text, size_t at) {
    while (at < text.size() && name_char(text[at]))
        ++at;
    return at;
}

size_t closing_paren(const std::string& text, size_t open) {
    int depth = 0;
    for (size_t at = open; at < text.size(); ++at) {
        // For "f(a(b))" with open at 1, the depth runs 1, 2, 1, 0 and the result is 6.
        if (text[at] == '(') ++depth;
        if (text[at] == ')' && --depth == 0) return at;
    }
    return std::string::npos;
}

int register_named(const std::string& text, size_t at, char letter) {
    if (text[at] != letter || (at && name_char(text[at - 1]))) return -1;
    const size_t to = name_end(text, at);
    // At most two digits pass, which also keeps stoi in range: "r31" gives 31, while "r", "r32"
    // and "r100" give -1.
    if (to == at + 1 || to - at > 3) return -1;
    const std::string digits = text.substr(at + 1, to - at - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int r = std::stoi(digits);
    return r < 32 ? r : -1;
}

std::vector<std::string> placed_labels(const std::string& text) {
    std::vector<std::string> labels;
    for (size_t at = 0; at < text.size();) {
        size_t from = text.find_first_not_of(' ', at), to = from;
        while (to < text.size() && name_char(text[to]))
            ++to;
        // The newline is part of the match, so a label on an unfinished last line is not listed.
        if (to > from && text.compare(to, 3, ":;\n") == 0) labels.push_back(text.substr(from, to - from));
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return labels;
}

} // namespace kiro
