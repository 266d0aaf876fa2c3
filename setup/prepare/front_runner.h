#pragma once
// The runner of the prepare's two front jobs, "disc" and "recompile": each runs its steps in order and,
// when they pass, writes its done marker.
#include "setup/jobs/job_scheduler.h"
#include "setup/prepare/prepare_work.h"

#include <atomic>
#include <functional>
#include <string>

namespace qor_setup {

using PrepareProgress = std::function<void(const Progress&, bool report_now)>;

class FrontRunner : public JobRunner {
public:
    FrontRunner(PreparePaths paths, std::filesystem::path image, const PrepareProgress& progress,
                std::string shared_module, const std::atomic<bool>* cancel);

    bool run(const Job& job, int32_t speed) override;
    bool can_run_async() override { return false; }
    bool start(const Job&, int32_t) override { return false; }
    int poll(const Job&) override { return 2; }
    void finish(const Job&) override {}

    const StepResult& last_result() const { return last_result_; }

private:
    StepResult run_disc(const Job& job);
    StepResult run_recompile(const Job& job);
    StepResult mark_job_done(const Job& job, const std::string& text);
    void report(int32_t step, double fraction, const std::string& text, bool now);

    StepResult last_result_;
    PrepareWork work_;
    std::string shared_module_;
    std::filesystem::path image_;
    PreparePaths paths_;
    const PrepareProgress& progress_;
    const std::atomic<bool>* cancel_;
};

} // namespace qor_setup
