/*
 * Supplies the crash report's local time and stack trace through the C library; no dump is
 * written.
 */
#include "common/CrashHandlerPlatform.h"

#include <ctime>
#include <execinfo.h>
#include <sys/time.h>

namespace CrashHandlerPlatform {

LocalTime GetLocalTime() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    // tm counts years from 1900 and months from 0; 123456 microseconds become 123 milliseconds.
    return {static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
            static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
            static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec),
            static_cast<unsigned>(tv.tv_usec / 1000)};
}

// There is no minidump writer here; a core dump is the system's own business.
bool WriteMinidump(std::FILE* file, const CrashHandler::ExceptionInfo* exception) {
    return false;
}

void WriteStackTrace(std::FILE* file) {
    if (!file) return;
    void* frames[128];
    const int count = backtrace(frames, 128);
    // The trace bypasses the stream and goes to its descriptor, so buffered text must go out first
    // to stay above it.
    std::fflush(file);
    backtrace_symbols_fd(frames, count, fileno(file));
}

} // namespace CrashHandlerPlatform
