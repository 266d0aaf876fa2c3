#pragma once
// Canonical Huffman decoder of CHD map and hunk data, with the two tree encodings CHD files use.
#include "setup/disc/chd/chd_bitstream.h"

#include <cstdint>
#include <vector>

namespace qor_chd {

class HuffmanDecoder {
public:
    HuffmanDecoder(uint32_t codes, int max_bits);

    // Code lengths stored as small numbers with run-length escapes (the compressed CHD map).
    bool import_tree_rle(BitReader& bits);
    // Code lengths coded by a small Huffman tree of their own (the "huff" codec).
    bool import_tree_huffman(BitReader& bits);

    // A bit pattern that starts no code (only the upper half of a one-sided tree) gives code 0 and
    // takes no bits, as the writer's own reader does.
    uint32_t decode_one(BitReader& bits) {
        uint32_t entry = lookup_[bits.peek(lookup_bits_)];
        if (entry & kLongCode) [[unlikely]]
            entry = long_entry(bits.peek(max_bits_));
        bits.remove(int(entry & kLengthMask));
        return entry >> kCodeShift;
    }
    // `count` codes as bytes; the codes must fit in a byte.
    void decode_bytes(BitReader& bits, uint8_t* dest, uint32_t count);

private:
    // A lookup entry: the code above kCodeShift, its length below; or kLongCode for the prefix of
    // a code longer than the table, found by length in `long_entry`.
    static constexpr uint32_t kLengthMask = 0x1F;
    static constexpr uint32_t kLongCode = 0x20;
    static constexpr int kCodeShift = 6;
    // Small enough that building the table per hunk costs little against decoding 4 KiB.
    static constexpr int kMaxLookupBits = 11;

    bool assign_canonical_codes();
    void build_lookup_table();
    // The entry of the code that starts `window`, the next `max_bits_` bits.
    uint32_t long_entry(uint32_t window) const;

    uint32_t codes_;
    int max_bits_;
    int lookup_bits_;
    std::vector<uint8_t> lengths_;
    std::vector<uint32_t> bit_patterns_;
    std::vector<uint32_t> lookup_;
    // Per length: the first pattern, how many codes, where they start in `by_length_`.
    uint32_t first_pattern_[33] = {};
    uint32_t length_count_[33] = {};
    uint32_t length_start_[33] = {};
    std::vector<uint32_t> by_length_;
};

} // namespace qor_chd
