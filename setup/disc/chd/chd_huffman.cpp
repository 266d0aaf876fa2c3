/*
 * Turns code lengths read from a bit stream into a table that decodes short codes in one lookup.
 * Either import reads the lengths, gives each code its pattern and fills the table; decoding then
 * indexes it with the next bits and searches by length for longer codes. Decode only after an
 * import returned true: a failed one leaves lengths partly overwritten and may leave the former
 * table in place.
 */
#include "setup/disc/chd/chd_huffman.h"

#include <algorithm>
#include <cstddef>

namespace qor_chd {

// `lookup_` takes its size from `lookup_bits_`, which must therefore stay declared before it in
// the class.
HuffmanDecoder::HuffmanDecoder(uint32_t codes, int max_bits)
    : codes_(codes), max_bits_(max_bits), lookup_bits_(std::min(max_bits, kMaxLookupBits)), lengths_(codes),
      bit_patterns_(codes), lookup_(size_t(1) << lookup_bits_), by_length_(codes) {}

bool HuffmanDecoder::assign_canonical_codes() {
    uint32_t histogram[33] = {};
    for (uint8_t length : lengths_) {
        if (length > max_bits_) return false;
        histogram[length]++;
    }
    // Longer codes take the lower numbers, as the writer assigns them.
    uint32_t start = 0;
    uint32_t position = 0;
    for (int length = 32; length > 0; length--) {
        const uint32_t next = (start + histogram[length]) >> 1;
        // An odd total leaves a pattern without a sibling, so shorter codes could not start
        // cleanly. A lone code of length 2 fails here, while a lone code of length 1 passes.
        if (length != 1 && next * 2 != start + histogram[length]) return false;
        first_pattern_[length] = start;
        length_count_[length] = histogram[length];
        length_start_[length] = position;
        position += histogram[length];
        // From here the histogram entry is the next pattern to hand out. Lengths 1, 2, 2 give 00
        // and 01 to the long codes and 1 to the short one.
        histogram[length] = start;
        start = next;
    }
    for (uint32_t code = 0; code < codes_; code++) {
        const uint8_t length = lengths_[code];
        if (length == 0) continue;
        bit_patterns_[code] = histogram[length]++;
        if (bit_patterns_[code] >= (1u << length)) return false; // more short codes than the length allows
        by_length_[length_start_[length] + bit_patterns_[code] - first_pattern_[length]] = code;
    }
    return true;
}

void HuffmanDecoder::build_lookup_table() {
    std::fill(lookup_.begin(), lookup_.end(), 0u);
    for (uint32_t code = 0; code < codes_; code++) {
        const int length = lengths_[code];
        if (length == 0) continue;
        if (length > lookup_bits_) {
            lookup_[bit_patterns_[code] >> (length - lookup_bits_)] = kLongCode;
            continue;
        }
        // A short code owns every index that begins with its pattern: with 11 lookup bits, pattern
        // 5 of length 9 fills entries 20 to 23.
        const int shift = lookup_bits_ - length;
        const uint32_t value = (code << kCodeShift) | uint32_t(length);
        const size_t first = size_t(bit_patterns_[code]) << shift;
        std::fill_n(lookup_.begin() + ptrdiff_t(first), size_t(1) << shift, value);
    }
}

// Below a long prefix every length's patterns under its first one lead on to longer codes, so the
// first length whose first pattern the bits reach holds the code.
uint32_t HuffmanDecoder::long_entry(uint32_t window) const {
    for (int length = lookup_bits_ + 1; length <= max_bits_; length++) {
        const uint32_t pattern = window >> (max_bits_ - length);
        if (pattern < first_pattern_[length]) continue;
        const uint32_t index = pattern - first_pattern_[length];
        if (index >= length_count_[length]) break;
        return (by_length_[length_start_[length] + index] << kCodeShift) | uint32_t(length);
    }
    return 0;
}

void HuffmanDecoder::decode_bytes(BitReader& stream, uint8_t* dest, uint32_t count) {
    // A local copy stays in registers: stores through `dest` could otherwise alias it.
    BitReader bits = stream;
    const uint32_t* lookup = lookup_.data();
    const int lookup_bits = lookup_bits_;
    uint32_t i = 0;
    // Three codes of at most 19 bits fit in what one fill leaves.
    const uint32_t groups = max_bits_ <= 19 ? count / 3 : 0;
    for (uint32_t g = 0; g < groups; g++) {
        bits.fill();
        for (int k = 0; k < 3; k++) {
            uint32_t entry = lookup[bits.top(lookup_bits)];
            if (entry & kLongCode) [[unlikely]]
                entry = long_entry(bits.top(max_bits_));
            bits.remove(int(entry & kLengthMask));
            dest[i++] = uint8_t(entry >> kCodeShift);
        }
    }
    for (; i < count; i++)
        dest[i] = uint8_t(decode_one(bits));
    stream = bits;
}

bool HuffmanDecoder::import_tree_rle(BitReader& bits) {
    const int field_bits = max_bits_ >= 16 ? 5 : max_bits_ >= 8 ? 4 : 3;
    uint32_t code = 0;
    while (code < codes_) {
        uint32_t length = bits.read(field_bits);
        // Length 1 is the escape: fields 1, 1 stand for a single length 1, and 1, 5, 2 for five
        // codes of length 5.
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
        // Indexes below `start` have no code, and a 7 ends the list: it and all later indexes get
        // length 0 without further reads.
        if (index < start || count == 7) {
            small.lengths_[index] = 0;
        } else {
            count = bits.read(3);
            small.lengths_[index] = uint8_t(count == 7 ? 0 : count);
        }
    }
    if (!small.assign_canonical_codes()) return false;
    small.build_lookup_table();

    // The width of the long repeat field follows from the code count: 256 codes give 247, hence 8
    // bits.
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
        // A value n above 0 is the length n - 1. Value 0 repeats the last length, 2 to 8 times by
        // the short field; a short field of 7 makes it 9 plus the long field. A repeat before any
        // length gives zeros.
        if (value != 0) {
            last = uint8_t(value - 1);
            lengths_[code++] = last;
        } else {
            uint32_t repeat = bits.read(3) + 2;
            if (repeat == 7 + 2) repeat += bits.read(rle_full_bits);
            // A run past the last code is cut off here, whereas `import_tree_rle` rejects it.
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
