// The texture kernels of the per-format table: the index and one-block kernels of every build against the
// per-texel readers, which slots the formats share, the TEXA and nibble rules of single texels, and PS24's
// widening of packed 24-bit colours.
#include "GS/GSLocalMemory/GSClut.h"
#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 kFormats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMT8H, PSMT4HL,
                            PSMT4HH, PSMZ32,  PSMZ24,  PSMZ16,   PSMZ16S, 3,     63};
constexpr u32 kBp = 0x40, kBw = 2;
constexpr u64 kTexa = 0x80ull | 1ull << 15 | 0x40ull << 32;

bool indexed(u32 psm) { return GSLocalMemory::m_psm[psm].paletteSize != 0; }

// What a texel reader gives for texel (x, y): its palette index for the palette formats when asked for
// indices, else its colour.
u32 texel_of(const GSLocalMemory& m, u32 psm, int x, int y, bool indices) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    if (indices && indexed(psm)) return e.readPixel(m, x & 2047, y, kBp, kBw);
    u32 c;
    GSLocalMemory::UnpackTexels(m, psm, kBp, kBw, {x, y, x + 1, y + 1}, reinterpret_cast<u8*>(&c), 4, kTexa);
    return c;
}

u32 read_out(const std::vector<u8>& out, int pitch, int x, int y, u32 bytes) {
    u32 v = 0;
    std::memcpy(&v, out.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes, bytes);
    return v;
}

class GSTextureKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_mem = std::make_unique<GSLocalMemory>();
        GSLocalMemory& m = *s_mem;
        u32 s = 12345;
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) {
            s = s * 1664525u + 1013904223u;
            m.vm32()[i] = i % 7 == 0 ? 0 : s;
        }
        const u64 clut_tex0 = static_cast<u64>(PSMT8) << 20 | 0x2000ull << 37 | 1ull << 61;
        m.clut().Write(clut_tex0, 0);
        m.clut().Read32(clut_tex0, 0x80);
    }
    static void TearDownTestSuite() {
        s_mem.reset();
        GSLocalMemory::InitPsmFunctions(2);
    }
    static std::unique_ptr<GSLocalMemory> s_mem;
};
std::unique_ptr<GSLocalMemory> GSTextureKernels::s_mem;

// Every build (and the AVX2 build without gathers) against the texel readers: rectangles through the
// colour and index slots, and single blocks, found by their number, through the block slots.
TEST_F(GSTextureKernels, RectanglesAndBlocksOfEveryBuildMatchTheTexelReaders) {
    const GSLocalMemory& m = *s_mem;
    ASSERT_NE(m.clut().Table32()[77], 0u);
    const struct {
        u32 build;
        bool slow_gather;
    } builds[] = {{0, false}, {1, false}, {2, false}, {2, true}};
    for (u32 psm : kFormats) {
        const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
        const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
        // Two blocks down and three across, from the second block row, so that pages and arrangement show.
        const GSVector4i r{bw, bh, 4 * bw, 3 * bh};
        for (const auto& b : builds) {
            GSLocalMemory::InitPsmFunctions(b.build, b.slow_gather);
            const std::string what = std::string(GSPsmName(psm)) + " (" + std::to_string(psm) + ") build " +
                                     std::to_string(b.build) + (b.slow_gather ? " without gathers" : "");
            for (bool indices : {false, true}) {
                const u32 bytes = indices && indexed(psm) ? 1 : 4;
                const int pitch = 4 * r.width() + 32;
                std::vector<u8> out(static_cast<size_t>(pitch) * r.height(), 0xA5);
                (indices ? e.unpackTextureIndices : e.unpackTexture)(m, psm, kBp, kBw, r, out.data(), pitch, kTexa);
                int wrong = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        wrong += read_out(out, pitch, x - r.left, y - r.top, bytes) != texel_of(m, psm, x, y, indices);
                EXPECT_EQ(wrong, 0) << what << (indices ? " indices" : " colours");
                for (int i = r.width() * static_cast<int>(bytes); i < pitch; ++i)
                    ASSERT_EQ(out[i], 0xA5) << what << ": written right of the rectangle";

                const u32 block = GSLocalMemory::PixelAddress(psm, 3 * bw, 2 * bh, kBp, kBw) / e.unitsPerBlock;
                std::vector<u8> one(static_cast<size_t>(pitch) * bh, 0xA5);
                (indices ? e.unpackTextureBlockIndices : e.unpackTextureBlock)(m, block + 16384, one.data(), pitch, kTexa);
                wrong = 0;
                for (int y = 0; y < bh; ++y)
                    for (int x = 0; x < bw; ++x)
                        wrong += read_out(one, pitch, x, y, bytes) != texel_of(m, psm, 3 * bw + x, 2 * bh + y, indices);
                EXPECT_EQ(wrong, 0) << what << (indices ? " block indices" : " block colours");
            }
        }
    }
}

TEST_F(GSTextureKernels, FormatsShareTheirKernelsAsTheirLayoutsAllow) {
    for (u32 build = 0; build < 3; ++build) {
        GSLocalMemory::InitPsmFunctions(build);
        const auto& t = GSLocalMemory::m_psm;
        for (u32 psm = 0; psm < 64; ++psm) {
            if (indexed(psm)) {
                EXPECT_NE(t[psm].unpackTextureIndices, t[psm].unpackTexture) << psm;
                EXPECT_NE(t[psm].unpackTextureBlockIndices, t[psm].unpackTextureBlock) << psm;
            } else if (psm != PSGPU24) {
                EXPECT_EQ(t[psm].unpackTextureIndices, t[psm].unpackTexture) << psm;
                EXPECT_EQ(t[psm].unpackTextureBlockIndices, t[psm].unpackTextureBlock) << psm;
            }
        }
        const struct {
            u32 psm, like;
        } shared[] = {{PSMZ32, PSMCT32}, {PSMZ24, PSMCT24}, {PSMZ16, PSMCT16}, {PSMZ16S, PSMCT16}, {PSMCT16S, PSMCT16},
                      {3, PSMCT32},      {63, PSMCT32}};
        for (const auto& s : shared) {
            EXPECT_EQ(t[s.psm].unpackTexture, t[s.like].unpackTexture) << s.psm;
            EXPECT_EQ(t[s.psm].unpackTextureBlock, t[s.like].unpackTextureBlock) << s.psm;
        }
        EXPECT_EQ(t[3].uploadImage, t[PSMCT32].uploadImage);
        // PS24 has a colour kernel of its own and the 32-bit ones in its other texture slots.
        EXPECT_NE(t[PSGPU24].unpackTexture, t[PSMCT32].unpackTexture);
        EXPECT_EQ(t[PSGPU24].unpackTextureIndices, t[PSMCT32].unpackTexture);
        EXPECT_EQ(t[PSGPU24].unpackTextureBlock, t[PSMCT32].unpackTextureBlock);
        EXPECT_EQ(t[PSGPU24].unpackTextureBlockIndices, t[PSMCT32].unpackTextureBlock);
    }
}

// Downloads of PS24 and of codes of no format move nothing and leave the position where it was.
TEST_F(GSTextureKernels, DownloadsOfCodesOfNoFormatMoveNothing) {
    GSLocalMemory& m = *s_mem;
    for (u32 psm : {3u, 18u, 57u, 63u}) {
        const u64 blt = kBp | static_cast<u64>(kBw) << 16 | static_cast<u64>(psm) << 24;
        std::vector<u8> dst(64, 0x5A);
        int x = 5, y = 7;
        GSLocalMemory::downloadImageAny(m, x, y, dst.data(), dst.size(), blt, 5 | 7ull << 16, 8 | 8ull << 32);
        m.ReadImage(x, y, dst.data(), dst.size(), blt, 5 | 7ull << 16, 8 | 8ull << 32);
        EXPECT_EQ(dst, std::vector<u8>(64, 0x5A)) << psm;
        EXPECT_EQ(x, 5) << psm;
        EXPECT_EQ(y, 7) << psm;
    }
}

// Single stored values through each build's rectangle kernels: TEXA's alphas for 16- and 24-bit colours,
// and the nibble order of the 4-bit formats.
TEST_F(GSTextureKernels, SingleTexelsFollowTexaAndTheNibbleOrder) {
    GSLocalMemory m;
    const u64 texa0 = 0x30ull | 0x90ull << 32, texa1 = texa0 | 1ull << 15;
    const struct {
        const char* what;
        u32 psm, stored;
        u64 texa;
        bool indices;
        u32 want;
    } cases[] = {
        {"16-bit 0x8000 with AEM", PSMCT16, 0x8000, texa1, false, 0x90000000},
        {"16-bit 0x0000 with AEM", PSMCT16, 0x0000, texa1, false, 0x00000000},
        {"16-bit 0x0001 with AEM", PSMCT16, 0x0001, texa1, false, 0x30000008},
        {"16-bit 0x0000 without AEM", PSMZ16S, 0x0000, texa0, false, 0x30000000},
        {"24-bit top byte only", PSMCT24, 0xFF000000, texa0, false, 0x30000000},
        {"24-bit top byte only with AEM", PSMZ24, 0xFF000000, texa1, false, 0x00000000},
        {"4-bit index", PSMT4, 0x0B, texa0, true, 0x0B},
        {"8-bit index", PSMT8, 0xC3, texa0, true, 0xC3},
        {"4-bit high-low", PSMT4HL, 0x0E, texa0, true, 0x0E},
        {"4-bit high-high", PSMT4HH, 0x0D, texa0, true, 0x0D},
        {"8-bit high", PSMT8H, 0xF1, texa0, true, 0xF1},
    };
    for (u32 build = 0; build < 3; ++build) {
        GSLocalMemory::InitPsmFunctions(build);
        for (const auto& c : cases) {
            std::memset(m.vm8(), 0, GSLocalMemory::kSize);
            const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[c.psm];
            // The 24-bit cases set the word's stored top byte behind the format's back.
            if (c.psm == PSMCT24 || c.psm == PSMZ24) m.vm32()[GSLocalMemory::PixelAddress(c.psm, 0, 0, 0, 1)] = c.stored;
            else m.WritePixelOf(c.psm, 0, 0, c.stored, 0, 1);
            const int w = static_cast<int>(e.blockSize[0]), h = static_cast<int>(e.blockSize[1]);
            std::vector<u8> out(static_cast<size_t>(w) * h * 4, 0xA5);
            (c.indices ? e.unpackTextureIndices : e.unpackTexture)(m, c.psm, 0, 1, {0, 0, w, h}, out.data(), w * 4, c.texa);
            EXPECT_EQ(read_out(out, w * 4, 0, 0, c.indices ? 1 : 4), c.want) << c.what << " build " << build;
            if (c.indices) {
                // Every index stays within the format's palette.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) EXPECT_LT(read_out(out, w * 4, x, y, 1), e.paletteSize) << c.what;
            }
        }
    }
}

// PS24 keeps 24-bit colours three bytes a texel in the 16-bit layout: texel x of a row is the bytes
// 3x .. 3x + 2 of the row's 16-bit values, with alpha 0; nothing is written right of the rectangle.
TEST_F(GSTextureKernels, PackedTwentyFourBitColoursWidenToTheirTexels) {
    const GSLocalMemory& m = *s_mem;
    const GSVector4i r{0, 0, 32, 16};
    const int pitch = 4 * r.width() + 64;
    for (u32 build = 0; build < 3; ++build) {
        GSLocalMemory::InitPsmFunctions(build);
        std::vector<u8> out(static_cast<size_t>(pitch) * r.height(), 0xA5);
        m.ReadTexture(PSGPU24, kBp, kBw, r, out.data(), pitch, kTexa);
        for (int y = 0; y < r.height(); ++y) {
            std::vector<u8> stream;
            for (int x = 0; x < 48; ++x) {
                const u32 h = GSLocalMemory::m_psm[PSMCT16].readPixel(m, x, y, kBp, kBw);
                stream.push_back(static_cast<u8>(h));
                stream.push_back(static_cast<u8>(h >> 8));
            }
            for (int x = 0; x < r.width(); ++x) {
                const u32 want = stream[3 * x] | stream[3 * x + 1] << 8 | stream[3 * x + 2] << 16;
                ASSERT_EQ(read_out(out, pitch, x, y, 4), want) << "texel " << x << "," << y << " build " << build;
            }
            for (int i = 4 * r.width(); i < pitch; ++i)
                ASSERT_EQ(out[static_cast<size_t>(y) * pitch + i], 0xA5) << "row " << y << " build " << build;
        }
    }
}

} // namespace
