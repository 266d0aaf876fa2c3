// The frame without the setup screens: the scripted demo and the screens say they are not built, and there is
// no start screen.
#include "host/app/setup_link.h"

#include "host/diag/log_format.h"

namespace qor_host {

int setup_demo(const std::string& screenshot_folder) {
    if (screenshot_folder.empty()) {
        log_printf(stderr, "[qor] --setup-demo needs --screenshot-dir <dir>\n");
        return 2;
    }
    log_printf(stderr, "[qor] the setup screens are not built into this program\n");
    return 1;
}

SetupResult setup_screens() {
    return setup_screens_missing();
}

bool start_screen_built() {
    return false;
}

qor_net::StartScreenResult start_screen(const qor_net::StartScreenConfig&, qor_net::StartScreenNet*) {
    return {};
}

} // namespace qor_host
