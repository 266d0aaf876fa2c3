#pragma once
// What the Achievements page reads of the stored account.

#include "common/Types.h"

#include <string>
#include <string_view>

namespace FullscreenUI {

// "LoginTimestamp": its leading decimal digits; 0 without one or beyond 64 bits.
u64 ParseLoginTimestamp(std::string_view text);
// The user's profile page on the service, the name percent-encoded as one path segment.
std::string AchievementsProfileAddress(std::string_view service, std::string_view user);

} // namespace FullscreenUI
