// Payload variants, the checked reader and the Internet checksum.
#include "core/DEV9/packets/Payload.h"

#include <algorithm>
#include <vector>

namespace PacketReader {

void Reader::Bytes(int offset, void* out, int bytes) const {
    if (bytes <= 0) return;
    std::memset(out, 0, static_cast<size_t>(bytes));
    if (offset < 0 || offset >= length) return;
    const int n = std::min(bytes, length - offset);
    std::memcpy(out, data + offset, static_cast<size_t>(n));
}

namespace NetLib {
void WriteU8(u8* buffer, int* offset, u8 value) {
    buffer[(*offset)++] = value;
}
void WriteU16(u8* buffer, int* offset, u16 value) {
    WriteU8(buffer, offset, static_cast<u8>(value >> 8));
    WriteU8(buffer, offset, static_cast<u8>(value));
}
void WriteU32(u8* buffer, int* offset, u32 value) {
    WriteU16(buffer, offset, static_cast<u16>(value >> 16));
    WriteU16(buffer, offset, static_cast<u16>(value));
}
void WriteBytes(u8* buffer, int* offset, const void* data, int length) {
    if (length <= 0) return;
    std::memmove(buffer + *offset, data, static_cast<size_t>(length));
    *offset += length;
}
void WriteZeros(u8* buffer, int* offset, int length) {
    if (length <= 0) return;
    std::memset(buffer + *offset, 0, static_cast<size_t>(length));
    *offset += length;
}
} // namespace NetLib

void PayloadPtr::WriteBytes(u8* buffer, int* offset) {
    if (buffer == data) return; // already in place
    NetLib::WriteBytes(buffer, offset, data, length);
}

Payload* PayloadPtr::Clone() const {
    auto* copy = new PayloadData(length);
    if (length > 0) std::memcpy(copy->data.get(), data, static_cast<size_t>(length));
    return copy;
}

PayloadData::PayloadData(int length) : length(length < 0 ? 0 : length) {
    if (this->length > 0) data = std::make_unique<u8[]>(static_cast<size_t>(this->length));
}

void PayloadData::WriteBytes(u8* buffer, int* offset) {
    if (length == 0) return;
    NetLib::WriteBytes(buffer, offset, data.get(), length);
}

Payload* PayloadData::Clone() const {
    auto* copy = new PayloadData(length);
    if (length > 0) std::memcpy(copy->data.get(), data.get(), static_cast<size_t>(length));
    return copy;
}

Payload* PayloadPtrEditor::Clone() const {
    auto* copy = new PayloadData(length);
    if (length > 0) std::memcpy(copy->data.get(), data, static_cast<size_t>(length));
    return copy;
}

u16 OnesComplementSum(const u8* data, int length, u16 initial) {
    // A one's-complement sum does not depend on the order of its carries: whole big-endian 32-bit words
    // are added into 64 bits (2^16 counts as 1), and the carries are folded back once at the end.
    u64 sum = initial;
    int i = 0;
    for (; i + 4 <= length; i += 4)
        sum += static_cast<u32>(data[i]) << 24 | static_cast<u32>(data[i + 1]) << 16 |
               static_cast<u32>(data[i + 2]) << 8 | data[i + 3];
    if (i + 2 <= length) {
        sum += static_cast<u32>(data[i] << 8 | data[i + 1]);
        i += 2;
    }
    if (i < length) sum += static_cast<u32>(data[i]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<u16>(sum);
}

u16 InternetChecksum(const u8* data, int length) {
    return static_cast<u16>(~OnesComplementSum(data, length));
}

namespace IP {

u16 PseudoHeaderChecksum(IP_Payload& segment, IP_Address source, IP_Address destination) {
    const int length = segment.GetLength();
    std::vector<u8> scratch(static_cast<size_t>(12 + length + (length & 1)));
    int offset = 0;
    NetLib::WriteBytes(scratch.data(), &offset, source.bytes, 4);
    NetLib::WriteBytes(scratch.data(), &offset, destination.bytes, 4);
    NetLib::WriteU8(scratch.data(), &offset, 0);
    NetLib::WriteU8(scratch.data(), &offset, segment.GetProtocol());
    NetLib::WriteU16(scratch.data(), &offset, static_cast<u16>(length));
    segment.WriteBytes(scratch.data(), &offset);
    return InternetChecksum(scratch.data(), static_cast<int>(scratch.size()));
}

void IP_PayloadPtr::WriteBytes(u8* buffer, int* offset) {
    if (buffer + *offset == data) return; // already in place
    NetLib::WriteBytes(buffer, offset, data, length);
}

IP_Payload* IP_PayloadPtr::Clone() const {
    auto* copy = new IP_PayloadData(length, protocol);
    if (length > 0) std::memcpy(copy->data.get(), data, static_cast<size_t>(length));
    return copy;
}

IP_PayloadData::IP_PayloadData(int length, u8 protocol) : length(length < 0 ? 0 : length), protocol(protocol) {
    if (this->length > 0) data = std::make_unique<u8[]>(static_cast<size_t>(this->length));
}

void IP_PayloadData::WriteBytes(u8* buffer, int* offset) {
    if (length == 0) return;
    NetLib::WriteBytes(buffer, offset, data.get(), length);
}

IP_Payload* IP_PayloadData::Clone() const {
    auto* copy = new IP_PayloadData(length, protocol);
    if (length > 0) std::memcpy(copy->data.get(), data.get(), static_cast<size_t>(length));
    return copy;
}

} // namespace IP
} // namespace PacketReader
