#pragma once
// The internal DHCP server at 192.0.2.1: answers the guest's DISCOVER and REQUEST with a fixed address,
// mask, gateway and DNS servers from the settings or the host adapter; and the logger of DHCP traffic.

#include "core/DEV9/packets/UDP_Packet.h"
#include "core/DEV9/servers/HostAdapter.h"
#include "core/DEV9/servers/ReplyQueue.h"

#include <functional>

namespace InternalServers {

class DHCP_Server {
public:
    explicit DHCP_Server(std::function<void()> callback) : callback(std::move(callback)) {}

    void Init(const HostAdapter* adapter, IP_Address ps2IP = {}, IP_Address mask = {}, IP_Address gateway = {});
    // Takes the guest's datagram to port 67; always consumed.
    bool Send(PacketReader::IP::UDP::UDP_Packet* packet);
    // The next reply (port 67 to 68), owned by the caller; null when none.
    PacketReader::IP::IP_Payload* Recv() { return replies.Pop().release(); }

    IP_Address ps2IP, gateway, broadcastIP, dns1, dns2, netmask;
    u16 maxMessageSize = 576;

private:
    void SelectDNSServers(const HostAdapter* adapter);
    std::function<void()> callback;
    ReplyQueue replies;
};

class DHCP_Logger {
public:
    void Init(const HostAdapter* adapter);
    void Inspect(PacketReader::IP::UDP::UDP_Packet* packet);
    IP_Address hostIP;
};

} // namespace InternalServers
