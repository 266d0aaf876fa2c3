#pragma once
// The job runner of the module build: each job's registered command as a child process, its standard
// error kept in a log beside the job's output.
#include "setup/jobs/job_scheduler.h"
#include "setup/process/child_process.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qor_setup {

inline constexpr uint64_t kToolStderrLimit = 1048576;

std::filesystem::path job_error_log_path(const Job& job);
void write_job_error_log(const Job& job, const std::string& text);

class ProcessRunner : public JobRunner {
public:
    explicit ProcessRunner(std::filesystem::path temp_dir) : temp_dir_(std::move(temp_dir)) {}

    std::vector<std::string>& job_argv(const std::string& id) { return commands_[id]; }

    bool run(const Job& job, int32_t speed) override;
    bool can_run_async() override { return true; }
    bool start(const Job& job, int32_t speed) override;
    int poll(const Job& job) override;
    void finish(const Job& job) override;
    // What a failed job's tool wrote, kept here too: on a full disk its log may not have been written.
    std::string failure_output(const std::string& id) const;

private:
    std::map<std::string, std::vector<std::string>> commands_;
    std::filesystem::path temp_dir_;
    std::map<std::string, ChildProcess> running_;
    std::map<std::string, std::string> failures_;
};

} // namespace qor_setup
