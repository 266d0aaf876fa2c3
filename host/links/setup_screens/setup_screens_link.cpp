// The scripted setup demo behind the start-up's seam; the setup window itself is still the stand-in's.
#include "host/app/setup_link.h"
#include "host/screens/setup_demo.h"

namespace qor_host {

int setup_demo(const std::string& screenshot_folder) {
    return run_setup_demo(screenshot_folder);
}

SetupResult setup_screens() {
    return setup_screens_missing();
}

} // namespace qor_host
