// The frame without the setup screens: the scripted demo and the screens say they are not built.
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

} // namespace qor_host
