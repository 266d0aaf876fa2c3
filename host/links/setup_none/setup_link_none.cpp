// The frame without the setup pipeline: nothing is prepared.
#include "host/app/setup_link.h"

#include "host/diag/log_format.h"

namespace qor_host {

PreparedGame setup_read_prepared_state() {
    return {};
}

std::unique_ptr<PlayLock> setup_lock_for_play(std::string&, std::string&) {
    return nullptr;
}

int setup_prepare(const std::string& disc_image) {
    log_printf(stderr, "[qor] cannot prepare %s: the prepare step is not built into this program\n",
               disc_image.c_str());
    return 2;
}

} // namespace qor_host
