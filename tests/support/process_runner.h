// Runs a program with its own environment (no shell) and collects what it writes.
#pragma once

#include "tests/support/poll_ceiling.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct Ended {
    int code = -1;   // exit status, or -1 when ended by a signal
    int signal = 0;  // the signal that ended it
    std::string out; // stdout and stderr together
};

class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "QOR_", 4) == 0 || std::strncmp(*e, "SDL_", 4) == 0) continue;
            // A variable the caller gives replaces this process's own (the first of two would win).
            const char* equals = std::strchr(*e, '=');
            const size_t name = equals ? size_t(equals - *e) + 1 : std::strlen(*e);
            bool given = false;
            for (const std::string& g : env) given = given || g.compare(0, name, *e, name) == 0;
            if (!given) envs.push_back(*e);
        }
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args;
        for (auto& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : envs)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        read_fd_ = fds[0];
    }
    ~Process() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait(5);
        }
        if (read_fd_ >= 0) ::close(read_fd_);
    }
    pid_t pid() const { return pid_; }

    // Reads until the given text appears in the output or the time passes.
    bool wait_for_text(const std::string& text, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (out_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until || !pump(20))
                return out_.find(text) != std::string::npos;
        }
        return true;
    }

    // What it wrote so far.
    const std::string& output() const { return out_; }

    // Reads the output until `state` holds, the output ends or the time passes; whether it holds.
    bool wait_until(const std::function<bool()>& state, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!state())
            if (std::chrono::steady_clock::now() > until || !pump(20)) return state();
        return true;
    }

    // Sends the signal (unless it has ended already) and waits for the end.
    Ended stop(int sig, double seconds = 60) {
        if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
        return wait(seconds);
    }

    Ended wait(double seconds = 20) {
        Ended e;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pump(20) || std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                while (pump(20)) {
                }
                if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
                if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > until) break;
        }
        e.out = out_;
        return e;
    }

private:
    // False once the output has ended.
    bool pump(int ms) {
        if (read_fd_ < 0) return false;
        pollfd p{read_fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = ::read(read_fd_, buf, sizeof buf);
        if (n <= 0) {
            ::close(read_fd_);
            read_fd_ = -1;
            return false;
        }
        out_.append(buf, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int read_fd_ = -1;
    bool reaped_ = false;
    std::string out_;
};

namespace qor_test {

// Runs a program until `state` holds of what it wrote or made, then stops it with SIGTERM as a user does. Only
// a lost event reaches the ceiling: the run is stopped all the same, and its output says so.
inline Ended run_until(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::function<bool(const std::string& out)>& state) {
    Process p(args, env);
    const bool reached =
        p.wait_until([&] { return state(p.output()); }, double(kLostEventCeiling.count()));
    Ended e = p.stop(SIGTERM);
    if (!reached) e.out += "\n[test] the awaited state never came: the run ended or met the ceiling first\n";
    return e;
}

} // namespace qor_test

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
