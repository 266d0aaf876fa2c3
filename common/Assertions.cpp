/*
 * Handles a failed assertion from start to finish: it holds back the other threads, logs the
 * report, asks the user, then breaks, goes on or ends the process.
 */
#include "common/Assertions.h"

#include "common/AssertionsPlatform.h"
#include "common/CrashHandler.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

// Recursive, so an assertion that fails on the reporting thread during a report does not deadlock.
static std::recursive_mutex s_assertion_lock;
// Reports answered with Ignore: the same one again is not logged again.
static std::set<std::string> s_ignored_reports;

void ReportAssertionFailure(const char* path, int line, const char* function, const char* message) {
    // Taken before the others are suspended; a thread stopped while holding it would block this
    // one for good.
    std::unique_lock lock(s_assertion_lock);
    AssertionsPlatform::SuspendOtherThreads();

    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%s:%d: assertion failed in function %s: %s\n", path, line,
                  function, message);
    // Copied because the buffer is reused for the question. Text past 511 characters is cut, so
    // longer reports that differ only there count as the same.
    const std::string report = buffer;
    const bool seen = s_ignored_reports.count(report) != 0;
    if (!seen) AssertionsPlatform::WriteToConsoleAndDebugger(report);

    std::snprintf(buffer, sizeof(buffer),
                  "Assertion failed in function %s (%s:%d):\n\n%s\n\nPress Abort to exit, Retry to break to "
                  "debugger, or Ignore to attempt to continue.",
                  function, path, line, message);
    switch (AssertionsPlatform::AskUser(buffer)) {
    case AssertionsPlatform::Answer::Retry:
        AssertionsPlatform::BreakIntoDebugger();
        break;
    case AssertionsPlatform::Answer::Ignore:
        if (!seen) s_ignored_reports.insert(report);
        AssertionsPlatform::ResumeOtherThreads();
        return;
    case AssertionsPlatform::Answer::Abort:
    default:
        CrashHandler::WriteCrashReportForCaller();
        AssertionsPlatform::TerminateProcess(kAssertionExitCode);
    }
    // Reached only after Retry, once the debugger lets the program continue.
    AssertionsPlatform::ResumeOtherThreads();
}
