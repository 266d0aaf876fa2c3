#pragma once

// Reports a failed condition of the library. Returns only when the program may go on; where no one can
// be asked (no message box) it goes on, and a report that comes again is logged the first time only.
void ReportAssertionFailure(const char* path, int line, const char* function, const char* message);

// Exit code of a process ended by a failed assertion.
inline constexpr unsigned kAssertionExitCode = 0xBAADC0DEu;
