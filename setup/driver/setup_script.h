#pragma once
// The keys that drive the setup screens without a person: navigation and dropped files, in order.
#include "setup/model/setup_model.h"

#include <string>
#include <vector>

namespace qor_setup {

inline constexpr int32_t kStepNavigate = 0;
inline constexpr int32_t kStepDrop = 1;

struct ScriptStep {
    int32_t kind = kStepNavigate;
    qor_setup::NavCommand action = qor_setup::kNavActivate;
    std::string path;
    bool now = false; // may be applied while the screens are busy
};

// Comma-separated keys; each unknown key is reported on standard error and skipped. Null reads as "".
std::vector<ScriptStep> parse_setup_script(const char* text);

} // namespace qor_setup
