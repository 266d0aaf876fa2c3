/*
 * Writes a crash report as a text file and a dump file, named after the local time. The text gets
 * the exception, a note if the dump failed and then the stack trace; the platform functions supply
 * the time, dump and trace.
 */
#include "common/CrashHandler.h"

#include "common/CrashHandlerPlatform.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace CrashHandler {

static std::string s_write_directory;

void SetWriteDirectory(std::string_view directory) {
    s_write_directory.assign(directory);
}

// Numbers are zero-padded, so names sort by time: 7 milliseconds become "007". Without a directory
// the name is relative.
static std::string ReportFileName(const char* extension) {
    const CrashHandlerPlatform::LocalTime t = CrashHandlerPlatform::GetLocalTime();
    char name[1024];
    std::snprintf(name, sizeof(name), "%s%scrash-%04u-%02u-%02u-%02u-%02u-%02u-%03u.%s",
                  s_write_directory.c_str(), s_write_directory.empty() ? "" : "/", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.milliseconds, extension);
    return name;
}

void WriteCrashReport(const ExceptionInfo* exception) {
    std::FILE* text = std::fopen(ReportFileName("txt").c_str(), "wb");
    if (exception && text)
        std::fprintf(text, "Exception 0x%08X at 0x%p\n", exception->code, exception->address);

    std::FILE* dump = std::fopen(ReportFileName("dmp").c_str(), "wb");
    // Either file may fail to open without stopping the other.
    const bool dumped = dump && CrashHandlerPlatform::WriteMinidump(dump, exception);
    if (dump) std::fclose(dump);
    if (!dumped && text) std::fwrite("Failed to write minidump file.\n", 1, 31, text);

    // A null file is accepted here and gives no trace.
    CrashHandlerPlatform::WriteStackTrace(text);
    if (text) std::fclose(text);
}

void WriteCrashReportForCaller() {
    WriteCrashReport(nullptr);
}

} // namespace CrashHandler
