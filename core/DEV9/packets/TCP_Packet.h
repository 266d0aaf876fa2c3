/*
 * Reads a TCP segment from raw bytes or builds one around a payload, lets its fields and flags be
 * changed, and writes it out again. The options hang off the packet as BaseOption pointers, each
 * able to give its size, write its bytes and clone itself. GetLength renews the header length and
 * data offset from the options, and WriteBytes relies on both, so GetLength comes first once the
 * options have changed. CalculateChecksum sums the packet object, while ChecksumWritten works on
 * bytes that have already been written.
 */
#pragma once
// TCP segments carried in IPv4, with their MSS, window-scale, timestamp, no-operation and unknown options.

#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/Payload.h"

#include <vector>

namespace PacketReader::IP::TCP {

class TCPopNOP : public BaseOption {
public:
    int GetLength() override { return 1; }
    u8 GetCode() override { return 1; }
    void WriteBytes(u8* buffer, int* offset) override { NetLib::WriteU8(buffer, offset, 1); }
    BaseOption* Clone() const override { return new TCPopNOP(*this); }
};

class TCPopMSS : public BaseOption {
public:
    explicit TCPopMSS(u16 mss) : maxSegmentSize(mss) {}
    // The offset is that of the kind byte, so the value starts two bytes further on.
    TCPopMSS(const Reader& r, int offset) : maxSegmentSize(r.U16(offset + 2)) {}
    int GetLength() override { return 4; }
    u8 GetCode() override { return 2; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new TCPopMSS(*this); }
    u16 maxSegmentSize;
};

class TCPopWS : public BaseOption {
public:
    explicit TCPopWS(u8 ws) : windowScale(ws) {}
    TCPopWS(const Reader& r, int offset) : windowScale(r.U8(offset + 2)) {}
    int GetLength() override { return 3; }
    u8 GetCode() override { return 3; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new TCPopWS(*this); }
    u8 windowScale;
};

class TCPopTS : public BaseOption {
public:
    TCPopTS(u32 sender, u32 echo) : senderTimeStamp(sender), echoTimeStamp(echo) {}
    // The two 4-byte stamps, at 2 and 6 from the kind byte, fill out the 10 bytes that GetLength
    // gives.
    TCPopTS(const Reader& r, int offset) : senderTimeStamp(r.U32(offset + 2)), echoTimeStamp(r.U32(offset + 6)) {}
    int GetLength() override { return 10; }
    u8 GetCode() override { return 8; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new TCPopTS(*this); }
    u32 senderTimeStamp, echoTimeStamp;
};

class TCP_Packet : public IP_Payload {
public:
    // Takes ownership of the payload. The data offset byte stays 0 until GetLength works it out.
    explicit TCP_Packet(Payload* payload) : payload(payload) {}
    TCP_Packet(const u8* buffer, int length);
    ~TCP_Packet() override;
    TCP_Packet(const TCP_Packet& other);
    // A memberwise assignment would leave two packets deleting the same payload and options.
    TCP_Packet& operator=(const TCP_Packet&) = delete;

    int GetLength() override;
    void WriteBytes(u8* buffer, int* offset) override;
    u8 GetProtocol() override { return 6; }
    bool VerifyChecksum(IP_Address source, IP_Address destination) override;
    void CalculateChecksum(IP_Address source, IP_Address destination) override;
    void ChecksumWritten(u8* bytes, int length, IP_Address source, IP_Address destination) override;
    IP_Payload* Clone() const override { return new TCP_Packet(*this); }
    Payload* GetPayload() { return payload; }
    int GetHeaderLength() const { return headerLength; }

    bool GetURG() const { return flags & 0x20; }
    void SetACK(bool v) { set(0x10, v); }
    bool GetACK() const { return flags & 0x10; }
    void SetPSH(bool v) { set(0x08, v); }
    bool GetPSH() const { return flags & 0x08; }
    bool GetRST() const { return flags & 0x04; }
    void SetRST(bool v) { set(0x04, v); }
    bool GetSYN() const { return flags & 0x02; }
    void SetSYN(bool v) { set(0x02, v); }
    bool GetFIN() const { return flags & 0x01; }
    void SetFIN(bool v) { set(0x01, v); }

    u16 sourcePort = 0;
    u16 destinationPort = 0;
    u32 sequenceNumber = 0;
    u32 acknowledgementNumber = 0;
    u8 dataOffsetAndNS = 0;
    u8 flags = 0;
    u16 windowSize = 0;
    u16 checksum = 0;
    u16 urgentPointer = 0;
    // Owned by the packet: the destructor deletes each entry, so an option must come from new and
    // belong to one packet.
    std::vector<BaseOption*> options;

private:
    // Changes one flag and leaves the others alone: setting 0x10 on flags of 0x02 gives 0x12.
    void set(u8 bit, bool v) { flags = v ? static_cast<u8>(flags | bit) : static_cast<u8>(flags & ~bit); }
    void ReComputeHeaderLength();
    int headerLength = 20;
    Payload* payload;
};

} // namespace PacketReader::IP::TCP
