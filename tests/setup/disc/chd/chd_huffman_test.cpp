// Huffman hunks written by an encoder of our own: every code length the format allows, one-sided trees,
// runs in the tree, and streams cut short, checked against a reader that walks the codes bit by bit.
#include "setup/disc/chd/chd_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace qor_chd;

namespace {

constexpr int kMaxBits = 16;

class BitWriter {
public:
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) {
            if (bits_ % 8 == 0) bytes_.push_back('\0');
            if ((value >> i) & 1) bytes_.back() = char(uint8_t(bytes_.back()) | (0x80 >> (bits_ % 8)));
            bits_++;
        }
    }
    uint64_t bits() const { return bits_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    uint64_t bits_ = 0;
};

// Longer codes take the lower numbers; within a length, codes in order.
std::vector<uint32_t> canonical_patterns(const std::vector<int>& lengths) {
    std::vector<uint32_t> next(kMaxBits + 2, 0);
    uint32_t start = 0;
    for (int length = kMaxBits; length > 0; length--) {
        next[length] = start;
        start = (start + uint32_t(std::count(lengths.begin(), lengths.end(), length))) >> 1;
    }
    std::vector<uint32_t> patterns(lengths.size());
    for (size_t code = 0; code < lengths.size(); code++)
        if (lengths[code] != 0) patterns[code] = next[lengths[code]]++;
    return patterns;
}

struct Hunk {
    std::string stream;
    uint64_t tree_bits = 0;
};

// The small tree codes a length as length + 1 and a run of the last one as 0: symbols 0-7 take four
// bits, 8-23 five.
void put_small(BitWriter& out, uint32_t symbol) {
    static const std::vector<int> lengths = [] {
        std::vector<int> l(24, 5);
        std::fill(l.begin(), l.begin() + 8, 4);
        return l;
    }();
    static const std::vector<uint32_t> patterns = canonical_patterns(lengths);
    out.put(patterns[symbol], lengths[symbol]);
}

Hunk encode(const std::vector<int>& lengths, const std::vector<uint8_t>& data) {
    BitWriter out;
    out.put(4, 3);         // small tree: symbol 0's length
    out.put(0, 3);         // the rest start at symbol 1
    for (int i = 1; i < 24; i++)
        out.put(i < 8 ? 4 : 5, 3);
    for (size_t code = 0; code < lengths.size();) {
        size_t run = 1;
        while (code + run < lengths.size() && lengths[code + run] == lengths[code])
            run++;
        put_small(out, uint32_t(lengths[code]) + 1);
        size_t left = run - 1;
        while (left >= 2) {
            put_small(out, 0);
            if (left <= 8) {
                out.put(uint32_t(left - 2), 3);
                left = 0;
            } else {
                const size_t more = std::min<size_t>(left - 9, 255);
                out.put(7, 3);
                out.put(uint32_t(more), 8);
                left -= 9 + more;
            }
        }
        if (left == 1) put_small(out, uint32_t(lengths[code]) + 1);
        code += run;
    }
    Hunk hunk;
    hunk.tree_bits = out.bits();
    const std::vector<uint32_t> patterns = canonical_patterns(lengths);
    for (uint8_t byte : data)
        out.put(patterns[byte], lengths[byte]);
    hunk.stream = out.bytes();
    return hunk;
}

struct Decoded {
    bool ok;
    std::string bytes;
};

// Bit by bit from the end of the tree: the shortest matching code; bits that start no code give 0 and
// take none; reading past the end reads zeros and fails the hunk.
Decoded reference_decode(const std::vector<int>& lengths, const std::string& stream, uint64_t at,
                         size_t count) {
    const std::vector<uint32_t> patterns = canonical_patterns(lengths);
    std::map<std::pair<int, uint32_t>, uint8_t> codes;
    for (size_t c = 0; c < lengths.size(); c++)
        if (lengths[c] != 0) codes[{lengths[c], patterns[c]}] = uint8_t(c);
    auto bit = [&](uint64_t n) {
        return n / 8 < stream.size() ? (uint8_t(stream[n / 8]) >> (7 - n % 8)) & 1 : 0;
    };
    Decoded out{true, {}};
    for (size_t i = 0; i < count; i++) {
        uint32_t value = 0;
        uint8_t symbol = 0;
        for (int length = 1; length <= kMaxBits; length++) {
            value = (value << 1) | uint32_t(bit(at + uint64_t(length) - 1));
            const auto found = codes.find({length, value});
            if (found == codes.end()) continue;
            symbol = found->second;
            at += uint64_t(length);
            break;
        }
        out.bytes.push_back(char(symbol));
    }
    out.ok = at <= stream.size() * 8;
    return out;
}

// The first `length` bytes of `stream`, in a buffer of just that size so that the address sanitizer sees
// a read past it.
Decoded codec_decode(const std::string& stream, size_t length, size_t count) {
    const std::vector<uint8_t> input(stream.begin(), stream.begin() + ptrdiff_t(length));
    auto codec = make_chd_codec(kCodecHuffman, uint32_t(count));
    std::string out(count, '\0');
    const bool ok = codec->decompress(input.data(), uint32_t(input.size()),
                                      reinterpret_cast<uint8_t*>(out.data()), uint32_t(count));
    return {ok, out};
}

// A complete tree of 256 leaves, grown by splitting random leaves no deeper than the longest code.
std::vector<int> random_complete_lengths(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int> leaves{0};
    while (leaves.size() < 256) {
        const size_t pick = random() % leaves.size();
        // Splitting the deepest leaf now and then reaches the longest lengths.
        const size_t leaf = random() % 4 == 0 ? size_t(std::max_element(leaves.begin(), leaves.end()) -
                                                        leaves.begin())
                                               : pick;
        if (leaves[leaf] == kMaxBits) continue;
        leaves[leaf]++;
        leaves.push_back(leaves[leaf]);
    }
    std::shuffle(leaves.begin(), leaves.end(), random);
    return leaves;
}

// Lengths 1, 2, ... 16 and a second 16 (a complete tree), on the codes from 255 down.
std::vector<int> chain_lengths() {
    std::vector<int> lengths(256, 0);
    for (int i = 0; i < kMaxBits; i++)
        lengths[255 - i] = i + 1;
    lengths[255 - kMaxBits] = kMaxBits;
    return lengths;
}

std::vector<uint8_t> data_over(const std::vector<int>& lengths, size_t count, uint32_t seed, bool uniform) {
    std::vector<uint8_t> used;
    for (size_t c = 0; c < lengths.size(); c++)
        if (lengths[c] != 0) used.push_back(uint8_t(c));
    std::mt19937 random(seed);
    std::vector<uint8_t> data(count);
    for (uint8_t& byte : data) {
        // Either every used code alike (long codes often) or as the lengths would have them.
        if (uniform) {
            byte = used[random() % used.size()];
        } else {
            do
                byte = used[random() % used.size()];
            while (random() % (1u << std::min(lengths[byte], 12)) > 0 && random() % 8 != 0);
        }
    }
    return data;
}

TEST(ChdHuffman, HunksDecodeToWhatWasWrittenAndCutOnesAsTheBitwiseReader) {
    struct Case {
        const char* name;
        std::vector<int> lengths;
        size_t count;
        bool uniform;
    };
    std::vector<int> one_symbol(256, 0);
    one_symbol[0x41] = 1;
    std::vector<int> two_symbols(256, 0);
    two_symbols[0] = two_symbols[255] = 1;
    std::vector<int> upper_half_empty(256, 0); // two 2-bit codes: patterns 1x start no code
    upper_half_empty[7] = upper_half_empty[9] = 2;
    const std::vector<Case> cases = {
        {"all 8 bits", std::vector<int>(256, 8), 4096, true},
        {"lengths 1 to 16", chain_lengths(), 4096, true},
        {"lengths 1 to 16, skewed", chain_lengths(), 4096, false},
        {"random tree 1", random_complete_lengths(1), 4096, true},
        {"random tree 2", random_complete_lengths(2), 4096, false},
        {"random tree 3", random_complete_lengths(3), 19, true},
        {"one symbol", one_symbol, 4096, true},
        {"two symbols", two_symbols, 4097, true},
        {"upper half empty", upper_half_empty, 4096, true},
        {"empty hunk", std::vector<int>(256, 8), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(*std::max_element(c.lengths.begin(), c.lengths.end()), kMaxBits);
        const std::vector<uint8_t> data = data_over(c.lengths, c.count, 7, c.uniform);
        const Hunk hunk = encode(c.lengths, data);
        const Decoded whole = codec_decode(hunk.stream, hunk.stream.size(), c.count);
        EXPECT_TRUE(whole.ok);
        EXPECT_EQ(whole.bytes, std::string(data.begin(), data.end()));

        const size_t tree_bytes = size_t((hunk.tree_bits + 7) / 8);
        const size_t size = hunk.stream.size();
        for (size_t cut : {size - 1, size - 2, size - size / 4, tree_bytes}) {
            if (cut < tree_bytes || cut >= size) continue;
            SCOPED_TRACE("cut to " + std::to_string(cut));
            const Decoded got = codec_decode(hunk.stream, cut, c.count);
            const Decoded want = reference_decode(c.lengths, hunk.stream.substr(0, cut), hunk.tree_bits, c.count);
            EXPECT_EQ(got.ok, want.ok);
            if (want.ok) {
                EXPECT_EQ(got.bytes, want.bytes);
            }
        }
        for (size_t cut : {size_t(0), size_t(2)})
            EXPECT_FALSE(codec_decode(hunk.stream, std::min(cut, size), c.count).ok);
    }
}

// Garbage after a one-sided tree: bits that start no code decode as 0, as the bitwise reader has it.
TEST(ChdHuffman, BitsThatStartNoCodeGiveZeroAndTakeNoBits) {
    std::vector<int> lengths(256, 0);
    lengths[7] = lengths[9] = 2;
    const Hunk tree = encode(lengths, {});
    std::mt19937 random(5);
    for (size_t count : {size_t(1), size_t(100), size_t(4096)}) {
        std::string stream = tree.stream;
        for (size_t i = 0; i < count / 4 + 2; i++)
            stream.push_back(char(random()));
        const Decoded got = codec_decode(stream, stream.size(), count);
        const Decoded want = reference_decode(lengths, stream, tree.tree_bits, count);
        EXPECT_EQ(got.ok, want.ok);
        EXPECT_EQ(got.bytes, want.bytes);
    }
}

TEST(ChdHuffman, TreesTheFormatForbidsAreErrors) {
    std::vector<int> over(256, 0); // three 1-bit codes
    over[0] = over[1] = over[2] = 1;
    std::vector<int> too_long = chain_lengths(); // one code a bit past the longest allowed
    too_long[0] = kMaxBits + 1;
    std::vector<int> uneven(256, 0); // a 2-bit code alone under a 1-bit one
    uneven[0] = 1;
    uneven[1] = 2;
    uneven[2] = 3;
    for (const auto& lengths : {over, too_long, uneven}) {
        const Hunk hunk = encode(lengths, {});
        const std::string padded = hunk.stream + std::string(64, '\0');
        EXPECT_FALSE(codec_decode(padded, padded.size(), 16).ok);
    }
}

} // namespace
