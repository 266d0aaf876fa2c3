// The scripted setup demo: every setup state drawn from fixed data and saved as a PNG screenshot.
#pragma once

#include "setup/model/setup_model.h"

#include <functional>
#include <string>
#include <vector>

namespace qor_host {

class FakePrepareEngine {
public:
    FakePrepareEngine();
    void report(qor_setup::SetupModel& model, int32_t step, double fraction, uint32_t done, uint32_t total);
    qor_setup::SystemInfo info;
};

struct Demo {
    const char* name;
    std::function<void(qor_setup::SetupModel&, FakePrepareEngine&)> setup;
};

// The 25 states in screenshot order; the battery state takes the on-battery flag given.
std::vector<Demo> demo_states(bool on_battery);
// 0 every screenshot written, 1 SDL, window or screenshot failure, 2 no folder.
int run_setup_demo(const std::string& screenshot_folder);

} // namespace qor_host
