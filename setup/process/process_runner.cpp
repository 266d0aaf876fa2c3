/*
 * Runs jobs as child processes kept by job id. start() spawns the command registered through
 * job_argv(), and poll() returns 0 while it runs, 1 on success and 2 on failure, dropping the
 * child once it has ended; run() repeats poll() until then. Success takes both exit code 0 and an
 * existing done marker. Failure text goes to a log beside the marker and into failures_.
 */
#include "setup/process/process_runner.h"

#include "setup/disc/path_text.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr int kPollMs = 20;
constexpr int32_t kGentle = 1;
constexpr int32_t kGentleNice = 10;

} // namespace

// Appends to the file name: a marker "a.done" gets the log "a.done.err".
fs::path job_error_log_path(const Job& job) {
    fs::path log = job.done_marker;
    log += ".err";
    return log;
}

void write_job_error_log(const Job& job, const std::string& text) {
    std::ofstream out(job_error_log_path(job), std::ios::binary | std::ios::trunc);
    out << text;
}

bool ProcessRunner::start(const Job& job, int32_t speed) {
    SpawnRequest request;
    // at() throws when no command was registered for the id.
    request.argv = commands_.at(job.id);
    // The host's environment is not passed on; besides this the tool sees just the temp folder
    // variables.
    request.env = {"LC_ALL=C"};
    request.temp_dir = string_from_path(temp_dir_);
    request.nice = speed == kGentle ? kGentleNice : 0;
    request.stderr_limit = kToolStderrLimit;
    request.stdout_limit = 0;
    ChildProcess child;
    std::string error;
    if (!spawn(request, child, error)) {
        write_job_error_log(job, error);
        failures_[job.id] = error;
        return false;
    }
    running_[job.id] = std::move(child);
    return true;
}

int ProcessRunner::poll(const Job& job) {
    const auto it = running_.find(job.id);
    // Also the answer to a second poll after the result, because the entry is erased with the
    // first.
    if (it == running_.end()) return 2;
    ChildExit exit;
    if (!it->second.poll(exit)) return 0;
    std::error_code ec;
    const bool present = fs::exists(job.done_marker, ec);
    // A missing marker is an ordinary failure; other file system errors throw, with the entry
    // still in running_.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw fs::filesystem_error("exists", job.done_marker, ec);
    const bool ok = exit.exited && exit.exit_code == 0 && present;
    const std::string stderr_text = std::move(it->second.stderr_text);
    running_.erase(it);
    // A tool that succeeded but wrote warnings keeps its log and still counts as done.
    if (ok && stderr_text.empty()) {
        fs::remove(job_error_log_path(job), ec);
        return 1;
    }
    const std::string log = !stderr_text.empty() ? stderr_text
                                                 : "exit code " + std::to_string(exit.exit_code) + ", signal " +
                                                       std::to_string(exit.signal);
    write_job_error_log(job, log);
    if (!ok) failures_[job.id] = log;
    return ok ? 1 : 2;
}

std::string ProcessRunner::failure_output(const std::string& id) const {
    const auto it = failures_.find(id);
    return it == failures_.end() ? std::string() : it->second;
}

bool ProcessRunner::run(const Job& job, int32_t speed) {
    if (!start(job, speed)) return false;
    int state;
    while ((state = poll(job)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    return state == 1;
}

// Abandons a running job and removes its marker, so interrupted work does not look complete. A job
// whose end poll() has already reported keeps its files.
void ProcessRunner::finish(const Job& job) {
    const auto it = running_.find(job.id);
    if (it == running_.end()) return;
    it->second.terminate();
    it->second.wait();
    running_.erase(it);
    std::error_code ec;
    fs::remove(job.done_marker, ec);
    fs::remove(job_error_log_path(job), ec);
}

} // namespace qor_setup
