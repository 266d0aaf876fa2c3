#pragma once
// The search for the user's disc images on a pool thread while the welcome screen shows.
#include "setup/disc/disc_locate.h"

#include <future>

namespace qor_setup {

inline constexpr uint64_t kDiscoveryBudgetMs = 2000;

// The usual disc folders and the other emulator's game lists, scanned within the budget.
qor_setup::DiscoverResult discover_user_disc_images();
std::future<qor_setup::DiscoverResult> start_disc_discovery();

} // namespace qor_setup
