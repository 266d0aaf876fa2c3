#pragma once
// ICMP messages carried in IPv4: echo requests and replies, and the errors that quote an IPv4 header.

#include "core/DEV9/packets/Payload.h"

namespace PacketReader::IP::ICMP {

class ICMP_Packet : public IP_Payload {
public:
    explicit ICMP_Packet(Payload* payload) : payload(payload) {}
    ICMP_Packet(const u8* buffer, int length);
    ~ICMP_Packet() override { delete payload; }
    ICMP_Packet(const ICMP_Packet& other);
    ICMP_Packet& operator=(const ICMP_Packet&) = delete;

    int GetLength() override { return payload->GetLength() + 8; }
    void WriteBytes(u8* buffer, int* offset) override;
    u8 GetProtocol() override { return 1; }
    bool VerifyChecksum(IP_Address source, IP_Address destination) override;
    void CalculateChecksum(IP_Address source, IP_Address destination) override;
    void ChecksumWritten(u8* bytes, int length, IP_Address source, IP_Address destination) override;
    IP_Payload* Clone() const override { return new ICMP_Packet(*this); }
    Payload* GetPayload() { return payload; }

    u8 type = 0;
    u8 code = 0;
    u16 checksum = 0;
    u8 headerData[4] = {};

private:
    u16 Sum();
    Payload* payload;
};

} // namespace PacketReader::IP::ICMP
