#pragma once
// Facts about a host network adapter that the DEV9 back ends and internal servers need: whether it exists,
// its MAC, IPv4 addresses with their prefix lengths, gateways and DNS servers.

#include "core/DEV9/packets/Payload.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct HostAdapter {
    std::string name;         // the identifier the settings store ("EthDevice")
    std::string friendlyName; // what a list shows
    int index = 0;
    bool up = false;
    bool loopback = false;
    std::vector<u8> physicalAddress;
    std::vector<IP_Address> unicast; // IPv4 unicast addresses in the host's order
    std::vector<int> prefixLength;   // one per unicast address
    std::vector<IP_Address> dns;     // IPv4 DNS servers
    std::vector<IP_Address> gateways;
};

// Every adapter of the host; hidden ones too when asked.
std::vector<HostAdapter> ListHostAdapters(bool includeHidden = false);
std::optional<HostAdapter> GetAdapterByName(const std::string& name);
// The first adapter that is up, not loopback, with an IPv4 address, an IPv4 DNS server and a gateway.
std::optional<HostAdapter> GetAdapterAuto();
std::optional<IP_Address> GetAdapterIP(const HostAdapter* adapter);
std::vector<IP_Address> GetAdapterDNS(const HostAdapter* adapter);
std::vector<IP_Address> GetAdapterGateways(const HostAdapter* adapter);
std::optional<std::array<u8, 6>> GetAdapterMAC(const HostAdapter* adapter);
// The on-link prefix length of the adapter's first IPv4 address, as a mask; 0 when there is none.
IP_Address GetAdapterMask(const HostAdapter* adapter);
