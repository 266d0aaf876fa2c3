#pragma once
// The check of a disc image or the prepare of the game on one worker thread, its state copied out under a
// lock once per frame, so that the setup screens stay responsive.
#include "setup/disc/disc_identify.h"
#include "setup/prepare/install_layout.h"
#include "setup/prepare/prepare_work.h"
#include "setup/records/progress.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace qor_setup {

inline constexpr uint8_t kModeIdentify = 0;
inline constexpr uint8_t kModePrepare = 1;

struct PrepareStatus {
    bool busy = false;
    bool finished = false;
    uint8_t mode = kModeIdentify;
    qor_setup::Progress progress;
    qor_setup::PrepareOutcome outcome;
    qor_setup::DiscCheckResult identity;
};

// What a worker needs besides the image: the install (its catalogue and tools), the user folder and the
// running program's build identifier.
struct PrepareTarget {
    qor_setup::InstallLayout layout;
    std::filesystem::path user_folder;
    std::string program_version;
};

class AsyncPrepare {
public:
    AsyncPrepare() = default;
    ~AsyncPrepare();
    AsyncPrepare(const AsyncPrepare&) = delete;
    AsyncPrepare& operator=(const AsyncPrepare&) = delete;

    void start_identify(const std::filesystem::path& image, const PrepareTarget& target);
    void start_prepare(const std::filesystem::path& image, const PrepareTarget& target);
    PrepareStatus snapshot() const;
    void stop();

    std::atomic<bool> cancel{false};

private:
    void begin(uint8_t mode);
    void end_worker();

    std::thread worker_;
    mutable std::mutex lock_;
    PrepareStatus status_;
    std::atomic<bool> worker_done_{true};
    int64_t start_ns_ = 0;
};

// What the prepare worker adds to each report: the seconds left within the step (-1 while copying and
// translating), and with QOR_TRACE_SETUP a trace line at each change of step and at most one a second within one.
class PrepareReportTimes {
public:
    explicit PrepareReportTimes(int64_t start_ns) : step_start_ns_(start_ns) {}
    qor_setup::Progress with_time_left(const qor_setup::Progress& report, int64_t now_ns);

private:
    void trace(const qor_setup::Progress& report, int64_t now_ns);

    int32_t step_ = qor_setup::kStepCopy;
    double step_fraction_ = 0;
    int64_t step_start_ns_;
    int32_t traced_step_ = qor_setup::kStepFailed;
    int64_t traced_ns_ = 0;
};

// "copy", "translate", "build", "verify", "done", "failed"; "?" for any other step.
const char* progress_step_word(int32_t step);

} // namespace qor_setup
