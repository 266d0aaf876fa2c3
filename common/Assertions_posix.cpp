#include "common/AssertionsPlatform.h"

#include <csignal>
#include <unistd.h>

namespace AssertionsPlatform {

// Threads of a POSIX process cannot be suspended from outside without their cooperation; nobody is asked
// here, so the report takes only the moment of writing its line and the other threads go on meanwhile.
void SuspendOtherThreads() {}
void ResumeOtherThreads() {}

void WriteToConsoleAndDebugger(std::string_view line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

// No message box exists here: the program goes on, as every caller allows when the user chooses Ignore.
Answer AskUser(std::string_view) {
    return Answer::Ignore;
}

void BreakIntoDebugger() {
    std::raise(SIGTRAP);
}

void TerminateProcess(unsigned exit_code) {
    ::_exit(static_cast<int>(exit_code));
}

} // namespace AssertionsPlatform
