// Frames as the guest's stack sends them to the adapter: from its address and MAC to the adapter's own, built
// by the packet classes.
#pragma once

#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/smap/NetAdapter.h"

#include <array>
#include <cstring>
#include <vector>

namespace dev9_test {

inline IP_Address ip(u8 a, u8 b, u8 c, u8 d) {
    IP_Address r;
    r.bytes[0] = a, r.bytes[1] = b, r.bytes[2] = c, r.bytes[3] = d;
    return r;
}
inline const IP_Address kGuest = ip(192, 0, 2, 100);
inline constexpr std::array<u8, 6> kGuestMac{0x00, 0x04, 0x1F, 0x82, 0x30, 0x31};

inline NetPacket frame(PacketReader::Payload* body, u16 etherType) {
    PacketReader::EthernetFrame f(body);
    std::memcpy(f.destinationMAC, NetAdapter::internalMAC.data(), 6);
    std::memcpy(f.sourceMAC, kGuestMac.data(), 6);
    f.protocol = etherType;
    NetPacket out;
    f.WritePacket(&out);
    return out;
}

inline NetPacket ipv4(PacketReader::IP::IP_Payload* segment, IP_Address to) {
    auto* p = new PacketReader::IP::IP_Packet(segment);
    p->sourceIP = kGuest;
    p->destinationIP = to;
    p->timeToLive = 64;
    return frame(p, PacketReader::kEtherTypeIPv4);
}

// The guest's TCP segment without data from port `from` to 203.0.113.2 port `to`: a SYN with `synOptions`,
// else an acknowledgement (with a FIN when `fin`).
struct GuestSegment {
    u16 from;
    u16 to;
    u16 window = 65535;
    bool fin = false;
    std::vector<PacketReader::IP::BaseOption*> (*synOptions)() = [] {
        return std::vector<PacketReader::IP::BaseOption*>{new PacketReader::IP::TCP::TCPopMSS(1460)};
    };
    NetPacket operator()(u32 seq, u32 ack, bool syn) const {
        auto* t = new PacketReader::IP::TCP::TCP_Packet(new PacketReader::PayloadData(0));
        t->sourcePort = from;
        t->destinationPort = to;
        t->sequenceNumber = seq;
        t->acknowledgementNumber = ack;
        t->windowSize = window;
        t->SetSYN(syn);
        t->SetACK(!syn);
        t->SetFIN(fin);
        if (syn) t->options = synOptions();
        return ipv4(t, ip(203, 0, 113, 2));
    }
};

} // namespace dev9_test
