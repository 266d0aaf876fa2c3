/*
 * Decodes one 4x4 block of BC1, BC2 or BC3 into a 32-bit image. An array of 16 alpha values is
 * prepared first, and DecodeColor then picks a palette colour for each texel and writes it with
 * its alpha. All 16 texels are written, so the image must have four rows and columns from x, y.
 * The memcpy loads rely on a little-endian machine.
 */
#include "common/TextureDecompress.h"

#include <cstring>

namespace {

u32 Pack(u32 r, u32 g, u32 b, u32 a) {
    return r | g << 8 | b << 16 | a << 24;
}

void WriteTexel(u8* image, u32 x, u32 y, u32 pitch, u32 i, u32 texel) {
    // x and y count texels and pitch counts bytes: texel 6 of a block at (4, 8) goes to row 9,
    // column 6.
    std::memcpy(image + (y + i / 4) * pitch + (x + i % 4) * 4, &texel, 4);
}

struct Rgb {
    u32 r, g, b;
};

Rgb Widen565(u16 c) {
    const u32 r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Adding half the divisor rounds to nearest: red 16 gives 4095 / 31 = 132.
    return {(r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31};
}

// Both halves of the S3TC colour rule; BC2 and BC3 always take the four-colour palette, since their alpha
// lives in a block of its own.
void DecodeColor(const u8* block, u32 x, u32 y, u32 pitch, u8* image, const u8 alpha[16], bool four_only) {
    const u16 c0 = static_cast<u16>(block[0] | block[1] << 8);
    const u16 c1 = static_cast<u16>(block[2] | block[3] << 8);
    const Rgb a = Widen565(c0), b = Widen565(c1);
    Rgb palette[4] = {a, b, {}, {}};
    if (four_only || c0 > c1) {
        palette[2] = {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
        palette[3] = {(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
    } else {
        palette[2] = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
        palette[3] = {0, 0, 0};
    }
    u32 indices;
    std::memcpy(&indices, block + 4, 4);
    for (u32 i = 0; i < 16; i++) {
        const Rgb& c = palette[(indices >> (2 * i)) & 3];
        WriteTexel(image, x, y, pitch, i, Pack(c.r, c.g, c.b, alpha[i]));
    }
}

} // namespace

void DecodeBCColorBlock(const u8* block, u32 x, u32 y, u32 pitch, u8* image, const u8 alpha[16]) {
    DecodeColor(block, x, y, pitch, image, alpha, false);
}

void DecodeBC1Block(u32 x, u32 y, u32 pitch, const u8* block, u8* image) {
    u8 alpha[16];
    std::memset(alpha, 255, sizeof(alpha));
    DecodeColor(block, x, y, pitch, image, alpha, false);
}

void DecodeBC2Block(u32 x, u32 y, u32 pitch, const u8* block, u8* image) {
    u64 bits;
    std::memcpy(&bits, block, 8);
    u8 alpha[16];
    // Multiplying by 17 spreads 4 bits over the full range: 8 becomes 136 and 15 becomes 255.
    for (u32 i = 0; i < 16; i++) alpha[i] = static_cast<u8>(((bits >> (4 * i)) & 15) * 17);
    DecodeColor(block + 8, x, y, pitch, image, alpha, true);
}

void DecodeBC3Block(u32 x, u32 y, u32 pitch, const u8* block, u8* image) {
    const u32 a0 = block[0], a1 = block[1];
    u32 palette[8] = {a0, a1};
    if (a0 > a1) {
        // With a0 = 200 and a1 = 60, entry 2 is 1260 / 7 = 180 and entry 7 is 560 / 7 = 80.
        for (u32 j = 2; j < 8; j++) palette[j] = ((8 - j) * a0 + (j - 1) * a1) / 7;
    } else {
        for (u32 j = 2; j < 6; j++) palette[j] = ((6 - j) * a0 + (j - 1) * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    u64 bits = 0;
    // Only six bytes hold indices, 16 of 3 bits each; the colour half starts at byte 8.
    std::memcpy(&bits, block + 2, 6);
    u8 alpha[16];
    for (u32 i = 0; i < 16; i++) alpha[i] = static_cast<u8>(palette[(bits >> (3 * i)) & 7]);
    DecodeColor(block + 8, x, y, pitch, image, alpha, true);
}
