#pragma once
// The progress report of the prepare pipeline and the result of one of its steps.
#include <cstdint>
#include <string>

namespace qor_setup {

enum ProgressStep : int32_t {
    kStepCopy = 0,
    kStepTranslate = 1,
    kStepBuild = 2,
    kStepVerify = 3,
    kStepDone = 4,
    kStepFailed = 5,
};

struct Progress {
    int32_t step = 0;
    double fraction = 0;
    double seconds_left = 0;
    uint32_t done_count = 0;
    uint32_t total_count = 0;
    std::string text;
};

Progress make_progress(int32_t step, double fraction, std::string text);

struct StepResult {
    bool ok = true;
    bool cancelled = false;
    uint16_t code = 0;
    std::string message;
};

StepResult step_failure(uint16_t code, std::string message);

} // namespace qor_setup
