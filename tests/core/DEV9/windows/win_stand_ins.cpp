// What the DEV9 units under test report through, printed, and the wide-string conversions they use.
#include "common/Console.h"
#include "common/StringUtil.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

std::vector<std::string> g_logged;

namespace {
// A message longer than 1023 characters is cut to fit the buffer with its terminator, so a search
// in g_logged can't find text beyond that point.
void record(const char* format, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    g_logged.emplace_back(line);
    std::printf("log: %s\n", line);
}
} // namespace

// Each logger opens and closes its own va_list around record, which reads it once. All of them
// share g_logged, with no mark of the level.
#define QOR_STAND_IN_LOGGER(name)                                                                              \
    void name(const char* format, ...) {                                                                       \
        va_list args;                                                                                          \
        va_start(args, format);                                                                                \
        record(format, args);                                                                                  \
        va_end(args);                                                                                          \
    }
QOR_STAND_IN_LOGGER(LogInfo)
QOR_STAND_IN_LOGGER(LogError)
QOR_STAND_IN_LOGGER(LogDev)

namespace StringUtil {
// The first call only measures, the second fills. The length is passed explicitly, so no
// terminator is counted: the two bytes of "é" give n = 1. Empty text gives n = 0 and an empty
// string.
std::wstring Utf8ToWideString(std::string_view text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}
std::string WideStringToUtf8(std::wstring_view text) {
    // The last two arguments must stay null, because the conversion fails for CP_UTF8 otherwise.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace StringUtil
