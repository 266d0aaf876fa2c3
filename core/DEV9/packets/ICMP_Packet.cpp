// ICMP messages; ICMP has no pseudo-header, so the addresses are not summed.
#include "core/DEV9/packets/ICMP_Packet.h"

#include <algorithm>
#include <vector>

namespace PacketReader::IP::ICMP {

ICMP_Packet::ICMP_Packet(const u8* buffer, int length) {
    const Reader r{buffer, std::max(length, 0)};
    type = r.U8(0);
    code = r.U8(1);
    checksum = r.U16(2);
    r.Bytes(4, headerData, 4);
    payload = new PayloadPtr(buffer + std::min(8, r.length), r.length - 8);
}

ICMP_Packet::ICMP_Packet(const ICMP_Packet& other)
    : IP_Payload(), type(other.type), code(other.code), checksum(other.checksum), payload(other.payload->Clone()) {
    std::memcpy(headerData, other.headerData, 4);
}

void ICMP_Packet::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, type);
    NetLib::WriteU8(buffer, offset, code);
    NetLib::WriteU16(buffer, offset, checksum);
    NetLib::WriteBytes(buffer, offset, headerData, 4);
    payload->WriteBytes(buffer, offset);
}

u16 ICMP_Packet::Sum() {
    const int length = GetLength();
    std::vector<u8> scratch(static_cast<size_t>(length + (length & 1)));
    int offset = 0;
    WriteBytes(scratch.data(), &offset);
    return InternetChecksum(scratch.data(), static_cast<int>(scratch.size()));
}

void ICMP_Packet::CalculateChecksum(IP_Address, IP_Address) {
    checksum = 0;
    checksum = Sum();
}

bool ICMP_Packet::VerifyChecksum(IP_Address, IP_Address) {
    return Sum() == 0;
}

void ICMP_Packet::ChecksumWritten(u8* bytes, int length, IP_Address, IP_Address) {
    checksum = ChecksumInPlace(bytes, length, 2, 0);
}

} // namespace PacketReader::IP::ICMP
