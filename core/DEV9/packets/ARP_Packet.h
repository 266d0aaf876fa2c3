#pragma once
// ARP messages: an owning packet with its four address arrays, and an editor over a frame's body.

#include "core/DEV9/packets/Payload.h"

#include <vector>

namespace PacketReader::ARP {

class ARP_Packet : public Payload {
public:
    ARP_Packet(u8 hwAddrLen, u8 procAddrLen);
    ARP_Packet(const u8* buffer, int length);
    int GetLength() override;
    void WriteBytes(u8* buffer, int* offset) override;
    Payload* Clone() const override;

    u16 hardwareType = 0;
    u16 protocol = 0;
    u8 hardwareAddressSize = 0;
    u8 protocolAddressSize = 0;
    u16 op = 0;
    std::vector<u8> senderHardwareAddress, senderProtocolAddress, targetHardwareAddress, targetProtocolAddress;
};

// Addresses of an ARP body still in its frame; null when the body is too short to hold them.
class ARP_PacketEditor {
public:
    explicit ARP_PacketEditor(PayloadPtr* payload) : data(const_cast<u8*>(payload->data)), length(payload->length) {}
    explicit ARP_PacketEditor(PayloadPtrEditor* payload) : data(payload->data), length(payload->length) {}
    u8 HardwareAddressSize() const { return length > 4 ? data[4] : 0; }
    u8 ProtocolAddressSize() const { return length > 5 ? data[5] : 0; }
    u8* SenderHardwareAddress() { return at(8, HardwareAddressSize()); }
    u8* SenderProtocolAddress() { return at(8 + HardwareAddressSize(), ProtocolAddressSize()); }
    u8* TargetHardwareAddress() { return at(8 + HardwareAddressSize() + ProtocolAddressSize(), HardwareAddressSize()); }
    u8* TargetProtocolAddress() {
        return at(8 + 2 * HardwareAddressSize() + ProtocolAddressSize(), ProtocolAddressSize());
    }
    int GetLength() const { return 8 + 2 * HardwareAddressSize() + 2 * ProtocolAddressSize(); }

private:
    u8* at(int offset, int bytes) { return length >= 8 && offset + bytes <= length ? data + offset : nullptr; }
    u8* data;
    int length;
};

} // namespace PacketReader::ARP
