/*
 * Finds a UPnP gateway with miniupnpc and adds, removes and looks up UDP port mappings on it.
 * discover wraps the device list in a link, and choose_gateway then fills in the control URL and
 * service type that the mapping and address calls read, so it has to run before them. Result codes
 * of the mapping calls pass through unchanged, with 0 for success, while the text queries turn a
 * failure into an empty string.
 */
#include "net/upnp/upnp_link.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstring>

namespace qor_net {

// Keeps the miniupnpc types out of the header. The unique_ptr can only destroy a complete type, so
// the constructor and destructor of UpnpLink stay in this file.
struct UpnpLink::Records {
    UPNPDev* devices = nullptr;
    UPNPUrls urls{};
    IGDdatas data{};
};

UpnpLink::UpnpLink() : records_(std::make_unique<Records>()) {}

UpnpLink::~UpnpLink() {
    if (gateway_) FreeUPNPUrls(&records_->urls);
    if (records_->devices) freeUPNPDevlist(records_->devices);
}

std::unique_ptr<UpnpLink> UpnpLink::discover(int delay_ms, int& error) {
    error = 0;
    // The null arguments take the library's default interface and daemon socket; the 0 asks for
    // IPv4 and the 2 is the multicast time-to-live.
    UPNPDev* devices = upnpDiscover(delay_ms, nullptr, nullptr, UPNP_LOCAL_PORT_SAME, 0, 2, &error);
    if (!devices) return nullptr;
    std::unique_ptr<UpnpLink> link(new UpnpLink());
    link->records_->devices = devices;
    return link;
}

int UpnpLink::choose_gateway(std::string& lan) {
    char lan_address[64] = {};
#if MINIUPNPC_API_VERSION >= 18
    // From API version 18 the call can also return the WAN address; the null buffer of size 0
    // declines it.
    const int found = UPNP_GetValidIGD(records_->devices, &records_->urls, &records_->data, lan_address,
                                       sizeof lan_address, nullptr, 0);
#else
    const int found =
        UPNP_GetValidIGD(records_->devices, &records_->urls, &records_->data, lan_address, sizeof lan_address);
#endif
    lan_address[sizeof lan_address - 1] = 0;
    lan = lan_address;
    // The URLs are ours to free whenever a device was taken, connected or not.
    gateway_ = found != 0;
    return found;
}

int UpnpLink::add_udp(const std::string& port, const std::string& client, const char* description) {
    // External and internal port are the same number. The null remote host admits senders from any
    // address, and the lease "0" asks for a mapping without an expiry time.
    return UPNP_AddPortMapping(records_->urls.controlURL, records_->data.first.servicetype, port.c_str(),
                               port.c_str(), client.c_str(), description, "UDP", nullptr, "0");
}

int UpnpLink::delete_udp(const std::string& port) {
    return UPNP_DeletePortMapping(records_->urls.controlURL, records_->data.first.servicetype, port.c_str(), "UDP",
                                  nullptr);
}

std::string UpnpLink::external_address() {
    char address[64] = {};
    if (UPNP_GetExternalIPAddress(records_->urls.controlURL, records_->data.first.servicetype, address) != 0)
        return {};
    address[sizeof address - 1] = 0;
    return address;
}

std::string UpnpLink::udp_mapping_client(const std::string& port) {
    char client[64] = {}, in_port[16] = {}, desc[96] = {}, enabled[8] = {}, lease[32] = {};
    const int r = UPNP_GetSpecificPortMappingEntry(records_->urls.controlURL, records_->data.first.servicetype,
                                                   port.c_str(), "UDP", nullptr, client, in_port, desc, enabled,
                                                   lease);
    return r == 0 ? std::string(client) : std::string();
}

std::string upnp_error_text(int code) {
    const char* text = strupnperror(code);
    return text ? text : "error " + std::to_string(code);
}

} // namespace qor_net
