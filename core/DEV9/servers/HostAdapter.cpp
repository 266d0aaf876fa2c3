// The lookups over the host's adapter list.
#include "core/DEV9/servers/HostAdapter.h"

std::optional<HostAdapter> GetAdapterByName(const std::string& name) {
    for (HostAdapter& a : ListHostAdapters())
        if (a.name == name) return std::move(a);
    return std::nullopt;
}

std::optional<HostAdapter> GetAdapterAuto() {
    for (HostAdapter& a : ListHostAdapters()) {
        if (a.loopback || !a.up || a.unicast.empty() || a.dns.empty()) continue;
        if (GetAdapterGateways(&a).empty()) continue;
        return std::move(a);
    }
    return std::nullopt;
}

std::optional<IP_Address> GetAdapterIP(const HostAdapter* adapter) {
    if (!adapter || adapter->unicast.empty()) return std::nullopt;
    return adapter->unicast.front();
}

std::vector<IP_Address> GetAdapterDNS(const HostAdapter* adapter) {
    return adapter ? adapter->dns : std::vector<IP_Address>{};
}

std::vector<IP_Address> GetAdapterGateways(const HostAdapter* adapter) {
    std::vector<IP_Address> out;
    if (!adapter) return out;
    for (const IP_Address& g : adapter->gateways)
        if (g.integer() != 0) out.push_back(g);
    return out;
}

std::optional<std::array<u8, 6>> GetAdapterMAC(const HostAdapter* adapter) {
    if (!adapter || adapter->physicalAddress.size() != 6) return std::nullopt;
    std::array<u8, 6> mac;
    std::copy(adapter->physicalAddress.begin(), adapter->physicalAddress.end(), mac.begin());
    return mac;
}

IP_Address GetAdapterMask(const HostAdapter* adapter) {
    IP_Address mask;
    if (!adapter || adapter->prefixLength.empty()) return mask;
    const int n = adapter->prefixLength.front();
    if (n <= 0 || n > 32) return mask;
    const u32 bits = n == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> n);
    for (int i = 0; i < 4; ++i) mask.bytes[i] = static_cast<u8>(bits >> (24 - 8 * i));
    return mask;
}
