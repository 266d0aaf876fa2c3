#pragma once

#include <string_view>

namespace AssertionsPlatform {

enum class Answer {
    Abort,
    Retry,
    Ignore,
};

// Stops every other thread of the process while the report is shown; resumed by ResumeOtherThreads.
void SuspendOtherThreads();
void ResumeOtherThreads();
void WriteToConsoleAndDebugger(std::string_view line);
Answer AskUser(std::string_view text);
void BreakIntoDebugger();
[[noreturn]] void TerminateProcess(unsigned exit_code);

} // namespace AssertionsPlatform
