// Payload variants, the checked reader and the Internet checksum.
#include "core/DEV9/packets/Payload.h"

#include <algorithm>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PacketReader {

void Reader::Bytes(int offset, void* out, int bytes) const {
    if (bytes <= 0) return;
    std::memset(out, 0, static_cast<size_t>(bytes));
    if (offset < 0 || offset >= length) return;
    const int n = std::min(bytes, length - offset);
    std::memcpy(out, data + offset, static_cast<size_t>(n));
}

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
    // A one's-complement sum does not depend on the order of its carries nor, once folded, on the byte order
    // it was taken in: the data is summed as the machine's own 32-bit words into 64 bits (2^16 counts as 1),
    // folded once at the end and turned big-endian.
    u64 sum = 0;
    int i = 0;
#if defined(__SSE2__)
    // 32 bytes a step, each 32-bit word widened into a 64-bit lane: a frame's checksum is a few dozen steps
    // instead of a long chain of scalar adds.
    const __m128i zero = _mm_setzero_si128();
    __m128i low = zero, high = zero;
    for (; i + 32 <= length; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
        low = _mm_add_epi64(low, _mm_add_epi64(_mm_unpacklo_epi32(a, zero), _mm_unpacklo_epi32(b, zero)));
        high = _mm_add_epi64(high, _mm_add_epi64(_mm_unpackhi_epi32(a, zero), _mm_unpackhi_epi32(b, zero)));
    }
    u64 lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(low, high));
    sum = lanes[0] + lanes[1];
#endif
    for (; i + 8 <= length; i += 8) {
        u32 a, b;
        std::memcpy(&a, data + i, 4);
        std::memcpy(&b, data + i + 4, 4);
        sum += a;
        sum += b;
    }
    for (; i + 2 <= length; i += 2) {
        u16 w;
        std::memcpy(&w, data + i, 2);
        sum += w;
    }
    if (i < length) {
        // The odd last byte is the high half of a big-endian word padded with zero.
        const u8 pair[2] = {data[i], 0};
        u16 w;
        std::memcpy(&w, pair, 2);
        sum += w;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    u16 folded = static_cast<u16>(sum);
    if constexpr (std::endian::native == std::endian::little) folded = static_cast<u16>(folded << 8 | folded >> 8);
    u32 total = static_cast<u32>(folded) + initial;
    total = (total & 0xFFFF) + (total >> 16);
    return static_cast<u16>(total);
}

u16 InternetChecksum(const u8* data, int length) {
    return static_cast<u16>(~OnesComplementSum(data, length));
}

namespace IP {

u16 PseudoHeaderSum(IP_Address source, IP_Address destination, u8 protocol, int length) {
    u8 pseudo[12];
    int offset = 0;
    NetLib::WriteBytes(pseudo, &offset, source.bytes, 4);
    NetLib::WriteBytes(pseudo, &offset, destination.bytes, 4);
    NetLib::WriteU8(pseudo, &offset, 0);
    NetLib::WriteU8(pseudo, &offset, protocol);
    NetLib::WriteU16(pseudo, &offset, static_cast<u16>(length));
    return OnesComplementSum(pseudo, 12);
}

u16 ChecksumInPlace(u8* bytes, int length, int field, u16 initial) {
    bytes[field] = 0;
    bytes[field + 1] = 0;
    const u16 checksum = static_cast<u16>(~OnesComplementSum(bytes, length, initial));
    int offset = field;
    NetLib::WriteU16(bytes, &offset, checksum);
    return checksum;
}

u16 PseudoHeaderChecksum(IP_Payload& segment, IP_Address source, IP_Address destination) {
    const int length = segment.GetLength();
    std::vector<u8> scratch(static_cast<size_t>(length));
    int offset = 0;
    segment.WriteBytes(scratch.data(), &offset);
    const u16 pseudo = PseudoHeaderSum(source, destination, segment.GetProtocol(), length);
    return static_cast<u16>(~OnesComplementSum(scratch.data(), length, pseudo));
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
