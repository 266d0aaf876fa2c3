// Stand-ins for the parts of the library the Windows test program does not build: the log writes each
// line to stderr (and keeps it for the checks), files go through the C library, the timer is the
// performance counter.
#include "GS/GSUtil/GSPng.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"
#include "common/Assertions.h"
#include "common/Config.h"
#include "common/Host.h"
#include "common/HostSettings.h"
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
// Guards s_log and keeps lines from different threads whole on stderr. It is not recursive, so
// nothing may log while holding it.
std::mutex s_log_lock;
// Grows for the whole run and is not cleared here, so a search also finds lines logged by earlier
// checks.
std::vector<std::string> s_log;
} // namespace

// Hands out a copy made under the lock, so callers can walk it while other threads go on logging.
std::vector<std::string> win_test::log_lines() {
    std::lock_guard lock(s_log_lock);
    return s_log;
}
// Looks for a case-sensitive substring in a snapshot of the log. Lines added during the search are
// not seen.
bool win_test::logged(const std::string& text) {
    for (const std::string& l : log_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The same ceiling as the test in LogWrite. The two must change together, or callers would prepare
// messages that are then dropped.
LogLevel GetMaxLogLevel() { return LogLevel::Dev; }
// Storing and printing happen under one lock, so the kept order is also the order on stderr.
// Messages above Dev go to neither place, and logged() cannot find them.
void LogWrite(LogLevel level, LogColour, std::string_view message) {
    if (level > LogLevel::Dev) return;
    std::lock_guard lock(s_log_lock);
    s_log.emplace_back(message);
    // A string_view need not end in a null character, so the length is passed explicitly.
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}
void LogWriteFormatV(LogLevel level, LogColour colour, const char* format, va_list ap) {
    // Longer messages are cut: of 5000 characters the first 4095 are kept, plus the terminator.
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, ap);
    LogWrite(level, colour, text);
}
void LogWriteFmt(LogLevel level, LogColour colour, fmt::string_view format, fmt::format_args args) {
    LogWrite(level, colour, fmt::vformat(format, args));
}
// Defines one printf-style function per use. The argument list has to be opened and closed in the
// same function, so va_start and va_end surround the forwarding call here.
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
    // The emptiness test must come first, as back() on an empty string is undefined. It also keeps
    // the result relative: an empty folder and "x.bin" give "x.bin", not "\x.bin" at the drive's
    // root. Either kind of trailing slash suppresses the extra separator.
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    out += b;
    return out;
}

// The Error argument is not filled in, so a null return is the only sign of failure.
std::FILE* FileSystem::OpenCFile(const char* path, const char* mode, Error*) { return std::fopen(path, mode); }
// long has 32 bits on Windows, so plain ftell could not report positions past 2 GB.
s64 FileSystem::FTell64(std::FILE* fp) { return _ftelli64(fp); }
bool FileSystem::FileExists(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    // A directory counts as no file, and so does a path whose attributes cannot be read for
    // whatever reason.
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
    // At 10,000,000 ticks a second, 25,000 ticks come to 0.0025 s. The division is done in double,
    // as an integer one would drop the fraction.
    return double(ticks) / double(f.QuadPart);
}
double Timer::GetTimeSeconds() const { return TicksToSeconds(GetCurrentValue() - m_start); }
double Timer::GetTimeMilliseconds() const { return GetTimeSeconds() * 1000.0; }

void AccumulateShaderCompileTime(const Timer&) {}

// The settings take their defaults.
ZamrixConfig::GSOptions::GSOptions() {
    // The two words of option bits are cleared by hand, and other members are left to their own
    // initialisers.
    bitset[0] = 0;
    bitset[1] = 0;
}
// The default becomes a std::string, so it must not be null.
std::string Host::GetStringSettingValue(const char*, const char*, const char* default_value) { return default_value; }

// No one to ask: reports are logged and the program goes on.
void ReportAssertionFailure(const char*, int, const char* function, const char* message) {
    // The report goes through the log, so a check can find it with logged().
    LogWrite(LogLevel::Error, kLogErrorColour, std::string("assertion in ") + function + ": " + message);
}
// Despite the name it logs at once, on the calling thread.
void Host::ReportErrorAsync(std::string_view title, std::string_view message) {
    LogWrite(LogLevel::Error, kLogErrorColour, std::string(title) + ": " + std::string(message));
}
// The result views the caller's own text and lasts only as long as that does.
std::string_view Host::TranslateView(std::string_view, std::string_view message) { return message; }
// Binary mode keeps line endings as they are on disk. An empty file gives an empty string, and
// only a failed open gives nullopt.
std::optional<std::string> FileSystem::ReadFileToString(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buffer[4096];
    // Only the n bytes read are appended, so 5000 bytes arrive as 4096 and then 904. A read of
    // zero ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

u64 GetTickFrequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return u64(f.QuadPart);
}
u64 GetCurrentTicks() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return u64(v.QuadPart);
}
// The deadline is an absolute value on the GetCurrentTicks scale, and one already past returns at
// once. Sleep(0) only yields the rest of the time slice, so the loop keeps a core busy but avoids
// the coarse oversleeping of a timed Sleep.
void SleepUntilTicks(u64 deadline) {
    while (GetCurrentTicks() < deadline) Sleep(0);
}

// Without Dear ImGui there is no overlay: no messages are kept and nothing is drawn.
void ImGuiManager::QueueOSDMessage(const std::string& key, const char*, std::string_view message, float) {
    // The key goes into the line, so a check can search for a message by it.
    LogWrite(LogLevel::Info, LogColour::Default, "OSD [" + key + "]: " + std::string(message));
}
ImGuiManager::TextureContext* ImGuiManager::GetTextureContext() { return nullptr; }
void GSDevice11::render_imgui() {}
// Reports failure to the caller, as no image is written.
bool GSPng::Save(int, const std::string&, const u8*, int, int, int, int, bool) { return false; }
