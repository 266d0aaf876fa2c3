// What the host memory layer reports through, printed.
#include "common/Assertions.h"
#include "common/Console.h"

#include <cstdarg>
#include <cstdio>

// Prints and returns: nothing here ends the program, and a reported assertion does not add to the
// test program's own count of failures.
void ReportAssertionFailure(const char* path, int line, const char* function, const char* message) {
    std::printf("assertion: %s:%d %s: %s\n", path, line, function, message);
}

void LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}
