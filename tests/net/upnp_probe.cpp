// Maps a UDP port through the router on the network and checks with the router itself, one line per step:
// upnp_probe PORT [none|refused]: "none" expects no router at all, "refused" a router that refuses the port.
#include "net/upnp/upnp_link.h"
#include "net/upnp/upnp_port.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qor_net;

namespace {

// Asked anew, as another program on the network would.
std::string router_client(const std::string& port) {
    // A new discovery each time, so the answer comes from the router and not from anything the
    // open remembered. The two fallback texts differ on purpose: after the close "(none)" passes,
    // while "(no router)" fails because it proves nothing about the mapping.
    int error = 0;
    auto link = UpnpLink::discover(2000, error);
    std::string lan;
    if (!link || link->choose_gateway(lan) == 0) return "(no router)";
    const std::string client = link->udp_mapping_client(port);
    return client.empty() ? "(none)" : client;
}

int fail(const char* what) {
    std::printf("FAIL %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // PORT is expected within 1..65535: the opens take it as 16 bits, while the router is asked
    // with the decimal text.
    const int port = std::atoi(argv[1]);
    const std::string decimal = std::to_string(port);
    if (argc > 2 && std::string(argv[2]) == "none") {
        const UpnpResult r = open_upnp_port(uint16_t(port));
        std::printf("no router: ok=%d lan=%s error=%s\n", r.ok, r.lan_address.c_str(), r.error.c_str());
        // The failure must carry this exact text and leave the LAN address empty.
        if (r.ok || r.error != "no UPnP router found (upnpDiscover failed: no device)" || !r.lan_address.empty())
            return fail("the open without a router");
        // Closing with nothing open must also come back normally.
        close_upnp_port();
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "refused") {
        const UpnpResult r = open_upnp_port(uint16_t(port));
        std::printf("refused: ok=%d lan=%s error=%s\n", r.ok, r.lan_address.c_str(), r.error.c_str());
        // Here the LAN address must be filled in although the open failed, which tells a refusal
        // by a router from having found none. The text after the prefix is the router's reason and
        // is left open.
        if (r.ok || r.lan_address.empty() ||
            !r.error.starts_with("the router did not open the port (UPNP_AddPortMapping: "))
            return fail("the refused open");
        close_upnp_port();
        return 0;
    }
    UpnpResult r = open_upnp_port(uint16_t(port));
    std::printf("open: ok=%d external=%s lan=%s error=%s\n", r.ok, r.external_address.c_str(),
                r.lan_address.c_str(), r.error.c_str());
    if (!r.ok || r.lan_address.empty()) return fail("the first open");
    std::string client = router_client(decimal);
    std::printf("router after open: %s\n", client.c_str());
    if (client != r.lan_address) return fail("the mapping is not on the router");
    // Opened again without a close in between: it must succeed and leave the mapping with the same
    // client.
    r = open_upnp_port(uint16_t(port));
    client = router_client(decimal);
    std::printf("router after a second open: ok=%d %s\n", r.ok, client.c_str());
    if (!r.ok || client != r.lan_address) return fail("the second open");
    // One close has to undo both opens.
    close_upnp_port();
    client = router_client(decimal);
    std::printf("router after close: %s\n", client.c_str());
    if (client != "(none)") return fail("the mapping is still on the router");
    // A further close, with the mapping already gone, must return as well.
    close_upnp_port();
    std::printf("PASS\n");
    return 0;
}
