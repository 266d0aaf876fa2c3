// The host's adapters on Windows: GetAdaptersAddresses with prefixes and gateways, retried once when the
// buffer is too small.
#include "core/DEV9/servers/HostAdapter.h"

#include "common/Console.h"
#include "common/StringUtil.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

namespace {
IP_Address from_sockaddr(const SOCKET_ADDRESS& s) {
    IP_Address ip;
    std::memcpy(ip.bytes, &reinterpret_cast<const sockaddr_in*>(s.lpSockaddr)->sin_addr, 4);
    return ip;
}
} // namespace

std::vector<HostAdapter> ListHostAdapters(bool includeHidden) {
    std::vector<HostAdapter> adapters;
    ULONG size = includeHidden ? 100000 : 50000;
    const ULONG flags = GAA_FLAG_INCLUDE_PREFIX | GAA_FLAG_INCLUDE_GATEWAYS | (includeHidden ? GAA_FLAG_INCLUDE_ALL_INTERFACES : 0);
    std::vector<u8> buffer(size);
    ULONG rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        LogDev("DEV9: GetWin32Adapter() buffer too small, resizing");
        size += 500;
        LogDev("DEV9: New size %i", static_cast<int>(size));
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) return adapters;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        HostAdapter& h = adapters.emplace_back();
        h.name = a->AdapterName;
        h.friendlyName = StringUtil::WideStringToUtf8(a->FriendlyName);
        h.index = static_cast<int>(a->IfIndex);
        h.up = a->OperStatus == IfOperStatusUp;
        h.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        h.physicalAddress.assign(a->PhysicalAddress, a->PhysicalAddress + a->PhysicalAddressLength);
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next)
            if (u->Address.lpSockaddr->sa_family == AF_INET) {
                h.unicast.push_back(from_sockaddr(u->Address));
                h.prefixLength.push_back(u->OnLinkPrefixLength);
            }
        for (auto* d = a->FirstDnsServerAddress; d; d = d->Next)
            if (d->Address.lpSockaddr->sa_family == AF_INET) h.dns.push_back(from_sockaddr(d->Address));
        for (auto* g = a->FirstGatewayAddress; g; g = g->Next)
            if (g->Address.lpSockaddr->sa_family == AF_INET) h.gateways.push_back(from_sockaddr(g->Address));
    }
    return adapters;
}
