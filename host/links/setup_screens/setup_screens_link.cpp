// The setup window, the scripted setup demo and the start screen behind the start-up's seam.
#include "host/app/runtime_link.h"
#include "host/app/setup_link.h"
#include "host/diag/log_file.h"
#include "host/screens/setup_demo.h"
#include "host/screens/setup_run.h"
#include "host/screens/start_screen.h"
#include "setup/prepare/install_layout.h"

namespace qor_host {

int setup_demo(const std::string& screenshot_folder) {
    return run_setup_demo(screenshot_folder);
}

// Constant for this link choice: it goes with a start_screen() that really runs the screen.
bool start_screen_built() {
    return true;
}

qor_net::StartScreenResult start_screen(const qor_net::StartScreenConfig& config, qor_net::StartScreenNet* net) {
    return run_start_screen(config, net);
}

SetupResult setup_screens() {
    const qor_setup::InstallLayout layout = qor_setup::make_install_layout(qor_setup::program_folder());
    // Stays false unless setup_run() sets it, so failing to start is kept apart from how the setup
    // ended.
    bool could_not_start = false;
    const qor_setup::SetupEnd end = setup_run(layout, {runtime_processor_supported(), build_id()}, &could_not_start);
    SetupResult result;
    // Only kSetupPlay counts as played. A setup that opened and was left in some other way gives
    // played false and, if nothing set the flag, failed false too.
    result.played = end == qor_setup::kSetupPlay;
    result.failed = could_not_start;
    return result;
}

} // namespace qor_host
