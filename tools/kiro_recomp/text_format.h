// printf-style formatting into a string, for the generated C++ text. The compiler checks every format against
// its arguments as it checks printf's, and the build makes a mismatch an error.
#pragma once

#include <string>

namespace kiro {

std::string textf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kiro
