/*
 * Holds one UDP datagram, either parsed from received bytes or wrapped round a payload for
 * sending. The length is worked out from the payload whenever it is asked for, so there is no
 * stored length to keep in step. WriteBytes puts out the checksum as it stands, so it is either
 * calculated beforehand or set in the written bytes afterwards by ChecksumWritten.
 */
#pragma once
// UDP datagrams carried in IPv4: the internal servers' traffic and the UDP sessions'.

#include "core/DEV9/packets/Payload.h"

namespace PacketReader::IP::UDP {

class UDP_Packet : public IP_Payload {
public:
    explicit UDP_Packet(Payload* payload) : payload(payload) {}
    UDP_Packet(const u8* buffer, int length);
    ~UDP_Packet() override { delete payload; }
    // Clones the payload, because each packet deletes its own.
    UDP_Packet(const UDP_Packet& other)
        : IP_Payload(), sourcePort(other.sourcePort), destinationPort(other.destinationPort), checksum(other.checksum),
          payload(other.payload->Clone()) {}
    UDP_Packet& operator=(const UDP_Packet&) = delete;

    int GetLength() override { return payload->GetLength() + 8; }
    void WriteBytes(u8* buffer, int* offset) override;
    u8 GetProtocol() override { return 17; }
    bool VerifyChecksum(IP_Address source, IP_Address destination) override;
    void CalculateChecksum(IP_Address source, IP_Address destination) override;
    void ChecksumWritten(u8* bytes, int length, IP_Address source, IP_Address destination) override;
    IP_Payload* Clone() const override { return new UDP_Packet(*this); }
    Payload* GetPayload() { return payload; }

    u16 sourcePort = 0;
    u16 destinationPort = 0;
    u16 checksum = 0;

private:
    Payload* payload;
};

} // namespace PacketReader::IP::UDP
