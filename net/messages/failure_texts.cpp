/*
 * Builds the sentences for failed starts, refused joins and closed router ports from a code and a
 * few values. Codes arrive as plain ints, and one that no case names falls to a default sentence.
 */
#include "net/messages/online_messages.h"

namespace qor_net {

// The code decides which arguments count: the port matters only for `port_in_use`, the address
// only for the two "cannot" cases.
std::string network_error_text(int code, const std::string& detail, int port, const std::string& address) {
    const std::string p = std::to_string(port);
    switch (code) {
    case port_in_use:
        return "Cannot use UDP port " + p + ": it is already in use" + (detail.empty() ? "" : " (" + detail + ")") +
               ". Close the other copy of the game, or another program using the port, and try again.";
    case no_ipv4:
        return "This PC has no network interface with an IPv4 address. Connect it to the network (Wi-Fi or "
               "cable) and try again.";
    // These two return the detail unchanged, even when empty; only the default case puts a
    // sentence in place of an empty one.
    case detail_only:
    case join_refused: return detail;
    case cannot_resolve: return "Cannot resolve " + address + ": check the address, or the host's domain name.";
    case cannot_reach: return "Cannot reach " + address + ": is the host's port open?";
    case lobby_closed: return "The host left the lobby.";
    default: return detail.empty() ? "The network stopped for an unknown reason." : detail;
    }
}

// The given text appears only for a version refusal and for unlisted reasons: reason 1 with "b7"
// gives "The host runs another version: b7." The other cases ignore it.
std::string refusal_detail(int reason, const std::string& text) {
    switch (reason) {
    case refused_version: return "The host runs another version: " + (text.empty() ? "no id given" : text) + ".";
    case refused_data: return "The host uses other game data (another language variant).";
    case refused_full: return "The game is full.";
    case refused_started: return "The game has already started.";
    default: return "The host refused the connection: " + text + ".";
    }
}

// An empty reason and an empty address are replaced independently, so the sentence stays whole
// when either is absent.
std::string router_advice(const std::string& reason, int port, const std::string& address) {
    return "The router did not open the port (" + (reason.empty() ? std::string("no reason given") : reason) +
           "): forward UDP " + std::to_string(port) + " to " + (address.empty() ? std::string("this PC") : address) +
           " once on the router.";
}

} // namespace qor_net
