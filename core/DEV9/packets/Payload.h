#pragma once
// The DEV9 network's packet classes share this ground: the frame record between the SMAP controller and the
// network back ends, IPv4 addresses in network order, payloads that point into a received frame or own
// their bytes, the IPv4 payload and option interfaces, and the Internet checksum. Multi-byte header fields
// are held in host order and turned big-endian only in a buffer.

#include "common/Types.h"

#include <cstring>
#include <memory>

inline constexpr int kNetPacketBufferSize = 2044;

struct NetPacket {
    int size = 0;
    u8 buffer[kNetPacketBufferSize] = {};
};

// Four bytes as on the wire; 0 is "not set".
struct IP_Address {
    u8 bytes[4] = {};
    u32 integer() const {
        u32 v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    static IP_Address FromInteger(u32 v) {
        IP_Address a;
        std::memcpy(a.bytes, &v, 4);
        return a;
    }
    bool operator==(const IP_Address& o) const { return integer() == o.integer(); }
    bool operator!=(const IP_Address& o) const { return !(*this == o); }
};

namespace PacketReader {

// Checked reads of a received buffer: a field past the readable bytes reads as zero, so a short packet is
// built from what it holds.
struct Reader {
    const u8* data;
    int length;
    bool Has(int offset, int bytes) const { return offset >= 0 && bytes >= 0 && offset <= length - bytes; }
    u8 U8(int offset) const { return Has(offset, 1) ? data[offset] : 0; }
    u16 U16(int offset) const { return static_cast<u16>(U8(offset) << 8 | U8(offset + 1)); }
    u32 U32(int offset) const { return static_cast<u32>(U16(offset)) << 16 | U16(offset + 2); }
    // Copies what is readable of [offset, offset + bytes) and zero-fills the rest.
    void Bytes(int offset, void* out, int bytes) const;
};

// Big-endian writes into an output buffer at *offset, advancing it.
// Inline: every header field of every frame goes through them.
namespace NetLib {
inline void WriteU8(u8* buffer, int* offset, u8 value) {
    buffer[(*offset)++] = value;
}
inline void WriteU16(u8* buffer, int* offset, u16 value) {
    buffer[*offset] = static_cast<u8>(value >> 8);
    buffer[*offset + 1] = static_cast<u8>(value);
    *offset += 2;
}
inline void WriteU32(u8* buffer, int* offset, u32 value) {
    WriteU16(buffer, offset, static_cast<u16>(value >> 16));
    WriteU16(buffer, offset, static_cast<u16>(value));
}
inline void WriteBytes(u8* buffer, int* offset, const void* data, int length) {
    if (length <= 0) return;
    std::memmove(buffer + *offset, data, static_cast<size_t>(length));
    *offset += length;
}
inline void WriteZeros(u8* buffer, int* offset, int length) {
    if (length <= 0) return;
    std::memset(buffer + *offset, 0, static_cast<size_t>(length));
    *offset += length;
}
} // namespace NetLib

class Payload {
public:
    virtual int GetLength() = 0;
    virtual void WriteBytes(u8* buffer, int* offset) = 0;
    virtual Payload* Clone() const = 0;
    virtual ~Payload() = default;
};

// Bytes of a buffer that outlives it.
class PayloadPtr : public Payload {
public:
    PayloadPtr(const u8* data, int length) : data(data), length(length < 0 ? 0 : length) {}
    int GetLength() override { return length; }
    void WriteBytes(u8* buffer, int* offset) override;
    Payload* Clone() const override;
    const u8* data;
    int length;
};

class PayloadData : public Payload {
public:
    explicit PayloadData(int length);
    int GetLength() override { return length; }
    void WriteBytes(u8* buffer, int* offset) override;
    Payload* Clone() const override;
    std::unique_ptr<u8[]> data;
    int length;
};

// The body of a frame edited in place: writing it moves nothing.
class PayloadPtrEditor : public Payload {
public:
    PayloadPtrEditor(u8* data, int length) : data(data), length(length < 0 ? 0 : length) {}
    int GetLength() override { return length; }
    void WriteBytes(u8*, int*) override {}
    Payload* Clone() const override;
    u8* data;
    int length;
};

// The one's-complement sum of `data` as big-endian 16-bit words (an odd last byte padded with zero) added
// to `initial`, folded to 16 bits. Sums of pieces of even length add up to the sum of their joining.
u16 OnesComplementSum(const u8* data, int length, u16 initial = 0);
// The checksum field for `data`: the complement of its sum.
u16 InternetChecksum(const u8* data, int length);

namespace IP {

class IP_Payload {
public:
    virtual int GetLength() = 0;
    virtual void WriteBytes(u8* buffer, int* offset) = 0;
    virtual u8 GetProtocol() = 0;
    virtual bool VerifyChecksum(IP_Address source, IP_Address destination) = 0;
    virtual void CalculateChecksum(IP_Address source, IP_Address destination) = 0;
    // Sets the checksum of the segment just written at `bytes` (`length` of them), in them and in the
    // object. This one calculates it and writes the segment again; TCP, UDP and ICMP sum the written bytes.
    virtual void ChecksumWritten(u8* bytes, int length, IP_Address source, IP_Address destination) {
        CalculateChecksum(source, destination);
        int offset = 0;
        WriteBytes(bytes, &offset);
    }
    virtual IP_Payload* Clone() const = 0;
    virtual ~IP_Payload() = default;
};

// The one's-complement sum of the IPv4 pseudo-header of a `length`-byte segment of `protocol`.
u16 PseudoHeaderSum(IP_Address source, IP_Address destination, u8 protocol, int length);
// The checksum of a segment as written at `bytes`, its field at `field` counted as zero, over `initial`
// (the pseudo-header's sum, or 0); written into the field and returned.
u16 ChecksumInPlace(u8* bytes, int length, int field, u16 initial);

// The one's-complement sum of a TCP or UDP segment over the IPv4 pseudo-header (addresses, protocol, the
// segment's length), padded to whole words: 0 over a segment that carries a correct checksum.
u16 PseudoHeaderChecksum(IP_Payload& segment, IP_Address source, IP_Address destination);

class IP_PayloadPtr : public IP_Payload {
public:
    IP_PayloadPtr(const u8* data, int length, u8 protocol)
        : data(data), length(length < 0 ? 0 : length), protocol(protocol) {}
    int GetLength() override { return length; }
    void WriteBytes(u8* buffer, int* offset) override;
    u8 GetProtocol() override { return protocol; }
    bool VerifyChecksum(IP_Address, IP_Address) override { return false; }
    void CalculateChecksum(IP_Address, IP_Address) override {}
    void ChecksumWritten(u8*, int, IP_Address, IP_Address) override {}
    IP_Payload* Clone() const override;
    const u8* data;
    int length;
    u8 protocol;
};

class IP_PayloadData : public IP_Payload {
public:
    IP_PayloadData(int length, u8 protocol);
    int GetLength() override { return length; }
    void WriteBytes(u8* buffer, int* offset) override;
    u8 GetProtocol() override { return protocol; }
    bool VerifyChecksum(IP_Address, IP_Address) override { return false; }
    void CalculateChecksum(IP_Address, IP_Address) override {}
    void ChecksumWritten(u8*, int, IP_Address, IP_Address) override {}
    IP_Payload* Clone() const override;
    std::unique_ptr<u8[]> data;
    int length;
    u8 protocol;
};

class BaseOption {
public:
    // The option's bytes on the wire, code and length included: up to 257 for a DHCP option.
    virtual int GetLength() = 0;
    virtual u8 GetCode() = 0;
    virtual void WriteBytes(u8* buffer, int* offset) = 0;
    virtual BaseOption* Clone() const = 0;
    virtual ~BaseOption() = default;
};

class IPOption : public BaseOption {};

} // namespace IP
} // namespace PacketReader
