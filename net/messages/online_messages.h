#pragma once
// The sentences online play shows: fixed pieces around a port, an address, a frame or a player.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor_net {

enum StartScreenFailure : int {
    port_in_use = 1,
    no_ipv4 = 2,
    detail_only = 3,
    cannot_resolve = 4,
    cannot_reach = 5,
    join_refused = 6,
    lobby_closed = 7,
};

enum RefusalReason : int { refused_version = 1, refused_data = 2, refused_full = 3, refused_started = 4 };

// host or host:port, judged on the text alone; the reason names the first rule broken.
bool check_address(std::string_view address, std::string& reason);
// What the join page shows when there is nothing to connect to.
std::string address_help_text();

// The error page's text for a failure code; port and address are the model's.
std::string network_error_text(int code, const std::string& detail, int port, const std::string& address);
// The detail of a refused join.
std::string refusal_detail(int reason, const std::string& text);
// The host lobby's advice when the router kept the port closed; an empty address means this PC.
std::string router_advice(const std::string& reason, int port, const std::string& address);

// Empty when nothing is to be shown (no failure, or the game was stopped on purpose).
std::string online_end_message(std::string_view end_reason, const std::vector<std::string>& names_by_slot);
std::string player_left_message(int player_number, const std::string& name);
std::string desync_message(uint32_t frame);

} // namespace qor_net
