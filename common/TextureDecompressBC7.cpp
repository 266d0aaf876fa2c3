// BC7 (BPTC) block decoding, as the published format lays the modes out.

#include "common/TextureDecompress.h"

#include <cstring>

namespace {

// Field widths of one mode, in bits, except subsets, which is a count. The p-bit fields act as
// flags. A width of 0 means the block does not store that field, and reading it yields 0.
struct ModeInfo {
    u8 subsets, partition_bits, rotation_bits, selector_bits, color_bits, alpha_bits, endpoint_pbits,
        shared_pbits, index_bits, index2_bits;
};

// Indexed by mode number. Each row has to add up to the 128 bits of a block; mode 6 takes 7 mode
// bits, 42 colour, 14 alpha, 2 p-bits and 63 index bits.
constexpr ModeInfo kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Bit i: the subset of texel i in the two-subset partitions.
constexpr u16 kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Bits 2i+1..2i: the subset of texel i in the three-subset partitions.
constexpr u32 kPartitions3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// The anchor texel of the second subset for each partition. Texel 0 is the anchor of the first, so
// it needs no table.
constexpr u8 kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2,  8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};
constexpr u8 kAnchor3Second[64] = {
    3, 3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5, 3,  3,  3,  3,  8,  15, 3,  3,
    6, 10, 5,  8,  8,  6,  8,  5,  15, 15, 8,  15, 3,  5, 6,  10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
constexpr u8 kAnchor3Third[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

constexpr u8 kWeights2[4] = {0, 21, 43, 64};
constexpr u8 kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr u8 kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Expects a width of 2, 3 or 4; the table has one weight for each index value of that width.
const u8* Weights(u32 bits) {
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Reads the block's bits from the lowest upwards.
class BitReader {
public:
    // The two halves are loaded as little-endian words, which makes bit 0 of byte 0 the first bit
    // read.
    explicit BitReader(const u8* block) {
        u64 lo, hi;
        std::memcpy(&lo, block, 8);
        std::memcpy(&hi, block + 8, 8);
        m_bits = static_cast<unsigned __int128>(hi) << 64 | lo;
    }
    // Consumes the bits, so the fields must be read in exactly the order the block stores them. A
    // count of 0 returns 0 and consumes nothing; count must stay below 32.
    u32 Read(u32 count) {
        const u32 v = static_cast<u32>(m_bits) & ((1u << count) - 1);
        m_bits >>= count;
        return v;
    }

private:
    unsigned __int128 m_bits;
};

// The result selects an endpoint pair. A mode with one subset uses pair 0 for the whole block.
u32 Subset(const ModeInfo& m, u32 partition, u32 texel) {
    if (m.subsets == 2) return (kPartitions2[partition] >> texel) & 1;
    if (m.subsets == 3) return (kPartitions3[partition] >> (2 * texel)) & 3;
    return 0;
}

// An anchor texel's index is stored one bit short, because its top bit is known to be 0. A wrong
// answer here would shift the indices of all later texels.
bool IsAnchor(const ModeInfo& m, u32 partition, u32 texel) {
    if (texel == 0) return true;
    if (m.subsets == 2) return texel == kAnchor2[partition];
    if (m.subsets == 3) return texel == kAnchor3Second[partition] || texel == kAnchor3Third[partition];
    return false;
}

// Moves the value to the top of a byte and fills the low bits with its own top bits, so that full
// scale reaches 255. With 5 bits, 22 becomes 176 | 5 = 181. One copy fills the gap only for widths
// of 4 or more.
u32 Expand(u32 value, u32 bits) {
    value <<= 8 - bits;
    return (value | value >> bits) & 0xFF;
}

// Weights run from 0 to 64, which return e0 and e1 exactly; the 32 rounds to nearest. From 0 to
// 255 with weight 21 this gives 5387 >> 6 = 84.
u32 Interpolate(u32 e0, u32 e1, u32 weight) {
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

} // namespace

bool DecodeBC7Block(const u8* block, u32 texels[16]) {
    // The mode is marked by the lowest set bit of the first byte, and __builtin_ctz is undefined
    // for 0, so this test has to come first.
    if (block[0] == 0) {
        std::memset(texels, 0, 16 * sizeof(u32));
        return false;
    }
    const u32 mode = static_cast<u32>(__builtin_ctz(block[0]));
    const ModeInfo& m = kModes[mode];
    BitReader bits(block);
    // Skips the mode's zero bits and the set bit that ends them: mode 3 takes four bits.
    bits.Read(mode + 1);
    const u32 partition = bits.Read(m.partition_bits);
    const u32 rotation = bits.Read(m.rotation_bits);
    const u32 selector = bits.Read(m.selector_bits);

    // endpoints[subset * 2 + e][channel]
    u32 endpoints[6][4] = {};
    const u32 count = m.subsets * 2u;
    // Endpoints are stored channel by channel, red of every endpoint first, then green, then blue,
    // which is why the channel is the outer loop.
    for (u32 c = 0; c < 3; c++)
        for (u32 e = 0; e < count; e++) endpoints[e][c] = bits.Read(m.color_bits);
    // Without stored alpha the endpoints are opaque at full 8-bit scale, so the p-bit and
    // expansion steps below leave them alone.
    for (u32 e = 0; e < count; e++) endpoints[e][3] = m.alpha_bits ? bits.Read(m.alpha_bits) : 255;

    u32 color_bits = m.color_bits, alpha_bits = m.alpha_bits;
    if (m.endpoint_pbits || m.shared_pbits) {
        u32 pbits[6];
        // A shared p-bit is read at the even endpoint and reused for the odd one of the same
        // subset, so mode 1 reads two bits for four endpoints.
        for (u32 e = 0; e < count; e++)
            pbits[e] = m.endpoint_pbits ? bits.Read(1) : (e % 2 == 0 ? bits.Read(1) : pbits[e - 1]);
        // The p-bit becomes the lowest bit of each stored channel. This must happen before Expand,
        // which needs the final width; mode 0 goes from 4 to 5 colour bits.
        for (u32 e = 0; e < count; e++) {
            for (u32 c = 0; c < 3; c++) endpoints[e][c] = endpoints[e][c] << 1 | pbits[e];
            if (m.alpha_bits) endpoints[e][3] = endpoints[e][3] << 1 | pbits[e];
        }
        color_bits++;
        if (alpha_bits) alpha_bits++;
    }
    for (u32 e = 0; e < count; e++) {
        for (u32 c = 0; c < 3; c++) endpoints[e][c] = Expand(endpoints[e][c], color_bits);
        if (alpha_bits) endpoints[e][3] = Expand(endpoints[e][3], alpha_bits);
    }

    u32 index[16], index2[16] = {};
    // Texel order matters, as the anchors make the widths uneven: a 3-bit mode with two subsets
    // reads 2 bits at two texels, 46 in all.
    for (u32 i = 0; i < 16; i++) index[i] = bits.Read(m.index_bits - (IsAnchor(m, partition, i) ? 1 : 0));
    // The second index set follows the whole first one. Modes that have it use a single subset, so
    // texel 0 is its only anchor.
    if (m.index2_bits)
        for (u32 i = 0; i < 16; i++) index2[i] = bits.Read(m.index2_bits - (i == 0 ? 1 : 0));

    for (u32 i = 0; i < 16; i++) {
        const u32 s = Subset(m, partition, i);
        const u32* e0 = endpoints[s * 2];
        const u32* e1 = endpoints[s * 2 + 1];
        u32 out[4];
        if (m.index2_bits) {
            // Colour and alpha take separate indices; the selector exchanges them.
            const u32 ci = selector ? index2[i] : index[i];
            const u32 ai = selector ? index[i] : index2[i];
            // The weight table has to follow the index set it is used with. In mode 4 a set
            // selector gives colour the 3-bit indices and alpha the 2-bit ones.
            const u8* cw = Weights(selector ? m.index2_bits : m.index_bits);
            const u8* aw = Weights(selector ? m.index_bits : m.index2_bits);
            for (u32 c = 0; c < 3; c++) out[c] = Interpolate(e0[c], e1[c], cw[ci]);
            out[3] = Interpolate(e0[3], e1[3], aw[ai]);
        } else {
            const u8* w = Weights(m.index_bits);
            for (u32 c = 0; c < 4; c++) out[c] = Interpolate(e0[c], e1[c], w[index[i]]);
        }
        if (!m.alpha_bits) out[3] = 255;
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It applies to the interpolated
        // texel, since the endpoints and indices are stored in the swapped arrangement.
        if (rotation) {
            const u32 t = out[3];
            out[3] = out[rotation - 1];
            out[rotation - 1] = t;
        }
        texels[i] = out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
    }
    return true;
}
