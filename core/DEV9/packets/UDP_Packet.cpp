// UDP datagrams, summed over the IPv4 pseudo-header.
#include "core/DEV9/packets/UDP_Packet.h"

#include "common/Console.h"

#include <algorithm>
#include <vector>

namespace PacketReader::IP::UDP {

UDP_Packet::UDP_Packet(const u8* buffer, int length) {
    const Reader r{buffer, std::max(length, 0)};
    sourcePort = r.U16(0);
    destinationPort = r.U16(2);
    int declared = r.U16(4);
    checksum = r.U16(6);
    // A declared length beyond the received bytes is cut to them: 100 declared with 60 received
    // leaves a payload of 52. A smaller declared length keeps the trailing bytes out of the
    // payload.
    if (r.length < declared) {
        LogError("DEV9: UDP_Packet: Unexpected Length");
        declared = r.length;
    }
    payload = new PayloadPtr(buffer + std::min(8, r.length), declared - 8);
}

void UDP_Packet::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU16(buffer, offset, sourcePort);
    NetLib::WriteU16(buffer, offset, destinationPort);
    NetLib::WriteU16(buffer, offset, static_cast<u16>(GetLength()));
    NetLib::WriteU16(buffer, offset, checksum);
    payload->WriteBytes(buffer, offset);
}

void UDP_Packet::CalculateChecksum(IP_Address source, IP_Address destination) {
    // The sum takes in this field, so an old value must not be left in it.
    checksum = 0;
    checksum = PseudoHeaderChecksum(*this, source, destination);
    // 0 on the wire means "no checksum"; its one's-complement twin carries the same sum.
    if (checksum == 0) checksum = 0xFFFF;
}

bool UDP_Packet::VerifyChecksum(IP_Address source, IP_Address destination) {
    // The stored checksum is part of the sum, so an undamaged datagram comes to 0.
    return PseudoHeaderChecksum(*this, source, destination) == 0;
}

void UDP_Packet::ChecksumWritten(u8* bytes, int length, IP_Address source, IP_Address destination) {
    checksum = ChecksumInPlace(bytes, length, 6, PseudoHeaderSum(source, destination, 17, length));
    // The substitute for 0 has to go into the written bytes as well as the field, or the two would
    // differ. Both bytes are 0xFF, so byte order does not matter.
    if (checksum == 0) {
        checksum = 0xFFFF;
        bytes[6] = bytes[7] = 0xFF;
    }
}

} // namespace PacketReader::IP::UDP
