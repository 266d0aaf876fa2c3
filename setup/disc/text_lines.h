#pragma once
// The line rules of the install's small TOML files.
#include <string>

namespace qor_setup {

// The line without its leading and trailing blanks, tabs and carriage return.
inline std::string trim_blanks(const std::string& line) {
    const char* blanks = " \t\r";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

} // namespace qor_setup
