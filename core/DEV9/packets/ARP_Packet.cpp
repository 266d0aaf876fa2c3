// ARP messages, read from what the body holds.
#include "core/DEV9/packets/ARP_Packet.h"

namespace PacketReader::ARP {

ARP_Packet::ARP_Packet(u8 hwAddrLen, u8 procAddrLen)
    : hardwareAddressSize(hwAddrLen), protocolAddressSize(procAddrLen), senderHardwareAddress(hwAddrLen),
      senderProtocolAddress(procAddrLen), targetHardwareAddress(hwAddrLen), targetProtocolAddress(procAddrLen) {}

ARP_Packet::ARP_Packet(const u8* buffer, int length) {
    const Reader r{buffer, length};
    hardwareType = r.U16(0);
    protocol = r.U16(2);
    hardwareAddressSize = r.U8(4);
    protocolAddressSize = r.U8(5);
    op = r.U16(6);
    int offset = 8;
    for (auto* a : {&senderHardwareAddress, &senderProtocolAddress, &targetHardwareAddress, &targetProtocolAddress}) {
        const int n = a == &senderHardwareAddress || a == &targetHardwareAddress ? hardwareAddressSize : protocolAddressSize;
        a->resize(static_cast<size_t>(n));
        r.Bytes(offset, a->data(), n);
        offset += n;
    }
}

int ARP_Packet::GetLength() {
    return 8 + 2 * (hardwareAddressSize + protocolAddressSize);
}

void ARP_Packet::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU16(buffer, offset, hardwareType);
    NetLib::WriteU16(buffer, offset, protocol);
    NetLib::WriteU8(buffer, offset, hardwareAddressSize);
    NetLib::WriteU8(buffer, offset, protocolAddressSize);
    NetLib::WriteU16(buffer, offset, op);
    for (const auto* a : {&senderHardwareAddress, &senderProtocolAddress, &targetHardwareAddress, &targetProtocolAddress})
        NetLib::WriteBytes(buffer, offset, a->data(), static_cast<int>(a->size()));
}

Payload* ARP_Packet::Clone() const {
    return new ARP_Packet(*this);
}

} // namespace PacketReader::ARP
