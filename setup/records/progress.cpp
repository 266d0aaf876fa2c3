#include "setup/records/progress.h"

namespace qor_setup {

Progress make_progress(int32_t step, double fraction, std::string text) {
    Progress p;
    p.step = step;
    p.fraction = fraction;
    p.text = std::move(text);
    return p;
}

StepResult step_failure(uint16_t code, std::string message) {
    StepResult r;
    r.ok = false;
    r.code = code;
    r.message = std::move(message);
    return r;
}

} // namespace qor_setup
