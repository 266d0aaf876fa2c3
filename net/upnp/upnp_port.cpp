/*
 * Keeps at most one UDP port of this process forwarded by the router. Opening removes the earlier
 * mapping, then runs discovery, gateway choice and mapping in that order, and stores the link only
 * after the mapping was accepted. The shared state's mutex stays held during the network calls, so
 * a close from another thread waits until a running open has finished.
 */
#include "net/upnp/upnp_port.h"

#include "net/upnp/upnp_link.h"

#include <memory>
#include <mutex>

namespace qor_net {
namespace {

constexpr int kDiscoveryMs = 2000;
constexpr const char* kDescription = "Ombrelune";

// The one mapping of this process: kept with its gateway so that it can be removed later.
struct UpnpState {
    std::mutex mutex;
    std::unique_ptr<UpnpLink> link;
    uint16_t port = 0;
};

UpnpState& upnp_state() {
    static UpnpState state;
    return state;
}

// The caller holds the mutex. Dropping the link marks the state as empty, so a second call does
// nothing.
void close_locked(UpnpState& s) {
    if (!s.link) return;
    if (s.link->has_gateway()) s.link->delete_udp(std::to_string(s.port));
    s.link.reset();
    s.port = 0;
}

} // namespace

UpnpResult open_upnp_port(uint16_t port) {
    UpnpState& s = upnp_state();
    std::lock_guard lock(s.mutex);
    close_locked(s);
    UpnpResult result;
    int error = 0;
    std::unique_ptr<UpnpLink> link = UpnpLink::discover(kDiscoveryMs, error);
    if (!link) {
        result.error = "no UPnP router found (upnpDiscover failed: " +
                       (error != 0 ? upnp_error_text(error) : std::string("no device")) + ")";
        return result;
    }
    std::string lan;
    // Only 0 ends the attempt; a gateway found without a connection is still asked for the
    // mapping.
    if (link->choose_gateway(lan) == 0) {
        result.error = "no Internet Gateway Device (UPnP) on the router";
        return result;
    }
    result.lan_address = lan;
    const std::string decimal = std::to_string(port);
    const int added = link->add_udp(decimal, lan, kDescription);
    if (added != 0) {
        result.error = "the router did not open the port (UPNP_AddPortMapping: " + upnp_error_text(added) + ")";
        return result;
    }
    // The mapping already exists here, so an empty external address does not turn the result into
    // a failure.
    result.external_address = link->external_address();
    result.ok = true;
    s.link = std::move(link);
    s.port = port;
    return result;
}

void close_upnp_port() {
    UpnpState& s = upnp_state();
    std::lock_guard lock(s.mutex);
    close_locked(s);
}

} // namespace qor_net
