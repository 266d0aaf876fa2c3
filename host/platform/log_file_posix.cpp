/*
 * Keeps a copy in qor.log of what the program prints, while still showing it on the terminal.
 * open_log_file opens the file, writes a start banner and replaces stdout and stderr with pipes;
 * one thread per pipe copies it to the log and to the saved terminal descriptor. stop_log_tee
 * undoes the swap, which lets the threads end. The next start reads the end of the old log: a
 * banner with no exit line after it means that the run was cut short. The pieces share one
 * LogState, whose descriptors are set before the threads begin to read them.
 */
#include "host/diag/log_file.h"

#include "build_revision.h"

#include "host/app/user_folder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qor_host {
namespace fs = std::filesystem;

namespace {

// A banner further than 256 KiB from the end of the log is not found, so that run is not reported
// as cut short.
constexpr std::size_t kTailBytes = 262'144;
constexpr int kPipeBytes = 65'536;
constexpr std::size_t kTeeChunk = 8192;

// A descriptor of -1 means not open. Once the tee is active, stop_log_tee has to run before a
// normal exit: destroying a std::thread that is still joinable ends the program.
struct LogState {
    fs::path path;
    int log_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    int saved_stdout = -1;
    int saved_stderr = -1;
    std::thread tee_out;
    std::thread tee_err;
    bool tee_active = false;
    // Raised once by each tee thread as its last step, so 2 means that both read loops are over.
    std::atomic<unsigned> finished{0};
    std::atomic<bool> exit_line{false};
};

LogState& state() {
    static LogState s;
    return s;
}

// Takes over read_fd and closes it, but leaves saved_fd open. The loop ends when read gives 0,
// which happens once every write end of the pipe is closed, or on an error other than EINTR.
void log_tee_thread(int read_fd, int saved_fd) {
    char buf[kTeeChunk];
    for (;;) {
        const ssize_t n = ::read(read_fd, buf, sizeof buf);
        // A signal that lands on this thread is not the end of the pipe.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const int log_fd = state().log_fd;
        if (log_fd >= 0) [[maybe_unused]]
            ssize_t w = ::write(log_fd, buf, static_cast<size_t>(n));
        if (saved_fd >= 0) [[maybe_unused]]
            ssize_t w = ::write(saved_fd, buf, static_cast<size_t>(n));
    }
    ::close(read_fd);
    state().finished.fetch_add(1);
}

std::string read_tail(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so this covers both an empty file and one whose size cannot be
    // found.
    if (size <= 0) return {};
    const std::streamoff take = std::min<std::streamoff>(size, kTailBytes);
    in.seekg(size - take);
    std::string tail(static_cast<std::size_t>(take), '\0');
    in.read(tail.data(), take);
    tail.resize(static_cast<std::size_t>(in.gcount()));
    return tail;
}

bool has_descriptor(int fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// Gives the stream a working descriptor when the program was started with that one closed. The new
// stream is unbuffered, as otherwise text would wait in it until the buffer filled.
void ensure_stream(std::FILE* stream, int fd) {
    if (has_descriptor(fd)) return;
    if (std::freopen("/dev/null", "w", stream)) std::setvbuf(stream, nullptr, _IONBF, 0);
}

// Putting another descriptor over fd drops the pipe's write end that sits there, without which the
// tee thread would not see the end of its pipe. With no saved copy, /dev/null takes the place.
void restore_stream(int fd, int saved) {
    int source = saved;
    if (source < 0) source = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (source >= 0) ::dup2(source, fd);
}

} // namespace

// Returns the start time from the last banner, or empty when there is no banner, an exit line
// follows it, or no time can be read. The search runs backwards because the log holds several
// runs.
std::string unfinished_previous_start(const std::string& tail) {
    const std::string prefix(kBannerPrefix);
    if (tail.size() < prefix.size()) return {};
    const std::size_t banner = tail.rfind(prefix);
    if (banner == std::string::npos) return {};
    if (tail.find("[qor] exit:", banner) != std::string::npos) return {};
    std::string time;
    // The time that open_log_file writes has the form YYYY-MM-DD HH:MM:SS, which is 19 characters;
    // the bracket before the pid ends a shorter one.
    for (std::size_t i = banner + prefix.size(); i < tail.size() && time.size() < 19; ++i) {
        const char c = tail[i];
        if (c == '\n' || c == '\r' || c == '(' || c == '=') break;
        if ((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == ':') time.push_back(c);
    }
    while (!time.empty() && time.back() == ' ')
        time.pop_back();
    return time;
}

void open_log_file() {
    LogState& s = state();
    if (s.log_fd >= 0) return;
    std::error_code ec;
    const fs::path user = user_data_dir();
    fs::create_directories(user, ec);
    s.path = user / "qor.log";
    // Anything but a regular file there (a pipe would hold the first read until a writer came) is left alone:
    // the run goes on with its lines on the terminal only.
    const fs::file_status st = fs::status(s.path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        std::fprintf(stderr, "[qor] %s is not a regular file: no log is written; remove it to have one\n",
                     s.path.string().c_str());
        s.path.clear();
        return;
    }

    // Read before the rotation below can move the file away, and before this run's own banner is
    // added, which would then be the last one found.
    const std::string previous = unfinished_previous_start(read_tail(s.path));

    const auto size = fs::file_size(s.path, ec);
    // A missing file sets ec and skips the rotation. One older log is kept, so the one before it
    // is removed.
    if (!ec && size > kLogRotateBytes) {
        const fs::path old = s.path.parent_path() / "qor.old.log";
        fs::remove(old, ec);
        fs::rename(s.path, old, ec);
    }

    // Without waiting, and only kept as a regular file: what is there may have changed since the look above.
    s.log_fd = ::open(s.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (s.log_fd < 0) return;
    struct stat opened {};
    if (::fstat(s.log_fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(s.log_fd);
        s.log_fd = -1;
        s.path.clear();
        return;
    }
    ::fcntl(s.log_fd, F_SETFL, O_APPEND);

    char when[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(local.tm_year + 1900),
                  unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour),
                  unsigned(local.tm_min), unsigned(local.tm_sec));
    char line[512];
    int n = std::snprintf(line, sizeof line, "\n===== Ombrelune started %s (pid %d, build %s) =====\n", when,
                          int(::getpid()), build_id());
    // snprintf returns the length it wanted, for example 600 for a line cut to 511, so the minimum
    // keeps the write inside the buffer.
    if (n > 0) [[maybe_unused]]
        ssize_t w = ::write(s.log_fd, line, std::min<size_t>(size_t(n), sizeof line - 1));
    if (!previous.empty()) {
        char prev[64];
        std::snprintf(prev, sizeof prev, "%s", previous.c_str());
        n = std::snprintf(
            line, sizeof line,
            "[qor] the previous start (%s) did not end normally: a crash, a forced close or the PC "
            "stopped\n",
            prev);
        if (n > 0) [[maybe_unused]]
            ssize_t w = ::write(s.log_fd, line, std::min<size_t>(size_t(n), sizeof line - 1));
    }

    s.stdout_fd = ::fileno(stdout);
    s.stderr_fd = ::fileno(stderr);
    ensure_stream(stdout, s.stdout_fd);
    ensure_stream(stderr, s.stderr_fd);
    // Asked again, since a reopened stream may have another descriptor.
    s.stdout_fd = ::fileno(stdout);
    s.stderr_fd = ::fileno(stderr);
    if (!has_descriptor(s.stdout_fd) || !has_descriptor(s.stderr_fd)) return;

    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return;
    }
    ::fcntl(out_pipe[1], F_SETPIPE_SZ, kPipeBytes);
    ::fcntl(err_pipe[1], F_SETPIPE_SZ, kPipeBytes);
    // Text still buffered would otherwise go into the pipe after the swap, and not where it was
    // headed.
    std::fflush(stdout);
    std::fflush(stderr);
    // A lowest number of 3 keeps the copies off 0, 1 and 2, where they would pass for a standard
    // stream.
    s.saved_stdout = ::fcntl(s.stdout_fd, F_DUPFD_CLOEXEC, 3);
    s.saved_stderr = ::fcntl(s.stderr_fd, F_DUPFD_CLOEXEC, 3);
    ::dup2(out_pipe[1], s.stdout_fd);
    ::dup2(err_pipe[1], s.stderr_fd);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    s.tee_out = std::thread(log_tee_thread, out_pipe[0], s.saved_stdout);
    s.tee_err = std::thread(log_tee_thread, err_pipe[0], s.saved_stderr);
    s.tee_active = true;
}

fs::path log_file_path() {
    return state().path;
}
int log_file_descriptor() {
    return state().log_fd;
}
int saved_stderr_descriptor() {
    return state().saved_stderr;
}
// Returns the value from before the call, so the first caller gets false and later ones true, even
// when several threads call at once.
bool mark_exit_line() {
    return state().exit_line.exchange(true);
}
bool exit_line_marked() {
    return state().exit_line.load();
}

void stop_log_tee() {
    LogState& s = state();
    if (!s.tee_active) return;
    s.tee_active = false;
    std::fflush(stdout);
    std::fflush(stderr);
    restore_stream(s.stdout_fd, s.saved_stdout);
    restore_stream(s.stderr_fd, s.saved_stderr);
    // A child process that inherited stdout or stderr can hold a pipe open after the streams are
    // restored, so the wait is limited to one second. If either thread is still running then, both
    // are detached and the exit is not held up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (s.finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool done = s.finished.load() >= 2;
    for (std::thread* t : {&s.tee_out, &s.tee_err}) {
        if (!t->joinable()) continue;
        if (done) {
            t->join();
        } else {
            t->detach();
        }
    }
}

const char* build_id() {
    return QOR_BUILD_REVISION "-ffmpeg";
}

} // namespace qor_host
