#pragma once
// Texts that a peer sends (names, build ids, refusal texts) as they may reach the log and the lobby.
#include <string>
#include <string_view>

namespace qor_net {

// Control characters (below 0x20 and 0x7F) removed, cut to at most max_bytes.
std::string clean_peer_text(std::string_view text, size_t max_bytes = 64);

} // namespace qor_net
