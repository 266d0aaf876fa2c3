/*
 * Passes the emulator disc folders to the image search with the fixed time budget, either directly
 * or through std::async.
 */
#include "setup/driver/disc_discovery.h"

namespace qor_setup {

qor_setup::DiscoverResult discover_user_disc_images() {
    return qor_setup::discover_disc_images(qor_setup::find_emulator_disc_folders(), kDiscoveryBudgetMs);
}

std::future<qor_setup::DiscoverResult> start_disc_discovery() {
    return std::async(std::launch::async, discover_user_disc_images);
}

} // namespace qor_setup
