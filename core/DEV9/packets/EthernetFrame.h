#pragma once
// The Ethernet frame: read from a NetPacket with a pointer payload over its body, or built around a payload
// and written into one; the editor rewrites addresses of a frame in place.

#include "core/DEV9/packets/Payload.h"

namespace PacketReader {

inline constexpr u16 kEtherTypeIPv4 = 0x0800, kEtherTypeARP = 0x0806;

class EthernetFrame {
public:
    explicit EthernetFrame(Payload* payload);
    explicit EthernetFrame(const NetPacket* packet);
    ~EthernetFrame();
    EthernetFrame(const EthernetFrame&) = delete;
    EthernetFrame& operator=(const EthernetFrame&) = delete;

    Payload* GetPayload() { return payload; }
    void WritePacket(NetPacket* out);

    u8 destinationMAC[6] = {};
    u8 sourceMAC[6] = {};
    u16 protocol = 0;
    int headerLength = 14;

private:
    Payload* payload;
};

class EthernetFrameEditor {
public:
    explicit EthernetFrameEditor(NetPacket* packet);
    void SetDestinationMAC(const u8* mac);
    const u8* GetSourceMAC() const { return packet->buffer + 6; }
    void SetSourceMAC(const u8* mac);
    u16 GetProtocol() const;
    PayloadPtrEditor* GetPayload() { return &payload; }

    int headerLength = 14;

private:
    NetPacket* packet;
    PayloadPtrEditor payload;
};

} // namespace PacketReader
