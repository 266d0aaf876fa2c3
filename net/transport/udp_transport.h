#pragma once
// UDP over IPv4, peer address texts ("host[:port]") and the machine's own address.
#include <memory>
#include <string>

#include "net/transport/transport.h"

namespace qor_net {

inline constexpr uint16_t kDefaultNetPort = 7877;

// Port 0 lets the system choose. None, with error set, when the socket cannot be made.
std::unique_ptr<Transport> make_udp_transport(uint16_t port, std::string& error);
// A host name or IPv4 literal, optionally ":port" (default 7877), resolved to IPv4.
bool parse_host_port(const std::string& text, NetAddress& out, std::string& error);
// Dotted decimal of the address the route to the Internet leaves from, or empty.
std::string local_ipv4_address();

} // namespace qor_net
