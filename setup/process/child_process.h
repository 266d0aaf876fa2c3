#pragma once
// Outside tools of the prepare step as child processes: a private environment, the null device as input,
// the tails of their output, a deadline, and the whole process group killed on request, at the deadline or
// when the host goes away.
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

// The exit code of a child this layer killed, read back as signal 9.
inline constexpr int32_t kKilledExitCode = 137;

struct SpawnRequest {
    std::vector<std::string> argv; // argv[0] is the program's path, used as given
    std::vector<std::string> env;  // the child's whole environment
    std::string cwd;               // empty: the host's working folder
    std::string temp_dir;          // not empty: TMPDIR, TMP and TEMP point there
    int32_t nice = 0;              // above 0: below-normal priority
    int32_t timeout_ms = 0;        // above 0: killed that long after the start
    uint64_t stderr_limit = 0;
    uint64_t stdout_limit = 0; // 0: standard output goes to the null device
};

struct ChildExit {
    bool exited = false;
    int32_t exit_code = 0;
    int32_t signal = 0;
    bool timed_out = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed with its group.
    ~ChildProcess();

    // Never blocks: false while the child runs; true with the same result once it has ended.
    bool poll(ChildExit& out);
    void terminate();
    ChildExit wait();

    int32_t pid = -1;
    int64_t deadline_ms = 0;
    uint64_t stderr_limit = 0;
    uint64_t stdout_limit = 0;
    std::string stdout_text;
    std::string stderr_text;
    bool done = false;
    bool deadline_passed = false;
    ChildExit exit_status;
    int stderr_pipe = -1;
    int stdout_pipe = -1;
    bool killed = false;

private:
    void release();
};

bool spawn(const SpawnRequest& request, ChildProcess& child, std::string& error);
// Moves what the pipe holds now into the text, keeping its last limit bytes; closes the pipe at its end.
void drain_pipe(int& pipe_fd, std::string& text, uint64_t limit);
int64_t steady_now_ms();

} // namespace qor_setup
