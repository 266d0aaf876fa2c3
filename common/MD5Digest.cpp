#include "common/MD5Digest.h"

#include <cstring>

namespace {

constexpr u32 s_shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
constexpr u32 s_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline u32 RotateLeft(u32 x, u32 n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

MD5Digest::MD5Digest() {
    Reset();
}

void MD5Digest::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_bits[0] = m_bits[1] = 0;
    std::memset(m_block, 0, sizeof(m_block));
}

void MD5Digest::Transform(const u8 block[64]) {
    u32 m[16];
    for (int i = 0; i < 16; i++) {
        m[i] = static_cast<u32>(block[i * 4]) | (static_cast<u32>(block[i * 4 + 1]) << 8) |
               (static_cast<u32>(block[i * 4 + 2]) << 16) | (static_cast<u32>(block[i * 4 + 3]) << 24);
    }
    u32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (u32 i = 0; i < 64; i++) {
        u32 f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const u32 next = b + RotateLeft(a + f + s_table[i] + m[g], s_shift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void MD5Digest::Update(const void* data, u32 length) {
    const u8* bytes = static_cast<const u8*>(data);
    u32 used = (m_bits[0] >> 3) & 63;
    const u32 old_low = m_bits[0];
    m_bits[0] += length << 3;
    if (m_bits[0] < old_low) m_bits[1]++;
    m_bits[1] += length >> 29;
    if (used != 0) {
        const u32 room = 64 - used;
        if (length < room) {
            std::memcpy(m_block + used, bytes, length);
            return;
        }
        std::memcpy(m_block + used, bytes, room);
        Transform(m_block);
        bytes += room;
        length -= room;
    }
    while (length >= 64) {
        Transform(bytes);
        bytes += 64;
        length -= 64;
    }
    std::memcpy(m_block, bytes, length);
}

void MD5Digest::Final(u8 digest[16]) {
    u8 length_bytes[8];
    for (int i = 0; i < 4; i++) {
        length_bytes[i] = static_cast<u8>(m_bits[0] >> (8 * i));
        length_bytes[4 + i] = static_cast<u8>(m_bits[1] >> (8 * i));
    }
    const u32 used = (m_bits[0] >> 3) & 63;
    const u32 pad = (used < 56) ? (56 - used) : (120 - used);
    static const u8 padding[64] = {0x80};
    // The bit count is saved first: padding must not count itself.
    const u32 saved_bits[2] = {m_bits[0], m_bits[1]};
    Update(padding, pad);
    Update(length_bytes, 8);
    m_bits[0] = saved_bits[0];
    m_bits[1] = saved_bits[1];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++)
            digest[i * 4 + j] = static_cast<u8>(m_state[i] >> (8 * j));
    }
}
