#pragma once
// DNS messages carried in UDP: names held as dotted text, read through compression pointers, written
// without compression.

#include "core/DEV9/packets/Payload.h"

#include <string>
#include <vector>

namespace PacketReader::IP::UDP::DNS {

// A name at *offset of the message (pointers counted from its start), the offset moved past it. Pointer
// hops and the name's length are bounded, so a hostile message ends the name instead of looping.
void ReadDNSString(const Reader& message, int* offset, std::string* name);
// The name as labels, empty pieces (leading, trailing or doubled dots) skipped, ending with a 0 byte.
void WriteDNSString(u8* buffer, int* offset, const std::string& name);
// The bytes WriteDNSString writes for the name.
int DNSStringLength(const std::string& name);

class DNS_QuestionEntry {
public:
    DNS_QuestionEntry(std::string name, u16 type, u16 dnsClass) : name(std::move(name)), type(type), dnsClass(dnsClass) {}
    DNS_QuestionEntry(const Reader& message, int* offset);
    virtual int GetLength() const { return DNSStringLength(name) + 4; }
    virtual void WriteBytes(u8* buffer, int* offset) const;
    virtual ~DNS_QuestionEntry() = default;
    std::string name;
    u16 type = 0;
    u16 dnsClass = 0;
};

class DNS_ResponseEntry : public DNS_QuestionEntry {
public:
    DNS_ResponseEntry(std::string name, u16 type, u16 dnsClass, std::vector<u8> data, u32 ttl)
        : DNS_QuestionEntry(std::move(name), type, dnsClass), timeToLive(ttl), data(std::move(data)) {}
    DNS_ResponseEntry(const Reader& message, int* offset);
    int GetLength() const override { return DNS_QuestionEntry::GetLength() + 6 + static_cast<int>(data.size()); }
    void WriteBytes(u8* buffer, int* offset) const override;
    u32 timeToLive = 0;
    std::vector<u8> data;
};

class DNS_Packet : public Payload {
public:
    DNS_Packet() = default;
    DNS_Packet(const u8* buffer, int length);
    int GetLength() override;
    void WriteBytes(u8* buffer, int* offset) override;
    Payload* Clone() const override { return new DNS_Packet(*this); }

    bool GetQR() const { return flags1 & 0x80; }
    void SetQR(bool v) { bit(flags1, 0x80, v); }
    u8 GetOpCode() const { return (flags1 >> 3) & 0xF; }
    void SetOpCode(u8 v) { flags1 = static_cast<u8>((flags1 & ~0x78) | ((v & 0xF) << 3)); }
    bool GetAA() const { return flags1 & 0x04; }
    void SetAA(bool v) { bit(flags1, 0x04, v); }
    bool GetTC() const { return flags1 & 0x02; }
    void SetTC(bool v) { bit(flags1, 0x02, v); }
    bool GetRD() const { return flags1 & 0x01; }
    void SetRD(bool v) { bit(flags1, 0x01, v); }
    bool GetRA() const { return flags2 & 0x80; }
    void SetRA(bool v) { bit(flags2, 0x80, v); }
    bool GetZ() const { return flags2 & 0x40; }
    bool GetAD() const { return flags2 & 0x20; }
    void SetAD(bool v) { bit(flags2, 0x20, v); }
    bool GetCD() const { return flags2 & 0x10; }
    void SetCD(bool v) { bit(flags2, 0x10, v); }
    u8 GetRCode() const { return flags2 & 0xF; }
    void SetRCode(u8 v) { flags2 = static_cast<u8>((flags2 & 0xF0) | (v & 0xF)); }

    u16 id = 0;
    u8 flags1 = 0;
    u8 flags2 = 0;
    std::vector<DNS_QuestionEntry> questions;
    std::vector<DNS_ResponseEntry> answers, authorities, additional;

private:
    static void bit(u8& field, u8 mask, bool v) { field = v ? static_cast<u8>(field | mask) : static_cast<u8>(field & ~mask); }
};

} // namespace PacketReader::IP::UDP::DNS
