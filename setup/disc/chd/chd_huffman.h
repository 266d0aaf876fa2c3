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

    uint32_t decode_one(BitReader& bits) {
        const uint32_t entry = lookup_[bits.peek(max_bits_)];
        bits.remove(int(entry & 0x1F));
        return entry >> 5;
    }

private:
    friend class HuffmanTreeAccess;
    bool assign_canonical_codes();
    void build_lookup_table();

    uint32_t codes_;
    int max_bits_;
    std::vector<uint8_t> lengths_;
    std::vector<uint32_t> bit_patterns_;
    std::vector<uint32_t> lookup_;
};

} // namespace qor_chd
