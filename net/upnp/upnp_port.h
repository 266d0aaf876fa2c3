#pragma once
// The host's UDP port forwarded by the router, held until the game or the lobby ends.
#include <cstdint>
#include <string>

namespace qor_net {

struct UpnpResult {
    bool ok = false;
    std::string external_address;
    std::string lan_address;
    std::string error;
};

// Blocks for discovery (about two seconds); removes this process's earlier mapping first.
UpnpResult open_upnp_port(uint16_t port);
// Removes this process's mapping, if any; may run on another thread than the opening.
void close_upnp_port();

} // namespace qor_net
