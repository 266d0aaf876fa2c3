/*
 * Declares the log's levels, colours, sink settings and writing functions. The setters choose
 * which sinks take which levels; the writing functions, printf-style or fmt-style, drop a message
 * above the highest of these before formatting it.
 */
#pragma once

#include "common/Types.h"

#include <fmt/format.h>

#include <cstdarg>
#include <string>
#include <string_view>

// A sink set to one level takes that level and the lower numbers: at Info (3) it takes Error and
// Warning but not Dev. None switches a sink off.
enum class LogLevel : s32 {
    None = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Dev = 4,
    Debug = 5,
    Trace = 6,
};

// The values index the table of escape sequences in Console.cpp, so a new colour needs an entry
// there at the same position, before Count.
enum class LogColour : s32 {
    Default = 0,
    Gray = 1,
    Green = 2,
    Red = 3,
    Blue = 4,
    Magenta = 5,
    Orange = 6,
    Gold = 7,
    Cyan = 8,
    Yellow = 9,
    White = 10,
    StrongBlack = 11,
    StrongRed = 12,
    StrongGreen = 13,
    StrongBlue = 14,
    StrongMagenta = 15,
    StrongOrange = 16,
    StrongGold = 17,
    StrongCyan = 18,
    StrongYellow = 19,
    StrongWhite = 20,
    Count = 21,
};

inline constexpr LogColour kLogErrorColour = LogColour::StrongRed;
inline constexpr LogColour kLogWarningColour = LogColour::StrongOrange;

using HostLogCallback = void (*)(LogLevel level, LogColour colour, std::string_view message);

void SetConsoleLogLevel(LogLevel level);
void SetDebugOutputLogLevel(LogLevel level);
// False when the file could not be opened, and also when logging to it is switched off by level
// None or an empty path.
bool SetFileLogLevel(LogLevel level, std::string path);
// The callback gets one line at a time, without its line break, on whichever thread logs.
void SetHostLogCallback(LogLevel level, HostLogCallback callback);
void SetLogTimestamps(bool enabled);
bool IsConsoleLoggingEnabled();
bool IsFileLoggingEnabled();
LogLevel GetMaxLogLevel();
float GetLogElapsedSeconds();

void LogWrite(LogLevel level, LogColour colour, std::string_view message);
void LogWriteFormatV(LogLevel level, LogColour colour, const char* format, va_list ap);
void LogWriteFmt(LogLevel level, LogColour colour, fmt::string_view format, fmt::format_args args);
void LogWriteToSinks(LogLevel level, LogColour colour, std::string_view message);

// fmt-style logging that formats nothing when no sink takes the level.
template <typename... Args>
void LogFmt(LogLevel level, LogColour colour, fmt::format_string<Args...> format, Args&&... args) {
    if (level <= GetMaxLogLevel()) LogWriteFmt(level, colour, format, fmt::make_format_args(args...));
}

void LogInfo(const char* format, ...);
void LogWarning(const char* format, ...);
void LogError(const char* format, ...);
void LogInfoColor(LogColour colour, const char* format, ...);
void LogDev(const char* format, ...);
void LogDevWarning(const char* format, ...);
void log_dev_error(const char* format, ...);
void LogDevColour(LogColour colour, const char* format, ...);
