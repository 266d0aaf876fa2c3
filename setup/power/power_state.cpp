#include "setup/power/power_state.h"

namespace qor_setup {

double estimate_seconds_left(double done, double start, double elapsed_seconds, double total, double min_fraction) {
    const double span = total - start, progress = done - start;
    if (span > 0 && progress > span * min_fraction) return (total - done) * elapsed_seconds / progress;
    return -1;
}

} // namespace qor_setup
