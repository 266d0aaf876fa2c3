// Frames as the guest's stack sends them to the adapter: from its address and MAC to the adapter's own, built
// by the packet classes.
#pragma once

#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/smap/NetAdapter.h"

#include <array>
#include <cstring>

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

} // namespace dev9_test
