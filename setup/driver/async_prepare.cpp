/*
 * Runs either a disc check or a prepare on one worker thread and publishes its state through
 * status_, which lock_ guards. A start method resets the state in begin and launches the worker;
 * the worker's progress callback replaces the progress, and its last step stores the result and
 * marks the end under the same lock. Callers read copies through snapshot. File system exceptions
 * are turned into a result with kErrorUserFolder, as one that left the thread would end the
 * program.
 */
#include "setup/driver/async_prepare.h"

#include "setup/disc/setup_error_codes.h"
#include "setup/power/power_state.h"
#include "setup/prepare/disc_step.h"
#include "setup/prepare/prepare_image.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr double kMinProgress = 0.02;
constexpr int64_t kTraceEveryNs = 1'000'000'000;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double seconds_since(int64_t ns) {
    return double(steady_ns() - ns) / 1e9;
}

// A folder that vanishes or cannot be listed part way is the user folder failing: code 32 with the path.
std::string failing_path(const fs::filesystem_error& e) {
    return e.path1().empty() ? e.what() : e.path1().string();
}

} // namespace

// The estimate is measured from the first report of the current step. If a step is first reported
// at 0.30 and stands at 0.50 four seconds later, the estimate gets 0.50, 0.30 and 4 s, so the time
// of earlier steps does not distort it.
Progress PrepareReportTimes::with_time_left(const Progress& report, int64_t now_ns) {
    if (report.step != step_) {
        step_ = report.step;
        step_fraction_ = report.fraction;
        step_start_ns_ = now_ns;
    }
    trace(report, now_ns);
    Progress shown = report;
    shown.seconds_left = report.step == kStepCopy || report.step == kStepTranslate
                             ? -1
                             : estimate_seconds_left(report.fraction, step_fraction_,
                                                     double(now_ns - step_start_ns_) / 1e9, 1, kMinProgress);
    return shown;
}

void PrepareReportTimes::trace(const Progress& report, int64_t now_ns) {
    if (std::getenv("QOR_TRACE_SETUP") == nullptr) return;
    if (report.step == traced_step_ && now_ns - traced_ns_ < kTraceEveryNs) return;
    traced_step_ = report.step;
    traced_ns_ = now_ns;
    std::printf("[qor] setup progress %d %s\n", int(report.fraction * 100), progress_step_word(report.step));
    std::fflush(stdout);
}

const char* progress_step_word(int32_t step) {
    static constexpr const char* kWords[] = {"copy", "translate", "build", "verify", "done", "failed"};
    // The step indexes kWords directly, so the words must stay in the order of the step constants.
    if (step < kStepCopy || step > kStepFailed) return "?";
    return kWords[step];
}

AsyncPrepare::~AsyncPrepare() {
    stop();
}

void AsyncPrepare::begin(uint8_t mode) {
    // A finished thread is still joinable, and assigning over it would end the program. The join
    // comes before the lock because a worker needs lock_ for its last step.
    if (worker_.joinable()) worker_.join();
    worker_done_ = false;
    start_ns_ = steady_ns();
    std::lock_guard<std::mutex> hold(lock_);
    status_ = PrepareStatus{};
    status_.busy = true;
    status_.mode = mode;
}

// Call with lock_ held, so that a snapshot sees the result and the flags change together.
void AsyncPrepare::end_worker() {
    status_.busy = false;
    status_.finished = true;
    worker_done_ = true;
}

void AsyncPrepare::start_identify(const fs::path& image, const PrepareTarget& target) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A check asked for during a prepare is dropped. During another check it goes on to begin,
        // which blocks the caller until that check ends.
        if (!worker_done_ && status_.mode == kModePrepare) return;
    }
    begin(kModeIdentify);
    const PreparePaths paths{target.user_folder, target.layout.root, target.layout.recompiler};
    worker_ = std::thread([this, image, paths] {
        const int64_t start = start_ns_;
        const DiscProgress progress = [this, start](double fraction, const std::string& text) {
            Progress report = make_progress(kStepCopy, fraction, text);
            report.seconds_left = estimate_seconds_left(fraction, 0, seconds_since(start), 1, kMinProgress);
            std::lock_guard<std::mutex> hold(lock_);
            status_.progress = report;
        };
        PrepareWork work;
        try {
            check_disc_image(image, paths, progress, work);
        } catch (const fs::filesystem_error& e) {
            // The check may have filled part of the identity before it threw, so it starts again
            // from the defaults.
            work.identity = DiscCheckResult{};
            work.identity.outcome = kOutcomeNotUsable;
            work.identity.error_code = kErrorUserFolder;
            work.identity.detail = failing_path(e);
        }
        std::lock_guard<std::mutex> hold(lock_);
        status_.identity = std::move(work.identity);
        end_worker();
    });
}

void AsyncPrepare::start_prepare(const fs::path& image, const PrepareTarget& target) {
    // While a worker runs, no second one is started; clearing the flag withdraws a cancel not yet
    // acted on.
    if (!worker_done_) {
        cancel = false;
        return;
    }
    begin(kModePrepare);
    cancel = false;
    worker_ = std::thread([this, image, target] {
        PrepareReportTimes times(start_ns_);
        const PrepareProgress progress = [this, &times](const Progress& report, bool) {
            const Progress shown = times.with_time_left(report, steady_ns());
            std::lock_guard<std::mutex> hold(lock_);
            status_.progress = shown;
        };
        PrepareOutcome outcome;
        try {
            outcome = prepare_image(image, target.layout, target.user_folder, progress, &cancel,
                                    target.program_version);
        } catch (const fs::filesystem_error& e) {
            outcome = PrepareOutcome{};
            outcome.code = kErrorUserFolder;
            outcome.message = failing_path(e);
        }
        std::lock_guard<std::mutex> hold(lock_);
        status_.outcome = std::move(outcome);
        end_worker();
    });
}

PrepareStatus AsyncPrepare::snapshot() const {
    std::lock_guard<std::mutex> hold(lock_);
    return status_;
}

// Waits until the worker has returned. The flag reaches only prepare_image, which gets a pointer
// to it.
void AsyncPrepare::stop() {
    cancel = true;
    if (worker_.joinable()) worker_.join();
}

} // namespace qor_setup
