/*
 * Keeps a child process under one owner. Moving hands over the process id, the pipes and the
 * collected output, and release() kills and reaps a child that is still running before its handle
 * is overwritten or destroyed. The reaping itself happens in poll(), which wait() repeats until it
 * reports the end.
 */
#include "setup/process/child_process.h"

#include <chrono>
#include <thread>

namespace qor_setup {

int64_t steady_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this == &other) return *this;
    release();
    pid = other.pid;
    deadline_ms = other.deadline_ms;
    stderr_limit = other.stderr_limit;
    stdout_limit = other.stdout_limit;
    stdout_text = std::move(other.stdout_text);
    stderr_text = std::move(other.stderr_text);
    done = other.done;
    deadline_passed = other.deadline_passed;
    exit_status = other.exit_status;
    stderr_pipe = other.stderr_pipe;
    stdout_pipe = other.stdout_pipe;
    killed = other.killed;
    // The source must look finished, or its destructor would kill the child that now belongs here.
    other.pid = -1;
    other.stderr_pipe = other.stdout_pipe = -1;
    other.done = true;
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() {
    if (pid > 0 && !done) {
        terminate();
        wait();
    }
}

ChildExit ChildProcess::wait() {
    ChildExit result;
    // poll() also empties the pipes and applies the deadline, so a child blocked on a full pipe
    // can go on.
    while (!poll(result))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return result;
}

} // namespace qor_setup
