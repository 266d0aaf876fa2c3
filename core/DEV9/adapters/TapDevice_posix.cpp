// TAP devices on Linux: /dev/net/tun attached with IFF_TAP to a device made by `ip tuntap add`, a read
// that waits on the device and an eventfd that cancels it, devices and bridges found through sysfs.
#include "core/DEV9/adapters/TapDevice.h"

#include "common/Console.h"

#include <cstring>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <vector>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

struct TAPAdapter::Device {
    int fd = -1;
    int cancel = -1;
    std::string name;
    ~Device() {
        if (fd >= 0) close(fd);
        if (cancel >= 0) close(cancel);
    }
};

namespace {
// The tun driver names the mode of its device in the bus field of its driver information.
bool is_tap(const std::string& name) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name.c_str());
    ifr.ifr_data = reinterpret_cast<char*>(&info);
    const bool ok = ioctl(s, SIOCETHTOOL, &ifr) == 0;
    close(s);
    return ok && std::strcmp(info.driver, "tun") == 0 && std::strcmp(info.bus_info, "tap") == 0;
}

// The index of the bridge the interface is part of, 0 when none (rtnetlink, so the process's own network
// namespace is the one asked).
int master_of(int index) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return 0;
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.info.ifi_index = index;
    int master = 0;
    std::vector<char> buffer(16384);
    if (send(fd, &request, request.header.nlmsg_len, 0) >= 0) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); n > 0 && NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type != RTM_NEWLINK) break;
            auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
            int attributes = static_cast<int>(IFLA_PAYLOAD(h));
            for (auto* a = IFLA_RTA(info); RTA_OK(a, attributes); a = RTA_NEXT(a, attributes))
                if (a->rta_type == IFLA_MASTER && RTA_PAYLOAD(a) >= sizeof(int)) std::memcpy(&master, RTA_DATA(a), sizeof(int));
        }
    }
    close(fd);
    return master;
}
} // namespace

void TAPAdapter::DeviceClose::operator()(Device* device) const {
    delete device;
}

TAPAdapter::DevicePtr TapDevice::Open(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ) return nullptr;
    TAPAdapter::DevicePtr device(new TAPAdapter::Device);
    device->name = name;
    device->fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (device->fd < 0) return nullptr;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::memcpy(ifr.ifr_name, name.c_str(), name.size());
    if (ioctl(device->fd, TUNSETIFF, &ifr) != 0) return nullptr;
    device->cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (device->cancel < 0) return nullptr;
    return device;
}

std::optional<std::array<u8, 6>> TapDevice::Mac(TAPAdapter::Device& device) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::nullopt;
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, device.name.c_str(), device.name.size());
    const bool ok = ioctl(s, SIOCGIFHWADDR, &ifr) == 0;
    close(s);
    if (!ok) return std::nullopt;
    std::array<u8, 6> mac;
    std::memcpy(mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    return mac;
}

int TapDevice::Read(TAPAdapter::Device& device, u8* buffer, int size) {
    for (;;) {
        pollfd p[2] = {{device.fd, POLLIN, 0}, {device.cancel, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (p[1].revents) return 0;
        const ssize_t n = read(device.fd, buffer, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EAGAIN && errno != EINTR) return -1;
    }
}

int TapDevice::Write(TAPAdapter::Device& device, const u8* buffer, int size) {
    const ssize_t n = write(device.fd, buffer, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
}

void TapDevice::Cancel(TAPAdapter::Device& device) {
    const u64 one = 1;
    if (write(device.cancel, &one, sizeof one) < 0) LogError("DEV9: TAP: cannot wake the receive");
}

std::vector<AdapterEntry> TAPAdapter::GetAdapters() {
    std::vector<AdapterEntry> out;
    struct if_nameindex* names = if_nameindex();
    if (!names) return out;
    for (struct if_nameindex* i = names; i->if_index; ++i)
        if (is_tap(i->if_name)) out.push_back({3, i->if_name, i->if_name});
    if_freenameindex(names);
    return out;
}

std::optional<HostAdapter> FindTapHostAdapter(const std::string& name) {
    auto tap = GetAdapterByName(name);
    if (!tap) return std::nullopt;
    if (!tap->unicast.empty()) return tap;
    // Bridged: the bridge carries the IP configuration.
    const int master = master_of(tap->index);
    char master_name[IFNAMSIZ] = {};
    if (!master || !if_indextoname(static_cast<unsigned>(master), master_name)) return std::nullopt;
    LogInfo("DEV9: Current adapter is probably bridged");
    LogInfo("DEV9: Adapter Display name: %s", tap->friendlyName.c_str());
    auto bridge = GetAdapterByName(master_name);
    if (bridge) LogInfo("DEV9: %s is bridge (Check 3 passed)", bridge->friendlyName.c_str());
    return bridge;
}
