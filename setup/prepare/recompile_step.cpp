/*
 * Runs the recompiler as a child process and turns its end into a step result. While the child
 * lives, a polling loop looks at the cancel flag and reads progress from the collected output.
 * After that the exit is judged in a fixed order: cancelled, out of time, disk full, other exit
 * codes, success, signal. The config and the generated code folder must already be set in the work
 * record.
 */
#include "setup/prepare/recompile_step.h"

#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/process/child_process.h"
#include "setup/process/disk_full.h"

#include <chrono>
#include <thread>

namespace qor_setup {
namespace {

constexpr uint64_t kOutputLimit = 65536;
constexpr size_t kStderrTail = 400;
constexpr int kPollMs = 100;
constexpr const char* kProgressText = "translating the game's code";
constexpr const char* kPrefix = "[progress] ";
// The length counts the blank after the bracket and must follow any change of the prefix.
constexpr size_t kPrefixLength = 11;

// Sums in 64 bits, so a number too large is seen before it could wrap: 4294967295 is taken,
// 4294967296 is refused. The position moves past the digits; no digit at all is a failure.
bool read_digits(const std::string& line, size_t& at, uint32_t& value) {
    const size_t start = at;
    uint64_t v = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        v = v * 10 + uint64_t(line[at] - '0');
        if (v > UINT32_MAX) return false;
        ++at;
    }
    value = uint32_t(v);
    return at > start;
}

} // namespace

// "[progress] 12/340" gives 12 and 340. A carriage return may follow the total. done can be
// written even when the line is refused, so callers should use the values only on true.
bool parse_progress_line(const std::string& line, uint32_t& done, uint32_t& total) {
    if (line.size() < kPrefixLength || line.compare(0, kPrefixLength, kPrefix) != 0) return false;
    size_t at = kPrefixLength;
    if (!read_digits(line, at, done) || at >= line.size() || line[at] != '/') return false;
    ++at;
    if (!read_digits(line, at, total)) return false;
    return at == line.size() || line[at] == '\r';
}

StepResult run_recompiler(const PreparePaths& paths, uint32_t time_limit_ms,
                          const std::function<void(double, const std::string&)>& progress, PrepareWork& work,
                          const std::atomic<bool>* cancel) {
    SpawnRequest request;
    request.argv = {string_from_path(paths.recompiler), string_from_path(work.recomp_config)};
    request.env = {"LC_ALL=C"};
    request.cwd = string_from_path(work.gen_folder.parent_path());
    // Capped before the cast, so a large limit cannot turn negative; 0 stays 0.
    request.timeout_ms = int32_t(std::min<uint32_t>(time_limit_ms, INT32_MAX));
    request.stderr_limit = kOutputLimit;
    request.stdout_limit = kOutputLimit;
    ChildProcess child;
    std::string error;
    if (!spawn(request, child, error)) return step_failure(kErrorToolsMissing, "cannot start the recompiler: " + error);
    uint32_t last_done = 0;
    bool cancelled = false;
    ChildExit exit;
    while (!child.poll(exit)) {
        // The child is told to end only once, and the loop goes on until poll reports that it has
        // ended.
        if (cancel && cancel->load() && !cancelled) {
            cancelled = true;
            child.terminate();
        }
        // The whole output is read again on each pass and the last progress line wins.
        uint32_t done = 0, total = 0;
        size_t start = 0;
        const std::string& out = child.stdout_text;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            uint32_t d = 0, t = 0;
            if (parse_progress_line(out.substr(start, end - start), d, t)) {
                done = d;
                total = t;
            }
            start = end + 1;
        }
        // A total of 0 means no usable line yet and would also divide by zero. An unchanged count
        // is not reported again.
        if (total != 0 && done != last_done) {
            if (progress) progress(double(done) / double(total), kProgressText);
            last_done = done;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    work.recompiler_exit = exit.exited ? exit.exit_code : -1;
    const std::string& err = child.stderr_text;
    const std::string tail = err.size() > kStderrTail ? err.substr(err.size() - kStderrTail) : err;
    // Tested first, since a child that was told to end would otherwise look like one that failed
    // by itself.
    if (cancelled) {
        StepResult r = step_failure(kErrorTranslateFailed, "the recompiler was stopped");
        r.cancelled = true;
        return r;
    }
    if (exit.timed_out) return step_failure(kErrorTranslateFailed, "the recompiler ran out of time");
    // Disk-full text counts only with a failing exit code, and is tested before the general
    // failure so that the user is told to make room.
    if (const std::string full = disk_full_line(err); exit.exited && exit.exit_code != 0 && !full.empty())
        return step_failure(kErrorPreparingPaused, disk_full_detail(work.gen_folder.parent_path(), full));
    if (exit.exited && exit.exit_code != 0)
        return step_failure(kErrorTranslateFailed,
                            "the recompiler exited with " + std::to_string(exit.exit_code) + ": " + tail);
    if (exit.exited) {
        // The loop ends without reading the last output, so the full fraction is reported here.
        if (progress) progress(1.0, kProgressText);
        return {};
    }
    return step_failure(kErrorTranslateFailed, "the recompiler stopped with signal " + std::to_string(exit.signal));
}

} // namespace qor_setup
