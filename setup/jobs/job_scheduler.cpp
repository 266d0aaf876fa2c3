/*
 * Works through a job list in order, with one blocking job per step() or several polled jobs at a
 * time, as the runner allows. The constructor loads the journal; is_done compares a marker file's
 * digest with it and record_done updates it after a success. Both ways of stepping share next_,
 * the index of the next job to look at, and report a weighted fraction. The first failure stops
 * further starts.
 */
#include "setup/jobs/job_scheduler.h"

#include "setup/records/sha256.h"
#include "common/Sha256Digest.h"

#include <algorithm>

namespace qor_setup {

JobScheduler::JobScheduler(std::filesystem::path folder, std::vector<Job> jobs, JobRunner* runner)
    : folder_(std::move(folder)), jobs_(std::move(jobs)), runner_(runner) {
    if (read_setup_record(folder_, record_)) speed_ = record_.speed;
}

bool JobScheduler::is_done(const Job& job) const {
    for (const DoneEntry& e : record_.done) {
        if (e.id != job.id) continue;
        // The digest is taken again from the file, so a changed marker makes the job run again; an
        // entry with an empty digest never counts.
        return !e.sha256.empty() && Sha256Digest::FileHex(job.done_marker) == e.sha256;
    }
    return false;
}

void JobScheduler::record_done(const Job& job) {
    // The marker must be written by now: its present digest is what a later run is compared with.
    const std::string digest = Sha256Digest::FileHex(job.done_marker);
    bool found = false;
    for (DoneEntry& e : record_.done) {
        if (e.id != job.id) continue;
        e.sha256 = digest;
        found = true;
    }
    if (!found) record_.done.push_back({job.id, digest});
    // A journal that cannot be written only costs a rerun of the job.
    write_setup_record(folder_, record_);
}

double JobScheduler::fraction() const {
    double all = 0, done = 0;
    for (size_t i = 0; i < jobs_.size(); ++i) {
        all += jobs_[i].weight;
        // Parallel jobs can finish out of order, so they are counted by flag; in sequence
        // everything before next_ is done. With weights 1 and 3 and only the first done, the
        // fraction is 0.25.
        const bool counted = async_seen_ ? (i < done_flags_.size() && done_flags_[i]) : i < next_;
        if (counted) done += jobs_[i].weight;
    }
    return all > 0 ? done / all : 1.0;
}

void JobScheduler::finish_report(Progress& report, uint64_t failed_at) const {
    if (!failed_) return;
    report.step = kStepFailed;
    report.text = "job failed: " + jobs_[failed_at].id;
}

Progress JobScheduler::step_sequential() {
    Progress report;
    while (next_ < jobs_.size() && is_done(jobs_[next_]))
        ++next_;
    if (next_ < jobs_.size() && !failed_) {
        const Job& job = jobs_[next_];
        report.step = job.step;
        report.text = job.id;
        if (runner_->run(job, speed_)) {
            record_done(job);
            ++next_;
        } else {
            failed_ = true;
            failed_index_ = next_;
        }
    }
    report.fraction = fraction();
    report.done_count = uint32_t(next_);
    report.total_count = uint32_t(jobs_.size());
    if (!failed_ && next_ >= jobs_.size()) report.step = kStepDone;
    finish_report(report, next_);
    return report;
}

Progress JobScheduler::step_parallel() {
    async_seen_ = true;
    done_flags_.resize(jobs_.size(), 0);
    Progress report;
    // Finished jobs are collected first, so their slots can be filled again in this same step.
    for (auto it = running_.begin(); it != running_.end();) {
        const Job& job = jobs_[*it];
        const int state = runner_->poll(job);
        if (state == 0) {
            ++it;
            continue;
        }
        if (state == 1) {
            record_done(job);
            done_flags_[*it] = 1;
            ++completed_;
            progressed_ = true;
        } else if (!failed_) {
            // Only the first failure is kept for the report; the other running jobs are still
            // polled.
            failed_ = true;
            failed_index_ = *it;
        }
        it = running_.erase(it);
    }
    const auto any_exclusive_running = [&] {
        return std::any_of(running_.begin(), running_.end(), [&](uint64_t i) { return jobs_[i].exclusive; });
    };
    while (!failed_ && !cancelled_ && running_.size() < max_parallel) {
        // An exclusive job is skipped only while no other job has finished or is running in this
        // run; after that it runs again even if its marker matches.
        while (next_ < jobs_.size() && (!jobs_[next_].exclusive || (!progressed_ && running_.empty())) &&
               is_done(jobs_[next_])) {
            done_flags_[next_] = 1;
            ++skipped_;
            ++next_;
        }
        if (next_ >= jobs_.size()) break;
        // Jobs start in list order: with A, exclusive B and C, B waits for A to end and C waits
        // for B.
        if (!running_.empty() && (any_exclusive_running() || jobs_[next_].exclusive)) break;
        const Job& job = jobs_[next_];
        report.step = job.step;
        report.text = job.id;
        if (!runner_->start(job, speed_)) {
            failed_ = true;
            failed_index_ = next_;
            break;
        }
        running_.push_back(next_);
        ++next_;
    }
    report.fraction = fraction();
    report.done_count = uint32_t(std::count(done_flags_.begin(), done_flags_.end(), 1));
    report.total_count = uint32_t(jobs_.size());
    if (!failed_ && next_ >= jobs_.size() && running_.empty()) report.step = kStepDone;
    finish_report(report, failed_index_);
    return report;
}

Progress JobScheduler::step() {
    return runner_->can_run_async() ? step_parallel() : step_sequential();
}

void JobScheduler::cancel() {
    cancelled_ = true;
    // finish() is called for each running job, and none of them is recorded as done.
    for (const uint64_t i : running_)
        runner_->finish(jobs_[i]);
    running_.clear();
}

} // namespace qor_setup
