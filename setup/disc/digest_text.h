/*
 * Cuts input of any length into 64-byte blocks for a digest's transform, pads the last one and
 * prints the result words as hex. The caller keeps block, waiting and total between feed_blocks
 * calls and passes them to finish_blocks once at the end.
 */
#pragma once
// Block feeding, padding and hex text shared by the SHA-1 and SHA-256 digests.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qor_setup {

template <typename Transform>
void feed_blocks(uint8_t (&block)[64], uint32_t& waiting, uint64_t& total, const void* data, size_t length,
                 Transform transform) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    total += length;
    if (waiting > 0) {
        // With 60 bytes waiting, 100 new ones give 4 to complete the block, 64 straight from the
        // caller's memory and 32 to keep.
        const size_t take = std::min<size_t>(64 - waiting, length);
        std::memcpy(block + waiting, p, take);
        waiting += uint32_t(take);
        p += take;
        length -= take;
        if (waiting < 64) return;
        transform(block);
        waiting = 0;
    }
    while (length >= 64) {
        transform(p);
        p += 64;
        length -= 64;
    }
    std::memcpy(block, p, length);
    waiting = uint32_t(length);
}

// 0x80, zeros up to 56 bytes of a block, the bit count big-endian, then the last block.
template <typename Transform>
void finish_blocks(uint8_t (&block)[64], uint32_t waiting, uint64_t total, Transform transform) {
    const uint64_t bits = total * 8;
    // feed_blocks leaves waiting below 64, so this byte has room.
    block[waiting++] = 0x80;
    // The count needs the last 8 bytes: 60 waiting become 61, so this block is zero-filled and the
    // count goes into another.
    if (waiting > 56) {
        std::memset(block + waiting, 0, 64 - waiting);
        transform(block);
        waiting = 0;
    }
    std::memset(block + waiting, 0, 56 - waiting);
    for (int i = 0; i < 8; i++)
        block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    transform(block);
}

// Eight digits per word, leading zeros kept: 10 gives "0000000a".
inline std::string words_hex(const uint32_t* words, int count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size_t(count) * 8);
    for (int i = 0; i < count; i++)
        for (int shift = 28; shift >= 0; shift -= 4)
            text.push_back(kDigits[(words[i] >> shift) & 0xF]);
    return text;
}

} // namespace qor_setup
