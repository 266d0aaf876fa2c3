// printf-style formatting into a string, and the line and name helpers, for the generated C++ text. The compiler checks every format against
// its arguments as it checks printf's, and the build makes a mismatch an error.
#pragma once

#include <string>
#include <vector>

namespace kiro {

std::string textf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each line of a text (every one ending in a newline) four more spaces in.
std::string indented(const std::string& text);
// Whether c may stand in a C++ name.
bool name_char(char c);
// Whether the word stands at `at` in text alone (no name character either side).
bool word_at(const std::string& text, size_t at, const std::string& word);
// Past the name that starts at `at`.
size_t name_end(const std::string& text, size_t at);
// The ')' that closes the '(' at `open`, or npos.
size_t closing_paren(const std::string& text, size_t open);
// The register that the name at `at` stands for as "<letter>N" (N below 32), or -1.
int register_named(const std::string& text, size_t at, char letter);
// The labels a text places (each a line of its own, "name:;" past any spaces), in their order.
std::vector<std::string> placed_labels(const std::string& text);

} // namespace kiro
