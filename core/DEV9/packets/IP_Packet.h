#pragma once
// The IPv4 datagram around an ICMP, TCP or UDP segment, with its no-operation, router-alert and unknown
// options; writing always refreshes the header's and the segment's checksums.

#include "core/DEV9/packets/Payload.h"

#include <vector>

namespace PacketReader::IP {

inline constexpr u8 kProtocolICMP = 1, kProtocolTCP = 6, kProtocolUDP = 17;

class IPopNOP : public IPOption {
public:
    int GetLength() override { return 1; }
    u8 GetCode() override { return 1; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new IPopNOP(*this); }
};

class IPopRouterAlert : public IPOption {
public:
    explicit IPopRouterAlert(u16 value) : value(value) {}
    IPopRouterAlert(const Reader& r, int offset) : value(r.U16(offset + 2)) {}
    int GetLength() override { return 4; }
    u8 GetCode() override { return 148; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new IPopRouterAlert(*this); }
    u16 value;
};

// An option kept as its raw bytes (IPv4, and TCP options of unknown kinds).
class IPopUnk : public IPOption {
public:
    IPopUnk(const Reader& r, int offset);
    int GetLength() override { return length; }
    u8 GetCode() override { return code; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new IPopUnk(*this); }
    u8 code;
    u8 length;
    std::vector<u8> value;
};

class IP_Packet : public Payload {
public:
    explicit IP_Packet(IP_Payload* payload);
    // `quiet` when the packet is a header quoted in an ICMP error, shorter than it says.
    IP_Packet(const u8* buffer, int length, bool quiet = false);
    ~IP_Packet() override;
    IP_Packet(const IP_Packet& other);
    IP_Packet& operator=(const IP_Packet&) = delete;

    int GetLength() override;
    void WriteBytes(u8* buffer, int* offset) override;
    Payload* Clone() const override { return new IP_Packet(*this); }
    IP_Payload* GetPayload() { return payload; }
    int GetHeaderLength() const { return headerLength; }
    void CalculateChecksum();
    bool VerifyChecksum();

    u8 version = 0x40;
    int headerLength = 20;
    u8 typeOfService = 0;
    u16 identification = 0;
    u8 fragment[2] = {};
    u8 timeToLive = 0;
    u8 protocol = 0;
    u16 checksum = 0;
    IP_Address sourceIP;
    IP_Address destinationIP;
    std::vector<IPOption*> options;

private:
    void ReComputeHeaderLength();
    u16 HeaderSum(bool with_checksum);
    void WriteHeader(u8* buffer, int* offset, u16 checksum_field);
    IP_Payload* payload;
};

// Options' total length rounded to whole words of a header: shared by IPv4 and TCP.
int OptionsHeaderLength(const std::vector<BaseOption*>& options);

} // namespace PacketReader::IP
