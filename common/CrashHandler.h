#pragma once

#include <string_view>

namespace CrashHandler {

// What a fatal signal reports: its number and the faulting address.
struct ExceptionInfo {
    unsigned code;
    const void* address;
};

// Sets the folder that reports are written to; the working directory while none is set.
void SetWriteDirectory(std::string_view directory);

// A text file with the exception (when given) and the calling thread's stack trace, and a dump beside it.
void WriteCrashReport(const ExceptionInfo* exception);
void WriteCrashReportForCaller();

} // namespace CrashHandler
