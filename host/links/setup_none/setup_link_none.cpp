// The frame without the setup pipeline and screens: nothing is prepared and no screen runs.
#include "host/app/setup_link.h"

#include "host/diag/log_format.h"

namespace qor_host {

PreparedGame setup_read_prepared_state() {
    return {};
}

int setup_demo(const std::string& screenshot_folder) {
    if (screenshot_folder.empty()) {
        log_printf(stderr, "[qor] --setup-demo needs --screenshot-dir <dir>\n");
        return 2;
    }
    log_printf(stderr, "[qor] the setup screens are not built into this program\n");
    return 1;
}

int setup_prepare(const std::string& disc_image) {
    log_printf(stderr, "[qor] cannot prepare %s: the prepare step is not built into this program\n",
               disc_image.c_str());
    return 2;
}

SetupResult setup_screens() {
    log_printf(stderr, "[qor] the setup screens are not built into this program\n");
    SetupResult r;
    r.failed = true;
    return r;
}

} // namespace qor_host
