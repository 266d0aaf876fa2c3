// What the start-up gets where the setup window is not built.
#include "host/app/setup_link.h"

#include "host/diag/log_format.h"

namespace qor_host {

SetupResult setup_screens_missing() {
    log_printf(stderr, "[qor] the setup screens are not built into this program\n");
    SetupResult r;
    r.failed = true;
    return r;
}

} // namespace qor_host
