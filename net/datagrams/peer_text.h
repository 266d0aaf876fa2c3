#pragma once
// Texts that a peer sends (names, build ids, refusal texts) as they may reach the log and the lobby.
#include <string>
#include <string_view>

namespace qor_net {

// Control characters (below 0x20 and 0x7F) removed; the C1 controls and bytes that are not UTF-8 shown as
// \xHH; cut to at most max_bytes, never inside a character or an escape.
std::string clean_peer_text(std::string_view text, size_t max_bytes = 64);

} // namespace qor_net
