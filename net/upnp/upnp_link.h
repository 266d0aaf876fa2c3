#pragma once
// One conversation with a UPnP gateway over miniupnpc, whose calls change between its versions.
#include <memory>
#include <string>

namespace qor_net {

class UpnpLink {
public:
    // Null when no device answered; error is discovery's code (0 when it gave none).
    static std::unique_ptr<UpnpLink> discover(int delay_ms, int& error);
    ~UpnpLink();
    UpnpLink(const UpnpLink&) = delete;
    UpnpLink& operator=(const UpnpLink&) = delete;

    // 0 when there is no gateway at all; lan receives this machine's address on its network.
    int choose_gateway(std::string& lan);
    bool has_gateway() const { return gateway_; }
    int add_udp(const std::string& port, const std::string& client, const char* description);
    int delete_udp(const std::string& port);
    // Empty when the gateway cannot say.
    std::string external_address();
    // The internal client of the UDP mapping of a port; empty when there is none.
    std::string udp_mapping_client(const std::string& port);

private:
    UpnpLink();
    struct Records;
    std::unique_ptr<Records> records_;
    bool gateway_ = false;
};

std::string upnp_error_text(int code);

} // namespace qor_net
