// The network adapter base: MAC handling, the internal host's routing and its delivery thread.
#include "core/DEV9/smap/NetAdapter.h"
#include "core/DEV9/smap/Smap.h"

#include "core/DEV9/flash/Flash.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"

#include "common/Config.h"
#include "common/Console.h"

#include <memory>

using namespace PacketReader;
using namespace PacketReader::IP;
using PacketReader::IP::UDP::UDP_Packet;

// Both servers get WakeInternal as their callback. It does nothing while the internal thread is
// not running, since recv then fetches the replies itself.
NetAdapter::NetAdapter() : dhcpServer([this] { WakeInternal(); }), dnsServer([this] { WakeInternal(); }) {
    SetMACAddress(std::nullopt);
}

NetAdapter::~NetAdapter() {
    StopInternalServerThread();
}

void NetAdapter::StopInternalServerThread() {
    // The exchange lets one call alone do the join: a second call, such as the destructor's after
    // a derived class has stopped the thread, returns here, as does one when no thread was
    // started.
    if (!internalRxRunning.exchange(false)) return;
    {
        // Under the mutex, so that the flag cannot change between the thread's test of it and its
        // sleep, which would lose the notification.
        std::lock_guard lock(internalRxMutex);
        internalRxWake = true;
    }
    internalRxCV.notify_all();
    internalRxThread.join();
}

// Without a MAC the default is used. The EEPROM gets it as three words, low byte first, then their
// sum modulo 65536: 00 04 1F 82 30 31 gives 0x0400, 0x821F and 0x3130, with the sum 0xB74F. An
// EEPROM of fewer than four words is left alone, though ps2MAC still changes.
void NetAdapter::SetMACAddress(const std::optional<std::array<u8, 6>>& mac) {
    ps2MAC = mac.value_or(defaultMAC);
    u16* words = EepromWords();
    if (EepromWordCount() < 4) return;
    u16 sum = 0;
    for (int i = 0; i < 3; ++i) {
        words[i] = static_cast<u16>(ps2MAC[2 * i] | ps2MAC[2 * i + 1] << 8);
        sum = static_cast<u16>(sum + words[i]);
    }
    words[3] = sum;
}

// The destination is the frame's first six bytes and the source the next six. The packet's size is
// set only when the frame is accepted.
bool NetAdapter::VerifyReceived(NetPacket* packet, int size) {
    const u8* dst = packet->buffer;
    const u8* src = packet->buffer + 6;
    const bool to_us = std::equal(ps2MAC.begin(), ps2MAC.end(), dst) ||
                       std::equal(broadcastMAC.begin(), broadcastMAC.end(), dst);
    if (!to_us || std::equal(ps2MAC.begin(), ps2MAC.end(), src)) return false;
    packet->size = size;
    return true;
}

void NetAdapter::InitInternalServer(const HostAdapter* adapter, bool dhcpForceEnable, IP_Address ps2IP,
                                    IP_Address mask, IP_Address gateway) {
    if (!adapter) LogError("DEV9: InitInternalServer() got nullptr for adapter");
    dhcpLogger.Init(adapter);
    interceptDHCP = dhcpForceEnable || EmuConfig.DEV9.InterceptDHCP;
    if (interceptDHCP) dhcpServer.Init(adapter, ps2IP, mask, gateway);
    dnsServer.Init(adapter);
    if (blocks()) {
        // Set before the thread starts, as its loop tests the flag first and would end at once.
        internalRxRunning = true;
        internalRxThread = std::thread([this] { InternalServerThread(); });
    }
}

// Leaves the internal thread as it is. With interception turned off the DHCP server is not set up
// again, and InternalServerSend stops handing it requests.
void NetAdapter::ReloadInternalServer(const HostAdapter* adapter, bool dhcpForceEnable, IP_Address ps2IP,
                                      IP_Address mask, IP_Address gateway) {
    if (!adapter) LogError("DEV9: ReloadInternalServer() got nullptr for adapter");
    interceptDHCP = dhcpForceEnable || EmuConfig.DEV9.InterceptDHCP;
    if (interceptDHCP) dhcpServer.Init(adapter, ps2IP, mask, gateway);
    dnsServer.Init(adapter);
}

bool NetAdapter::recv(NetPacket* packet) {
    // The internal thread is then the one taker of the servers' replies.
    if (internalRxRunning) return false;
    return InternalServerRecv(packet);
}

bool NetAdapter::send(NetPacket* packet) {
    return InternalServerSend(packet);
}

// DHCP replies go first, and to the broadcast address, because the guest may have no address of
// its own yet. DNS replies go to the address last seen in ps2IPFromPackets. With no reply waiting,
// the packet is left untouched.
bool NetAdapter::InternalServerRecv(NetPacket* out) {
    IP_Payload* reply = dhcpServer.Recv();
    IP_Address destination;
    if (reply) {
        destination = IP_Address::FromInteger(0xFFFFFFFF);
    } else {
        reply = dnsServer.Recv();
        if (!reply) return false;
        destination = IP_Address::FromInteger(ps2IPFromPackets.load());
    }
    WriteToGuest(reply, internalIP(), destination, out);
    InspectRecv(out);
    return true;
}

void NetAdapter::WriteToGuest(IP_Payload* payload, IP_Address source, IP_Address destination, NetPacket* out) {
    auto* ip = new IP_Packet(payload);
    ip->sourceIP = source;
    ip->destinationIP = destination;
    ip->timeToLive = 64;
    EthernetFrame frame(ip);
    std::memcpy(frame.destinationMAC, ps2MAC.data(), 6);
    std::memcpy(frame.sourceMAC, internalMAC.data(), 6);
    frame.protocol = kEtherTypeIPv4;
    frame.WritePacket(out);
}

// True means the frame was meant for the internal host and is used up; false leaves it to the
// caller.
bool NetAdapter::InternalServerSend(NetPacket* packet) {
    EthernetFrame frame(packet);
    if (frame.protocol != kEtherTypeIPv4) return false;
    auto* body = static_cast<PayloadPtr*>(frame.GetPayload());
    IP_Packet ip(body->data, body->length);
    auto* segment = static_cast<IP_PayloadPtr*>(ip.GetPayload());
    std::unique_ptr<UDP_Packet> udp;
    if (ip.protocol == kProtocolUDP) {
        udp = std::make_unique<UDP_Packet>(segment->data, segment->length);
        // Tested before the destination address: a guest looking for a server broadcasts its
        // request, so it would fail the test for the internal address below.
        if (udp->destinationPort == 67 && interceptDHCP) return dhcpServer.Send(udp.get());
    }
    if (ip.destinationIP != internalIP()) return false;
    if (udp) {
        // Stored before the query is handed over, so that the reply finds the address it must go
        // to.
        ps2IPFromPackets = ip.sourceIP.integer();
        if (udp->destinationPort == 53) return dnsServer.Send(udp.get());
    }
    // Anything else sent to the internal host is taken without an answer.
    return true;
}

void NetAdapter::WakeInternal() {
    if (!internalRxRunning) return;
    {
        std::lock_guard lock(internalRxMutex);
        internalRxWake = true;
    }
    internalRxCV.notify_all();
}

void NetAdapter::InternalServerThread() {
    while (internalRxRunning) {
        // Held through the delivery as well. A WakeInternal meanwhile waits until the flag has
        // been cleared and the thread sleeps again, so its wake-up is not lost.
        std::unique_lock lock(internalRxMutex);
        internalRxCV.wait(lock, [this] { return internalRxWake; });
        {
            // The room in the FIFO is asked for and filled under one hold of this lock, so no
            // other deliverer can take it in between. It is taken inside internalRxMutex, an order
            // other code must keep.
            std::lock_guard delivery(rxDeliveryLock);
            NetPacket packet;
            while (rx_fifo_can_rx() && InternalServerRecv(&packet)) rx_process(&packet);
        }
        internalRxWake = false;
    }
}

namespace {
// The UDP datagram of an IPv4 frame, with its IPv4 packet; null for anything else.
struct UdpOf {
    // Declared from the outside in, so that they are destroyed in reverse: the datagram before the
    // packet and frame it was parsed from.
    std::unique_ptr<EthernetFrame> frame;
    std::unique_ptr<IP_Packet> ip;
    std::unique_ptr<UDP_Packet> udp;
    explicit UdpOf(NetPacket* packet) {
        frame = std::make_unique<EthernetFrame>(packet);
        if (frame->protocol != kEtherTypeIPv4) return;
        auto* body = static_cast<PayloadPtr*>(frame->GetPayload());
        ip = std::make_unique<IP_Packet>(body->data, body->length);
        if (ip->protocol != kProtocolUDP) return;
        auto* segment = static_cast<IP_PayloadPtr*>(ip->GetPayload());
        udp = std::make_unique<UDP_Packet>(segment->data, segment->length);
    }
};

void inspect(NetPacket* packet, bool sent, InternalServers::DHCP_Logger& dhcp, InternalServers::DNS_Logger& dns) {
    const auto& cfg = EmuConfig.DEV9;
    // With both logs off the frame is not parsed at all.
    if (!cfg.EthLogDHCP && !cfg.EthLogDNS) return;
    UdpOf d(packet);
    if (!d.udp) return;
    // The server's side of the exchange: a DHCP reply from port 67 to port 68 is known by its
    // source port, the request by its destination port. The address logged is taken from the same
    // side.
    const u16 port = sent ? d.udp->destinationPort : d.udp->sourcePort;
    const IP_Address& a = sent ? d.ip->destinationIP : d.ip->sourceIP;
    if (cfg.EthLogDNS && port == 53) {
        LogInfo(sent ? "DEV9: DNS: Packet Sent To %i.%i.%i.%i" : "DEV9: DNS: Packet Sent From %i.%i.%i.%i", a.bytes[0],
                a.bytes[1], a.bytes[2], a.bytes[3]);
        dns.Inspect(d.udp.get());
    }
    if (cfg.EthLogDHCP && port == 67) {
        LogInfo(sent ? "DEV9: DHCP: Packet Sent To %i.%i.%i.%i" : "DEV9: DHCP: Packet Sent From %i.%i.%i.%i",
                a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]);
        dhcp.Inspect(d.udp.get());
    }
}
} // namespace

void NetAdapter::InspectSend(NetPacket* packet) {
    inspect(packet, true, dhcpLogger, dnsLogger);
}

void NetAdapter::InspectRecv(NetPacket* packet) {
    inspect(packet, false, dhcpLogger, dnsLogger);
}
