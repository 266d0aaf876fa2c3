#pragma once

#include <string>

// Converts a NUL-terminated Shift-JIS string, as the emulated processors print it, into UTF-8.
std::string ShiftJisToUtf8(const char* text);
