#pragma once
// Resumable job lists: each finished job's done marker digest is journalled in setup.json, and a later run
// skips a job whose marker still has that digest.
#include "setup/records/progress.h"
#include "setup/records/setup_record.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

struct Job {
    std::string id;
    double weight = 0;
    std::filesystem::path done_marker;
    int32_t step = 0;
    bool exclusive = false; // runs alone, and runs again once another job ran in this run
};

class JobRunner {
public:
    virtual ~JobRunner() = default;
    virtual bool run(const Job& job, int32_t speed) = 0;
    virtual bool can_run_async() = 0;
    virtual bool start(const Job& job, int32_t speed) = 0;
    // 0 still running, 1 finished well, anything else failed.
    virtual int poll(const Job& job) = 0;
    virtual void finish(const Job& job) = 0;
};

class JobScheduler {
public:
    JobScheduler(std::filesystem::path folder, std::vector<Job> jobs, JobRunner* runner);

    Progress step();
    void cancel();
    bool is_done(const Job& job) const;

    const std::vector<Job>& jobs() const { return jobs_; }
    uint64_t next() const { return next_; }
    const std::vector<uint64_t>& running() const { return running_; }
    bool failed() const { return failed_; }
    // The job that failed first; null while none has.
    const Job* failed_job() const { return failed_ ? &jobs_[failed_index_] : nullptr; }
    uint64_t skipped() const { return skipped_; }
    uint64_t completed() const { return completed_; }
    uint64_t max_parallel = 1;

private:
    void record_done(const Job& job);
    double fraction() const;
    Progress step_sequential();
    Progress step_parallel();
    void finish_report(Progress& report, uint64_t failed_at) const;

    std::filesystem::path folder_;
    std::vector<Job> jobs_;
    JobRunner* runner_;
    int32_t speed_ = 0;
    SetupRecord record_;
    uint64_t next_ = 0;
    uint64_t failed_index_ = 0;
    bool progressed_ = false;
    std::vector<uint64_t> running_;
    std::vector<uint8_t> done_flags_;
    bool cancelled_ = false;
    uint64_t skipped_ = 0;
    uint64_t completed_ = 0;
    bool failed_ = false;
    bool async_seen_ = false;
};

} // namespace qor_setup
