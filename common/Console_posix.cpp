#include "common/ConsolePlatform.h"

#include <unistd.h>

namespace ConsolePlatform {

// A POSIX process always has its standard streams; there is nothing to attach.
bool Attach() {
    return false;
}

void Release() {}

void Write(bool error_stream, std::string_view text) {
    const int fd = error_stream ? STDERR_FILENO : STDOUT_FILENO;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// No debugger output channel exists here.
void WriteDebugger(std::string_view line) {}

} // namespace ConsolePlatform
