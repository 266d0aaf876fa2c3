// The host's adapters on Linux: addresses and MACs from getifaddrs, gateways from the kernel's routing
// table over rtnetlink, DNS servers from the resolver configuration (the same for every adapter).
#include "core/DEV9/servers/HostAdapter.h"

#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <net/if.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {
IP_Address from_in(const in_addr& a) {
    IP_Address ip;
    std::memcpy(ip.bytes, &a, 4);
    return ip;
}

int prefix_of(const sockaddr* mask) {
    if (!mask || mask->sa_family != AF_INET) return 0;
    return __builtin_popcount(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
}

std::vector<IP_Address> resolver_servers() {
    std::vector<IP_Address> out;
    std::ifstream conf("/etc/resolv.conf");
    std::string line;
    while (std::getline(conf, line)) {
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key >> value) || key != "nameserver") continue;
        in_addr a;
        if (inet_pton(AF_INET, value.c_str(), &a) == 1) out.push_back(from_in(a));
    }
    return out;
}

// Default-route gateways by interface index.
std::multimap<int, IP_Address> default_gateways() {
    std::multimap<int, IP_Address> out;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return out;
    struct {
        nlmsghdr header;
        rtmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.message.rtm_family = AF_INET;
    if (send(fd, &request, request.header.nlmsg_len, 0) < 0) {
        close(fd);
        return out;
    }
    std::vector<char> buffer(65536);
    for (bool done = false; !done;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
            if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 || rt->rtm_table != RT_TABLE_MAIN) continue;
            int oif = 0;
            std::optional<IP_Address> gateway;
            int attributes = static_cast<int>(RTM_PAYLOAD(h));
            for (auto* a = RTM_RTA(rt); RTA_OK(a, attributes); a = RTA_NEXT(a, attributes)) {
                if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) std::memcpy(&oif, RTA_DATA(a), sizeof(int));
                if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) >= 4) {
                    IP_Address g;
                    std::memcpy(g.bytes, RTA_DATA(a), 4);
                    gateway = g;
                }
            }
            if (gateway && oif) out.emplace(oif, *gateway);
        }
    }
    close(fd);
    return out;
}
} // namespace

std::vector<HostAdapter> ListHostAdapters(bool) {
    std::vector<HostAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    auto adapter_for = [&](const char* name) -> HostAdapter& {
        for (HostAdapter& a : adapters)
            if (a.name == name) return a;
        HostAdapter& a = adapters.emplace_back();
        a.name = a.friendlyName = name;
        a.index = static_cast<int>(if_nametoindex(name));
        return a;
    };
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        HostAdapter& a = adapter_for(i->ifa_name);
        a.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        if (!i->ifa_addr) continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            a.unicast.push_back(from_in(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr));
            a.prefixLength.push_back(prefix_of(i->ifa_netmask));
        } else if (i->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            a.physicalAddress.assign(ll->sll_addr, ll->sll_addr + std::min<int>(ll->sll_halen, 8));
        }
    }
    freeifaddrs(list);
    const std::vector<IP_Address> dns = resolver_servers();
    const auto gateways = default_gateways();
    for (HostAdapter& a : adapters) {
        a.dns = dns;
        auto [first, last] = gateways.equal_range(a.index);
        for (auto it = first; it != last; ++it) a.gateways.push_back(it->second);
    }
    return adapters;
}
