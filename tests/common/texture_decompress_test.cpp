// Block decoders against small hand-made blocks and, for many random blocks, against Pillow's decoders.

#include "outside_tools.h"
#include "test_support.h"

#include "common/TextureDecompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr u32 kOpaqueBlack = 0xFF000000u;

std::vector<u32> DecodeOne(void (*decode)(u32, u32, u32, const u8*, u8*), const std::vector<u8>& block) {
    std::vector<u32> texels(16);
    decode(0, 0, 16, block.data(), reinterpret_cast<u8*>(texels.data()));
    return texels;
}

// Colour half: c0, c1 little-endian, then the index word.
std::vector<u8> ColorBlock(u16 c0, u16 c1, u32 indices) {
    std::vector<u8> b(8);
    std::memcpy(b.data(), &c0, 2);
    std::memcpy(b.data() + 2, &c1, 2);
    std::memcpy(b.data() + 4, &indices, 4);
    return b;
}

std::vector<u8> Concat(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TextureDecompress, ColorRules) {
    // c0 = c1, all indices 3: the three-colour palette's black, yet opaque.
    EXPECT_EQ(DecodeOne(DecodeBC1Block, ColorBlock(0x1234, 0x1234, 0xFFFFFFFF))[0], kOpaqueBlack);
    // Pure red and pure blue, c0 < c1: index 2 is the midpoint in BC1.
    const std::vector<u8> color = ColorBlock(0x001F, 0xF800, 0xAAAAAAAA);
    EXPECT_EQ(DecodeOne(DecodeBC1Block, color)[5], 0xFF7F007Fu);
    // BC2 and BC3 read the same colour bytes with the four-colour palette: 2/3 blue + 1/3 red.
    const std::vector<u8> opaque_alpha(8, 0xFF);
    EXPECT_EQ(DecodeOne(DecodeBC2Block, Concat(opaque_alpha, color))[5], 0xFFAA0055u);
    const std::vector<u8> bc3_alpha = {255, 255, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DecodeOne(DecodeBC3Block, Concat(bc3_alpha, color))[5], 0xFFAA0055u);
    // The widening rounds: 5-bit 1 is 8, 6-bit 1 is 4.
    EXPECT_EQ(DecodeOne(DecodeBC1Block, ColorBlock(0x0821, 0, 0))[0], 0xFF080408u);
}

TEST(TextureDecompress, AlphaRules) {
    // BC2: 4-bit alpha times 17, texel i in bits 4i..4i+3.
    std::vector<u8> bc2 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const std::vector<u32> t2 = DecodeOne(DecodeBC2Block, Concat(bc2, ColorBlock(0xFFFF, 0xFFFF, 0)));
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(t2[i] >> 24, i * 17) << i;
    // BC3 with a0 <= a1: six-value palette, index 6 is 0 and index 7 is 255.
    // Texels 0..7 take indices 0..7 (3 bits each, little-endian).
    u64 indices = 0;
    for (u64 i = 0; i < 8; i++) indices |= i << (3 * i);
    std::vector<u8> bc3 = {0, 255};
    for (int i = 0; i < 6; i++) bc3.push_back(static_cast<u8>(indices >> (8 * i)));
    const std::vector<u32> t3 = DecodeOne(DecodeBC3Block, Concat(bc3, ColorBlock(0, 0, 0)));
    const u32 want[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(t3[i] >> 24, want[i]) << i;
    // a0 > a1: eight-value palette with sevenths.
    bc3[0] = 255;
    bc3[1] = 0;
    const std::vector<u32> t3b = DecodeOne(DecodeBC3Block, Concat(bc3, ColorBlock(0, 0, 0)));
    const u32 want_b[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(t3b[i] >> 24, want_b[i]) << i;
}

TEST(TextureDecompress, BlocksLandAtTheirPlaceInTheImage) {
    std::vector<u32> image(8 * 8, 0x12345678u);
    const std::vector<u8> block = ColorBlock(0xFFFF, 0xFFFF, 0);
    DecodeBC1Block(4, 4, 8 * 4, block.data(), reinterpret_cast<u8*>(image.data()));
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 8; x++)
            EXPECT_EQ(image[y * 8 + x], x >= 4 && y >= 4 ? 0xFFFFFFFFu : 0x12345678u) << x << "," << y;
}

TEST(TextureDecompress, BC7ModeBits) {
    u32 texels[16];
    const std::vector<u8> none(16, 0);
    std::memset(texels, 0xAB, sizeof(texels));
    EXPECT_FALSE(DecodeBC7Block(none.data(), texels));
    for (u32 t : texels) EXPECT_EQ(t, 0u);
    // Mode 6 with every other field zero: both endpoints are transparent black, and the block is valid.
    std::vector<u8> mode6(16, 0);
    mode6[0] = 0x40;
    EXPECT_TRUE(DecodeBC7Block(mode6.data(), texels));
    for (u32 t : texels) EXPECT_EQ(t, 0u);
}

// ---- against Pillow ----

void Put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// A DDS file of one mip level holding the blocks row by row.
std::vector<u8> MakeDds(const char* fourcc, u32 dxgi_format, u32 width, u32 height, const std::vector<u8>& blocks) {
    std::vector<u8> f = {'D', 'D', 'S', ' '};
    Put32(f, 124);
    Put32(f, 0x1007 | 0x80000);
    Put32(f, height);
    Put32(f, width);
    Put32(f, static_cast<u32>(blocks.size()));
    Put32(f, 0);
    Put32(f, 1);
    for (int i = 0; i < 11; i++) Put32(f, 0);
    Put32(f, 32);
    Put32(f, 4);
    f.insert(f.end(), fourcc, fourcc + 4);
    for (int i = 0; i < 5; i++) Put32(f, 0);
    Put32(f, 0x1000);
    for (int i = 0; i < 4; i++) Put32(f, 0);
    if (dxgi_format) {
        Put32(f, dxgi_format);
        Put32(f, 3);
        Put32(f, 0);
        Put32(f, 1);
        Put32(f, 0);
    }
    f.insert(f.end(), blocks.begin(), blocks.end());
    return f;
}

std::vector<u32> DecodeWithPil(const TempDir& dir, const std::vector<u8>& dds) {
    const std::string in = dir.file("blocks.dds"), out = dir.file("blocks.rgba");
    WriteWholeFile(in, std::string(dds.begin(), dds.end()));
    const std::string script =
        "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
        "open(sys.argv[2], 'wb').write(im.tobytes())";
    const int status = RunCommand(ShellQuote(PythonWithPil()) + " -c " + ShellQuote(script) + " " +
                                  ShellQuote(in) + " " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(status, 0);
    const std::string raw = ReadWholeFile(out);
    std::vector<u32> pixels(raw.size() / 4);
    std::memcpy(pixels.data(), raw.data(), pixels.size() * 4);
    return pixels;
}

struct Format {
    const char* name;
    const char* fourcc;
    u32 dxgi;
    u32 block_bytes;
    bool rgb_only; // Pillow makes BC1's three-colour black transparent; here BC1 is always opaque
};

class BlocksAgainstPillow : public ::testing::TestWithParam<Format> {};

TEST_P(BlocksAgainstPillow, RandomBlocksDecodeAlike) {
    if (PythonWithPil().empty()) GTEST_SKIP() << "no python3 with PIL on PATH";
    const Format& format = GetParam();
    constexpr u32 kBlocksWide = 64, kBlocksHigh = 64, kWidth = kBlocksWide * 4, kHeight = kBlocksHigh * 4;
    std::mt19937 rng(1234);
    std::vector<u8> blocks(kBlocksWide * kBlocksHigh * format.block_bytes);
    for (u8& b : blocks) b = static_cast<u8>(rng());
    if (!format.dxgi) {
        // Pillow widens 565 by repeating the top bits, which is the rounded value except for a few
        // channel values; endpoints avoid those so that both rules give the same palette.
        auto widens_alike = [](u16 c) {
            const u32 r = c >> 11, g = (c >> 5) & 63, b = c & 31;
            auto ok5 = [](u32 v) { return v != 3 && v != 7 && v != 24 && v != 28; };
            return ok5(r) && ok5(b) && !(g >= 11 && g <= 15) && !(g >= 48 && g <= 52);
        };
        const size_t color_at = format.block_bytes == 16 ? 8 : 0;
        for (size_t i = 0; i < blocks.size(); i += format.block_bytes) {
            for (size_t e = 0; e < 2; e++) {
                u16 c;
                do c = static_cast<u16>(rng()); while (!widens_alike(c));
                std::memcpy(&blocks[i + color_at + 2 * e], &c, 2);
            }
        }
    } else {
        // An even share of the eight modes.
        for (size_t i = 0; i < blocks.size(); i += 16) {
            const u32 mode = (i / 16) % 8;
            blocks[i] = static_cast<u8>((blocks[i] << (mode + 1)) | (1u << mode));
        }
    }
    TempDir dir;
    const std::vector<u32> reference =
        DecodeWithPil(dir, MakeDds(format.fourcc, format.dxgi, kWidth, kHeight, blocks));
    ASSERT_EQ(reference.size(), size_t{kWidth} * kHeight);

    std::vector<u32> ours(size_t{kWidth} * kHeight);
    u8* image = reinterpret_cast<u8*>(ours.data());
    for (u32 by = 0; by < kBlocksHigh; by++) {
        for (u32 bx = 0; bx < kBlocksWide; bx++) {
            const u8* block = blocks.data() + (by * kBlocksWide + bx) * format.block_bytes;
            switch (format.block_bytes == 8 ? 1 : format.dxgi ? 7 : format.fourcc[3] - '0') {
            case 1: DecodeBC1Block(bx * 4, by * 4, kWidth * 4, block, image); break;
            case 3: DecodeBC2Block(bx * 4, by * 4, kWidth * 4, block, image); break;
            case 5: DecodeBC3Block(bx * 4, by * 4, kWidth * 4, block, image); break;
            default: {
                u32 texels[16];
                EXPECT_TRUE(DecodeBC7Block(block, texels));
                for (u32 i = 0; i < 16; i++) ours[(by * 4 + i / 4) * kWidth + bx * 4 + i % 4] = texels[i];
            }
            }
        }
    }
    size_t mismatches = 0;
    for (size_t i = 0; i < ours.size(); i++) {
        const u32 mask = format.rgb_only ? 0x00FFFFFFu : 0xFFFFFFFFu;
        if ((ours[i] & mask) != (reference[i] & mask) || (format.rgb_only && (ours[i] >> 24) != 255)) {
            if (mismatches++ < 5) {
                const size_t block = (i / kWidth / 4) * kBlocksWide + (i % kWidth) / 4;
                ADD_FAILURE() << format.name << " texel " << i << " of block " << block << " (mode byte "
                              << int(blocks[block * format.block_bytes]) << "): ours " << std::hex << ours[i]
                              << " reference " << reference[i];
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlocksAgainstPillow,
                         ::testing::Values(Format{"BC1", "DXT1", 0, 8, true}, Format{"BC2", "DXT3", 0, 16, false},
                                           Format{"BC3", "DXT5", 0, 16, false}, Format{"BC7", "DX10", 98, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
