// The job scheduler over a runner whose jobs write their markers: skips by journal, failures, the
// parallel limit with an exclusive last job, and cancel.
#include "setup/jobs/job_scheduler.h"
#include "setup/records/sha256.h"
#include "tests/support/test_folder.h"
#include "common/Sha256Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;
using namespace qor_setup;

namespace {

// Each job writes its marker; "fail" jobs do not. Started jobs end at the next poll.
class MarkerRunner : public JobRunner {
public:
    explicit MarkerRunner(bool async) : async_(async) {}
    bool run(const Job& job, int32_t) override {
        ran.push_back(job.id);
        return write(job);
    }
    bool can_run_async() override { return async_; }
    bool start(const Job& job, int32_t) override {
        ran.push_back(job.id);
        running.insert(job.id);
        // Keeps the peak, not the current count, since the set is empty again by the time a test
        // looks.
        most_at_once = std::max(most_at_once, running.size());
        // The job is already in the set here, so a size of 1 means it runs alone. One violation
        // leaves the flag false for good.
        if (job.exclusive) exclusive_alone = exclusive_alone && running.size() == 1;
        return true;
    }
    // Returns 0 while the job runs, 1 when it succeeded and 2 when it failed. With hold set,
    // started jobs stay in flight for as long as they are polled.
    int poll(const Job& job) override {
        if (hold) return 0;
        running.erase(job.id);
        return write(job) ? 1 : 2;
    }
    void finish(const Job& job) override {
        finished.push_back(job.id);
        running.erase(job.id);
    }
    bool write(const Job& job) {
        // A failing job leaves no marker behind, so there is nothing for the journal to match.
        if (job.id.find("fail") != std::string::npos) return false;
        // The text depends on the id alone, so a rebuilt marker has the same digest as before. The
        // exclusive job's second run below relies on that.
        write_file(job.done_marker, "done " + job.id);
        return true;
    }

    bool async_;
    bool hold = false;
    bool exclusive_alone = true;
    size_t most_at_once = 0;
    std::set<std::string> running;
    std::vector<std::string> ran, finished;
};

// Gives every job weight 1 and a marker named after its id. With exclusive_last the ids must not
// be empty, since back() needs an element.
std::vector<Job> jobs_in(const fs::path& dir, const std::vector<std::string>& ids, bool exclusive_last = false) {
    std::vector<Job> jobs;
    for (const std::string& id : ids)
        jobs.push_back({id, 1, dir / (id + ".done"), kStepBuild, false});
    if (exclusive_last) jobs.back().exclusive = true;
    return jobs;
}

// Loops until the scheduler reports done or failed, with no other way out. Don't use it with a
// runner on hold, whose jobs don't end.
Progress run_to_end(JobScheduler& s) {
    for (;;) {
        const Progress p = s.step();
        if (p.step == kStepDone || p.step == kStepFailed) return p;
    }
}

TEST(JobScheduler, ASecondRunSkipsWhatTheJournalStillMatches) {
    const fs::path dir = fresh_test_dir("jobs-resume");
    MarkerRunner first(false);
    JobScheduler a(dir, jobs_in(dir, {"disc", "recompile"}), &first);
    EXPECT_EQ(run_to_end(a).step, kStepDone);
    EXPECT_EQ(first.ran.size(), 2u);

    MarkerRunner second(false);
    JobScheduler b(dir, jobs_in(dir, {"disc", "recompile"}), &second);
    // One step is enough when every marker still matches: the skipped jobs don't take a step each.
    const Progress p = b.step();
    EXPECT_EQ(p.step, kStepDone);
    EXPECT_EQ(p.fraction, 1.0);
    EXPECT_TRUE(second.ran.empty());

    // The marker still exists but its digest differs from the journal's, so this job alone runs
    // again.
    write_file(dir / "recompile.done", "changed");
    MarkerRunner third(false);
    JobScheduler c(dir, jobs_in(dir, {"disc", "recompile"}), &third);
    EXPECT_EQ(run_to_end(c).step, kStepDone);
    EXPECT_EQ(third.ran, std::vector<std::string>{"recompile"});
}

TEST(JobScheduler, ASequentialFailureStopsOnItsJob) {
    const fs::path dir = fresh_test_dir("jobs-fail");
    MarkerRunner runner(false);
    JobScheduler s(dir, jobs_in(dir, {"disc", "fail-recompile"}), &runner);
    const Progress p = run_to_end(s);
    EXPECT_EQ(p.step, kStepFailed);
    EXPECT_EQ(p.text, "job failed: fail-recompile");
    // The scheduler stays on index 1, the failed job, instead of moving past it.
    EXPECT_EQ(s.next(), 1u);
    SetupRecord journal;
    ASSERT_TRUE(read_setup_record(dir, journal));
    // Only the job that succeeded is journalled, with the digest of its marker.
    ASSERT_EQ(journal.done.size(), 1u);
    EXPECT_EQ(journal.done[0].sha256, Sha256Digest::FileHex(dir / "disc.done"));
}

TEST(JobScheduler, ParallelLimitAndTheExclusiveLastJob) {
    const fs::path dir = fresh_test_dir("jobs-parallel");
    const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "f", "link"};
    MarkerRunner runner(true);
    JobScheduler s(dir, jobs_in(dir, ids, true), &runner);
    s.max_parallel = 4;
    EXPECT_EQ(run_to_end(s).step, kStepDone);
    // Six ordinary jobs are enough to fill the limit of 4. Exactly 4 shows that the limit is both
    // reached and kept.
    EXPECT_EQ(runner.most_at_once, 4u);
    EXPECT_TRUE(runner.exclusive_alone);
    EXPECT_EQ(runner.ran.back(), "link");

    // One ordinary job rebuilt: the exclusive job runs again although its digest matches.
    fs::remove(dir / "c.done");
    MarkerRunner again(true);
    JobScheduler t(dir, jobs_in(dir, ids, true), &again);
    t.max_parallel = 4;
    EXPECT_EQ(run_to_end(t).step, kStepDone);
    EXPECT_EQ(again.ran, (std::vector<std::string>{"c", "link"}));

    // Everything journalled: the exclusive job is skipped too.
    MarkerRunner none(true);
    JobScheduler u(dir, jobs_in(dir, ids, true), &none);
    u.max_parallel = 4;
    EXPECT_EQ(run_to_end(u).step, kStepDone);
    EXPECT_TRUE(none.ran.empty());
    // Skipped jobs are counted one by one, the exclusive job included, so all seven appear here.
    EXPECT_EQ(u.skipped(), ids.size());
}

TEST(JobScheduler, CancelFinishesEveryJobInFlight) {
    const fs::path dir = fresh_test_dir("jobs-cancel");
    MarkerRunner runner(true);
    // No job can end, so one step fills the limit: three jobs start and "d" waits.
    runner.hold = true;
    JobScheduler s(dir, jobs_in(dir, {"a", "b", "c", "d"}), &runner);
    s.max_parallel = 3;
    s.step();
    s.cancel();
    EXPECT_EQ(runner.finished, (std::vector<std::string>{"a", "b", "c"}));
    // A step after cancel must not start "d", so the runner has still seen three jobs.
    s.step();
    EXPECT_EQ(runner.ran.size(), 3u);
}

TEST(JobScheduler, WeightlessJobsReportAllDone) {
    const fs::path dir = fresh_test_dir("jobs-weightless");
    MarkerRunner runner(false);
    std::vector<Job> jobs = jobs_in(dir, {"x"});
    // The total weight is then 0, and a plain share of done weight would be 0 divided by 0. The
    // fraction has to be 1.0 instead.
    jobs[0].weight = 0;
    JobScheduler s(dir, jobs, &runner);
    EXPECT_EQ(s.step().fraction, 1.0);
}

} // namespace
