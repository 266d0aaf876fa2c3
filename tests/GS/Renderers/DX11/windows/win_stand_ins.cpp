// Stand-ins for the parts of the library the Windows test program does not build: the log writes each
// line to stderr (and keeps it for the checks), files go through the C library, the timer is the
// performance counter.
#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/Timer.h"
#include "tests/GS/Renderers/DX11/windows/win_test.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex s_log_lock;
std::vector<std::string> s_log;
} // namespace

std::vector<std::string> win_test::log_lines() {
    std::lock_guard lock(s_log_lock);
    return s_log;
}
bool win_test::logged(const std::string& text) {
    for (const std::string& l : log_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

LogLevel GetMaxLogLevel() { return LogLevel::Dev; }
void LogWrite(LogLevel level, LogColour, std::string_view message) {
    if (level > LogLevel::Dev) return;
    std::lock_guard lock(s_log_lock);
    s_log.emplace_back(message);
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}
void LogWriteFormatV(LogLevel level, LogColour colour, const char* format, va_list ap) {
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, ap);
    LogWrite(level, colour, text);
}
void LogWriteFmt(LogLevel level, LogColour colour, fmt::string_view format, fmt::format_args args) {
    LogWrite(level, colour, fmt::vformat(format, args));
}
#define QOR_STAND_IN_LOG(name, level, colour)                                                                   \
    void name(const char* format, ...) {                                                                       \
        va_list ap;                                                                                            \
        va_start(ap, format);                                                                                  \
        LogWriteFormatV(level, colour, format, ap);                                                            \
        va_end(ap);                                                                                            \
    }
QOR_STAND_IN_LOG(LogInfo, LogLevel::Info, LogColour::Default)
QOR_STAND_IN_LOG(LogWarning, LogLevel::Info, kLogWarningColour)
QOR_STAND_IN_LOG(LogError, LogLevel::Info, kLogErrorColour)
QOR_STAND_IN_LOG(LogDev, LogLevel::Dev, LogColour::Default)

namespace EmuFolders {
std::string Logs, Cache, Resources;
}

std::string Path::CombinePath(std::string_view a, std::string_view b) {
    std::string out(a);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    out += b;
    return out;
}

std::FILE* FileSystem::OpenCFile(const char* path, const char* mode, Error*) { return std::fopen(path, mode); }
s64 FileSystem::FTell64(std::FILE* fp) { return _ftelli64(fp); }
bool FileSystem::FileExists(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool FileSystem::DeleteFilePath(const char* path, Error*) { return DeleteFileA(path) != 0; }

Timer::Timer() { Reset(); }
void Timer::Reset() { m_start = GetCurrentValue(); }
Timer::Value Timer::GetCurrentValue() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return Value(v.QuadPart);
}
double Timer::TicksToSeconds(Value ticks) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(ticks) / double(f.QuadPart);
}
double Timer::GetTimeSeconds() const { return TicksToSeconds(GetCurrentValue() - m_start); }
double Timer::GetTimeMilliseconds() const { return GetTimeSeconds() * 1000.0; }

void AccumulateShaderCompileTime(const Timer&) {}
