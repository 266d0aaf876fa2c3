/*
 * Starts a program through fork and exec and follows it over non-blocking pipes until it is
 * reaped. spawn() prepares arguments and descriptors before the fork, and a close-on-exec report
 * pipe tells it whether the exec worked. The owner then calls poll() repeatedly; it drains output,
 * applies the deadline and, once the child has ended, kills the rest of the group, reaps the child
 * and stores the result. terminate() just sends the signal, so a poll() must still follow it.
 */
#include "setup/process/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qor_setup {
namespace {

constexpr size_t kReadPiece = 4096;
constexpr int kBelowNormal = 10;

std::string error_text(const char* operation, int err) {
    return std::string(operation) + ": error " + std::to_string(err);
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// What the child does between fork and exec: only async-signal-safe calls. A failure sends its step and
// errno through the report pipe, which closes on a successful exec.
[[noreturn]] void become_child(char* const* argv, char* const* envp, const char* cwd, int nice, int in_fd,
                               int out_fd, int err_fd, int report_fd, pid_t parent) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call can no longer trigger the death signal; a changed
    // parent id reveals that case.
    if (::getppid() != parent) ::_exit(kKilledExitCode);
    int failure[2] = {0, 0};
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) {
        failure[0] = 1;
    } else if (cwd && ::chdir(cwd) != 0) {
        failure[0] = 2;
    } else {
        // The value is a switch, not a level: nice 1 and nice 10 both give kBelowNormal.
        if (nice > 0) ::setpriority(PRIO_PROCESS, 0, kBelowNormal);
        ::execve(argv[0], argv, envp);
        failure[0] = 3;
    }
    // errno still belongs to the failed step, since no other call has run since.
    failure[1] = errno;
    [[maybe_unused]] const ssize_t w = ::write(report_fd, failure, sizeof failure);
    ::_exit(127);
}

const char* failed_step(int step) {
    switch (step) {
    case 1: return "dup2";
    case 2: return "chdir";
    default: return "execve";
    }
}

} // namespace

// With a limit of 10, a text of 8 bytes and 5 new ones, the first 3 are erased. A limit of 0 keeps
// nothing but still empties the pipe, so the writer does not block.
void drain_pipe(int& pipe_fd, std::string& text, uint64_t limit) {
    char buffer[kReadPiece];
    while (pipe_fd >= 0) {
        const ssize_t got = ::read(pipe_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Nothing to read at the moment, but a writer is still there: the pipe stays open for the
        // next call.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            close_fd(pipe_fd);
            return;
        }
        text.append(buffer, size_t(got));
        if (text.size() > limit) text.erase(0, text.size() - limit);
    }
}

bool spawn(const SpawnRequest& request, ChildProcess& child, std::string& error) {
    if (request.argv.empty()) {
        error = "spawn: empty argv";
        return false;
    }
    std::vector<std::string> env = request.env;
    if (!request.temp_dir.empty())
        for (const char* name : {"TMPDIR", "TMP", "TEMP"})
            env.push_back(std::string(name) + "=" + request.temp_dir);
    std::vector<char*> argv, envp;
    // The pointer arrays refer to these local copies, which must outlive the fork. They are built
    // before it because allocating memory is not async-signal-safe in the child.
    std::vector<std::string> args = request.argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int err_pipe[2], out_pipe[2] = {-1, -1}, report[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        error = error_text("pipe", errno);
        return false;
    }
    if (request.stdout_limit != 0 && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        error = error_text("pipe", errno);
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        return false;
    }
    // If an open fails, its -1 makes dup2 fail in the child, and that error returns through the
    // report pipe.
    int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int null_out = request.stdout_limit == 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    const int child_out = request.stdout_limit != 0 ? out_pipe[1] : null_out;
    const auto close_all = [&] {
        for (int* fd : {&err_pipe[0], &err_pipe[1], &out_pipe[0], &out_pipe[1], &null_in, &null_out})
            close_fd(*fd);
    };
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = error_text("pipe", errno);
        close_all();
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = error_text("fork", errno);
        close_all();
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0)
        become_child(argv.data(), envp.data(), request.cwd.empty() ? nullptr : request.cwd.c_str(),
                     request.nice, null_in, child_out, err_pipe[1], report[1], parent);
    // Both sides set the group, so a kill right after the fork already reaches it.
    ::setpgid(pid, pid);
    ::close(report[1]);
    // The parent has to drop its write ends, or reading the pipes would not reach their end after
    // the child is gone.
    close_fd(err_pipe[1]);
    close_fd(out_pipe[1]);
    close_fd(null_in);
    close_fd(null_out);
    int failure[2];
    ssize_t got;
    // Blocks until the exec closes the pipe, which reads as 0 bytes, or until a failed child has
    // sent its two integers.
    do {
        got = ::read(report[0], failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof failure)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The ends closed above are already -1, so this closes just the remaining read ends.
        close_all();
        error = error_text(failed_step(failure[0]), failure[1]);
        return false;
    }
    ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    if (out_pipe[0] >= 0) ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    // Assigning an empty handle kills and reaps a child it still held. The failure returns above
    // leave the handle untouched.
    child = ChildProcess();
    child.pid = pid;
    child.stderr_pipe = err_pipe[0];
    child.stdout_pipe = out_pipe[0];
    child.stderr_limit = request.stderr_limit;
    child.stdout_limit = request.stdout_limit;
    // 0 stands for no deadline; a timeout of 5000 set at 100000 ms gives 105000.
    child.deadline_ms = request.timeout_ms > 0 ? steady_now_ms() + request.timeout_ms : 0;
    return true;
}

void ChildProcess::terminate() {
    // After reaping, the id may belong to another process, and a pid of 0 would aim the kill at
    // the caller's own group.
    if (done || pid <= 0) return;
    killed = true;
    ::kill(-pid, SIGKILL);
}

bool ChildProcess::poll(ChildExit& out) {
    if (done) {
        out = exit_status;
        return true;
    }
    drain_pipe(stderr_pipe, stderr_text, stderr_limit);
    drain_pipe(stdout_pipe, stdout_text, stdout_limit);
    if (deadline_ms != 0 && !deadline_passed && steady_now_ms() >= deadline_ms) {
        deadline_passed = true;
        terminate();
    }
    // Seen without reaping first, so the group is killed while its id cannot have been reused.
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    // si_pid stays 0 while the child runs. A waitid error goes on to the end instead, so wait()
    // does not loop on it.
    if (r == 0 && info.si_pid == 0) return false;
    // What the child left running in its group goes with it.
    ::kill(-pid, SIGKILL);
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    done = true;
    if (ended == pid) {
        const bool by_kill = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        const bool code_137 = WIFEXITED(status) && WEXITSTATUS(status) == kKilledExitCode;
        // Our kill is reported as signal 9 whether it shows as a signal or as code 137. A child
        // that exited with 0 just before the kill arrived keeps its real code.
        if (killed && (by_kill || code_137)) {
            exit_status.signal = SIGKILL;
        } else if (WIFEXITED(status)) {
            exit_status.exited = true;
            exit_status.exit_code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            exit_status.signal = WTERMSIG(status);
        }
    }
    // Set whenever the deadline was noticed, even if the child managed to exit by itself.
    exit_status.timed_out = deadline_passed;
    // Picks up what was written after the first drain. The closes then cover a process that left
    // the group and still holds a write end.
    drain_pipe(stderr_pipe, stderr_text, stderr_limit);
    drain_pipe(stdout_pipe, stdout_text, stdout_limit);
    close_fd(stderr_pipe);
    close_fd(stdout_pipe);
    out = exit_status;
    return true;
}

} // namespace qor_setup
