#include "setup/disc/chd/chd_huffman.h"

#include <algorithm>
#include <cstddef>

namespace qor_chd {

HuffmanDecoder::HuffmanDecoder(uint32_t codes, int max_bits)
    : codes_(codes), max_bits_(max_bits), lengths_(codes), bit_patterns_(codes),
      lookup_(size_t(1) << max_bits) {}

bool HuffmanDecoder::assign_canonical_codes() {
    uint32_t histogram[33] = {};
    for (uint8_t length : lengths_) {
        if (length > max_bits_) return false;
        histogram[length]++;
    }
    // Longer codes take the lower numbers, as the writer assigns them.
    uint32_t start = 0;
    for (int length = 32; length > 0; length--) {
        const uint32_t next = (start + histogram[length]) >> 1;
        if (length != 1 && next * 2 != start + histogram[length]) return false;
        histogram[length] = start;
        start = next;
    }
    for (uint32_t code = 0; code < codes_; code++) {
        const uint8_t length = lengths_[code];
        if (length == 0) continue;
        bit_patterns_[code] = histogram[length]++;
        if (bit_patterns_[code] >= (1u << length)) return false; // more short codes than the length allows
    }
    return true;
}

void HuffmanDecoder::build_lookup_table() {
    std::fill(lookup_.begin(), lookup_.end(), 0u);
    for (uint32_t code = 0; code < codes_; code++) {
        const uint8_t length = lengths_[code];
        if (length == 0) continue;
        const int shift = max_bits_ - length;
        const uint32_t value = (code << 5) | length;
        const size_t first = size_t(bit_patterns_[code]) << shift;
        const size_t last = (size_t(bit_patterns_[code] + 1) << shift);
        for (size_t i = first; i < last; i++)
            lookup_[i] = value;
    }
}

bool HuffmanDecoder::import_tree_rle(BitReader& bits) {
    const int field_bits = max_bits_ >= 16 ? 5 : max_bits_ >= 8 ? 4 : 3;
    uint32_t code = 0;
    while (code < codes_) {
        uint32_t length = bits.read(field_bits);
        if (length != 1) {
            lengths_[code++] = uint8_t(length);
            continue;
        }
        length = bits.read(field_bits);
        if (length == 1) {
            lengths_[code++] = 1;
            continue;
        }
        uint32_t repeat = bits.read(field_bits) + 3;
        if (repeat > codes_ - code) return false;
        while (repeat--)
            lengths_[code++] = uint8_t(length);
    }
    if (!assign_canonical_codes()) return false;
    build_lookup_table();
    return !bits.overflow();
}

bool HuffmanDecoder::import_tree_huffman(BitReader& bits) {
    HuffmanDecoder small(24, 6);
    small.lengths_[0] = uint8_t(bits.read(3));
    const uint32_t start = bits.read(3) + 1;
    uint32_t count = 0;
    for (uint32_t index = 1; index < 24; index++) {
        if (index < start || count == 7) {
            small.lengths_[index] = 0;
        } else {
            count = bits.read(3);
            small.lengths_[index] = uint8_t(count == 7 ? 0 : count);
        }
    }
    if (!small.assign_canonical_codes()) return false;
    small.build_lookup_table();

    uint32_t temp = codes_ - 9;
    int rle_full_bits = 0;
    while (temp != 0) {
        temp >>= 1;
        rle_full_bits++;
    }
    uint8_t last = 0;
    uint32_t code = 0;
    while (code < codes_) {
        const uint32_t value = small.decode_one(bits);
        if (value != 0) {
            last = uint8_t(value - 1);
            lengths_[code++] = last;
        } else {
            uint32_t repeat = bits.read(3) + 2;
            if (repeat == 7 + 2) repeat += bits.read(rle_full_bits);
            for (; repeat != 0 && code < codes_; repeat--)
                lengths_[code++] = last;
        }
        if (bits.overflow()) return false;
    }
    if (!assign_canonical_codes()) return false;
    build_lookup_table();
    return !bits.overflow();
}

} // namespace qor_chd
