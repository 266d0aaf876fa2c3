#pragma once

#include "common/CrashHandler.h"

#include <cstdio>

namespace CrashHandlerPlatform {

struct LocalTime {
    unsigned year, month, day, hour, minute, second, milliseconds;
};

LocalTime GetLocalTime();
// False when the system offers no process dump.
bool WriteMinidump(std::FILE* file, const CrashHandler::ExceptionInfo* exception);
// The calling thread's stack, one frame a line, into the file (which may be null).
void WriteStackTrace(std::FILE* file);

} // namespace CrashHandlerPlatform
