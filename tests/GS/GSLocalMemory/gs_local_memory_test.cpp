/*
 * Checks the GS memory model from single pixel addresses up to whole images and textures.
 * Addresses are compared with worked values and with the CPU back end; pixels, uploads and texture
 * reads are then written through one route and read back through another, which exposes a layout
 * that the two do not share. The last groups check tables derived from the same layouts: frame and
 * depth offsets, and the blocks behind each texture page. Constructing a GSLocalMemory fills the
 * static format table, so even a test that calls only static functions creates one first.
 */
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "runtime/gscpu/gs_local_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace {

// unit is the expected address counted in the format's own storage units: words for 32-bit
// formats, halfwords for 16-bit ones, bytes for PSMT8 and nibbles for PSMT4. bp counts blocks of
// 256 bytes and bw counts 64 pixels.
struct AddressCase {
    u32 psm;
    int x, y;
    u32 bp, bw;
    u32 unit;
};

TEST(GSLocalMemoryTest, PixelAddressesFollowTheSwizzleOfEachLayout) {
    GSLocalMemory mem; // fills the format table
    // Some cases cross a boundary: x = 64 in PSMCT32 enters the next page, 2048 words on, and y =
    // 1024 at width 16 is 32 rows of 16 pages, or 512 pages, which is the whole memory and wraps
    // to 0.
    const AddressCase cases[] = {
        {PSMCT32, 1, 1, 0, 1, 3},        {PSMCT32, 8, 0, 0, 1, 64},     {PSMCT32, 0, 8, 0, 1, 128},
        {PSMCT32, 64, 0, 0, 2, 2048},    {PSMZ32, 0, 0, 0, 1, 0x600},   {PSMT4, 1, 0, 0, 2, 8},
        {PSMT4, 0, 2, 0, 2, 65},         {PSMT4, 4, 2, 0, 2, 1},        {PSMCT32, 0, 1024, 0, 16, 0},
        {PSMCT32, 0, 0, 0x3FFF, 1, 0xFFFC0}, {PSMCT16, 8, 0, 0, 1, 1},  {PSMCT16, 16, 0, 0, 1, 256},
        {PSMCT16S, 32, 0, 0, 1, 16 * 128}, {PSMZ16, 0, 0, 0, 1, 0xC00}, {PSMT8, 0, 2, 0, 2, 33},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(GSLocalMemory::PixelAddress(c.psm, c.x, c.y, c.bp, c.bw), c.unit)
            << GSPsmName(c.psm) << " (" << c.x << ", " << c.y << ")";
}

TEST(GSLocalMemoryTest, IndexedFormatsWithAnOddWidthLoseTheLastHalfPage) {
    GSLocalMemory mem;
    // Width 1 (half a page of P_8): every row of pages maps onto the first page row.
    EXPECT_EQ(GSLocalMemory::PixelAddress(PSMT8, 5, 64 + 3, 0, 1), GSLocalMemory::PixelAddress(PSMT8, 5, 3, 0, 1));
    // PSMT4 pages are 128 rows high, so row 137 lands on row 9.
    EXPECT_EQ(GSLocalMemory::PixelAddress(PSMT4, 7, 128 + 9, 0, 1), GSLocalMemory::PixelAddress(PSMT4, 7, 9, 0, 1));
}

TEST(GSLocalMemoryTest, TheStoreIsMirroredAndColourAndDepthViewsShareIt) {
    GSLocalMemory mem;
    mem.vm8()[5] = 0x5A;
    for (u32 i = 1; i < GSLocalMemory::kMirrors; ++i) EXPECT_EQ(mem.vm8()[i * GSLocalMemory::kSize + 5], 0x5A);
    mem.WritePixelOf(PSMZ32, 0, 0, 0x12345678, 0, 1);
    // Word 0x600 is 24 * 64: the depth layout places its first pixel in block 24 of the page,
    // where the colour view finds it below.
    EXPECT_EQ(mem.vm32()[0x600], 0x12345678u);
    EXPECT_EQ(mem.ReadPixelOf(PSMCT32, 0, 0, 24, 1), 0x12345678u); // block 24 of the colour view
}

// The steps build on one word, so their order matters. PSMCT24 replaces the low 24 bits, PSMT8H
// the top byte, PSMT4HL bits 24 to 27 and PSMT4HH bits 28 to 31: 0xAABBCCDD becomes 0xAA112233,
// 0x7E112233 and at last 0xC5112233.
TEST(GSLocalMemoryTest, PartialFormatsKeepTheOtherBitsOfTheWord) {
    GSLocalMemory mem;
    mem.WritePixelOf(PSMCT32, 3, 4, 0xAABBCCDD, 0, 1);
    mem.WritePixelOf(PSMCT24, 3, 4, 0x00112233, 0, 1);
    EXPECT_EQ(mem.ReadPixelOf(PSMCT32, 3, 4, 0, 1), 0xAA112233u);
    mem.WritePixelOf(PSMT8H, 3, 4, 0x7E, 0, 1);
    EXPECT_EQ(mem.ReadPixelOf(PSMCT32, 3, 4, 0, 1), 0x7E112233u);
    mem.WritePixelOf(PSMT4HL, 3, 4, 0x5, 0, 1);
    mem.WritePixelOf(PSMT4HH, 3, 4, 0xC, 0, 1);
    EXPECT_EQ(mem.ReadPixelOf(PSMCT32, 3, 4, 0, 1), 0xC5112233u);
    EXPECT_EQ(mem.ReadPixelOf(PSMT4HL, 3, 4, 0, 1), 0x5u);
    EXPECT_EQ(mem.ReadPixelOf(PSMT8H, 3, 4, 0, 1), 0xC5u);
}

TEST(GSLocalMemoryTest, BlockAddressesOfPageAlignedRectangles) {
    GSLocalMemory mem;
    // The corner pixel of a depth page lies in block 24, yet a page-aligned rectangle must start
    // at the page's lowest block, or the range would miss the blocks before it.
    EXPECT_EQ(GSLocalMemory::GetStartBlockAddress(0, 1, PSMZ32, {0, 0, 64, 32}), 0u);
    EXPECT_EQ(GSLocalMemory::GetEndBlockAddress(0, 1, PSMCT32, {0, 0, 64, 32}), 31u);
    EXPECT_EQ(GSLocalMemory::GetEndBlockAddress(0, 1, PSMCT32, {0, 0, 8, 8}), 0u);
    EXPECT_EQ(GSLocalMemory::GetStartBlockAddress(0, 1, PSMCT32, {8, 0, 16, 8}), 1u);
    // 0x3FE0 is the last page and the rectangle is two pages wide. The end is returned unwrapped,
    // so a caller can tell that the range runs past the end of memory.
    EXPECT_GT(GSLocalMemory::GetEndBlockAddressPageRounded(0x3FE0, 2, PSMCT32, {0, 0, 128, 32}), 0x3FFFu);
    EXPECT_TRUE(GSLocalMemory::IsPageAligned(PSMCT16, {0, 0, 64, 64}));
    EXPECT_FALSE(GSLocalMemory::IsPageAligned(PSMCT16, {0, 0, 64, 32}));
    // Block 16 lies in the middle of the page that the first rectangle covers; block 32 starts the
    // next page.
    EXPECT_TRUE(GSLocalMemory::PageRangesOverlap(0, 1, PSMCT32, {0, 0, 64, 32}, 16, 1, PSMCT32, {0, 0, 8, 8}));
    EXPECT_FALSE(GSLocalMemory::PageRangesOverlap(0, 1, PSMCT32, {0, 0, 64, 32}, 32, 1, PSMCT32, {0, 0, 8, 8}));
}

// The host's CPU back end implements the same console layouts; both must place every pixel alike.
TEST(GSLocalMemoryTest, AddressesAgreeWithTheHostCpuBackEnd) {
    GSLocalMemory mem;
    qor_runtime::build_swizzle_tables();
    const u32 formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMT8H, PSMT4HL,
                           PSMT4HH, PSMZ32,  PSMZ24,  PSMZ16,   PSMZ16S};
    // A fixed seed makes a failing combination come up again on the next run.
    std::mt19937 rng(7);
    for (u32 psm : formats) {
        for (int i = 0; i < 2000; ++i) {
            const int x = static_cast<int>(rng() % 2048), y = static_cast<int>(rng() % 2048);
            // Depth buffers start on a page; inside a page the two apply the depth block swap differently.
            const u32 bp = GSLocalMemory::m_psm[psm].isDepth ? (rng() % 512) * 32 : rng() % 0x4000;
            const u32 bw = 1 + rng() % 32;
            // The two functions take the position and the buffer in opposite order.
            ASSERT_EQ(GSLocalMemory::PixelAddress(psm, x, y, bp, bw), qor_runtime::gs_pixel_unit_address(psm, bp, bw, x, y))
                << GSPsmName(psm) << " (" << x << ", " << y << ") bp " << bp << " bw " << bw;
        }
    }
}

TEST(GSLocalMemoryTest, UploadAndReadBackRoundTripInEveryWidth) {
    GSLocalMemory mem;
    struct Case {
        u32 psm;
        size_t bytes;
    };
    const Case cases[] = {{PSMCT32, 16 * 8 * 4}, {PSMCT24, 16 * 8 * 3}, {PSMCT16, 16 * 8 * 2},
                          {PSMT8, 16 * 8},       {PSMT4, 16 * 8 / 2},   {PSMZ16S, 16 * 8 * 2}};
    for (const Case& c : cases) {
        std::vector<u8> src(c.bytes), back(c.bytes);
        // Adding the format varies the pattern between cases, so data left by the previous case is
        // not taken for this one's.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i * 7 + c.psm);
        // Source and destination name the same buffer, block 64 with width 1, so that ReadImage()
        // reads where WriteImage() wrote. The start at (3, 5) is off any block boundary.
        const u64 blt = static_cast<u64>(64) << 32 | 1ull << 48 | static_cast<u64>(c.psm) << 56 | 64 | 1 << 16 |
                        static_cast<u64>(c.psm) << 24;
        const u64 pos = 3ull << 32 | 5ull << 48 | 3 | 5 << 16;
        const u64 reg = 16 | 8ull << 32;
        // Both calls move x and y along as they go: eight rows from 5 leave y at 13, so they are
        // set back before the read.
        int x = 3, y = 5;
        EXPECT_EQ(mem.WriteImage(x, y, src.data(), src.size(), blt, pos, reg), src.size());
        EXPECT_EQ(y, 13) << GSPsmName(c.psm);
        x = 3;
        y = 5;
        mem.ReadImage(x, y, back.data(), back.size(), blt, pos, reg);
        EXPECT_EQ(src, back) << GSPsmName(c.psm);
    }
}

} // namespace

namespace {

// The software renderer's offsets add up to the pixel addresses of both buffers.
TEST(GSLocalMemoryCaches, FrameDepthOffsetsAddUpToPixelAddresses) {
    GSLocalMemory mem;
    struct Case {
        // zpsm4 holds the low four bits of the depth format; the full number is 0x30 | zpsm4.
        u32 fpsm, zpsm4;
    };
    for (const Case c : {Case{PSMCT32, 0}, Case{PSMCT16, 2}, Case{PSMCT16S, 10}, Case{PSMCT24, 1}}) {
        // The registers give the base in pages, hence 5 * 32 and 200 * 32 blocks in the expected
        // addresses.
        const u64 frame = 5 | 10ull << 16 | static_cast<u64>(c.fpsm) << 24, zbuf = 200 | static_cast<u64>(c.zpsm4) << 24;
        const GSFrameDepthOffsets& o = mem.GetFrameDepthOffsets(frame, zbuf);
        EXPECT_EQ(&o, &mem.GetFrameDepthOffsets(frame, zbuf)); // cached
        // The offsets count 16-bit units, so a format stored in 32-bit words needs them halved.
        const u32 fshift = GSLocalMemory::m_psm[c.fpsm].unitBits == 32 ? 1 : 0;
        const u32 zpsm = 0x30 | c.zpsm4, zshift = GSLocalMemory::m_psm[zpsm].unitBits == 32 ? 1 : 0;
        for (u32 y : {0u, 1u, 7u, 33u, 200u, 479u}) {
            for (u32 x : {0u, 4u, 60u, 64u, 636u}) {
                // A column entry covers four pixels, which is why each x tested is a multiple of
                // 4.
                const u32 fa = static_cast<u32>(o.row[y][0] + o.col[x / 4][0]) >> fshift;
                const u32 za = static_cast<u32>(o.row[y][1] + o.col[x / 4][1]) >> zshift;
                // The sum of row and column may run past the end of memory; the mask wraps it as
                // PixelAddress() does.
                EXPECT_EQ(fa & ((GSLocalMemory::kSize * 8 / GSLocalMemory::m_psm[c.fpsm].unitBits) - 1),
                          GSLocalMemory::PixelAddress(c.fpsm, static_cast<int>(x), static_cast<int>(y), 5 * 32, 10))
                    << GSPsmName(c.fpsm) << " " << x << "," << y;
                EXPECT_EQ(za & ((GSLocalMemory::kSize * 8 / GSLocalMemory::m_psm[zpsm].unitBits) - 1),
                          GSLocalMemory::PixelAddress(zpsm, static_cast<int>(x), static_cast<int>(y), 200 * 32, 10))
                    << GSPsmName(zpsm) << " " << x << "," << y;
            }
        }
    }
}

TEST(GSLocalMemoryCaches, TexturePagesListTheBlocksOfEachPage) {
    GSLocalMemory mem;
    // tw and th are powers of two: 7 and 5 give 128 x 32.
    auto tex0 = [](u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th) {
        return tbp | static_cast<u64>(tbw) << 14 | static_cast<u64>(psm) << 20 | static_cast<u64>(tw) << 26 |
               static_cast<u64>(th) << 30;
    };
    // 128 x 32 in C_32, two pages wide: blocks of rows 0-3, columns 0-15.
    const GSTexturePages& p = mem.GetTexturePages(tex0(64, 2, PSMCT32, 7, 5));
    // Block 64 is the start of page 2, and the two pages of width fill pages 2 and 3 alone.
    EXPECT_FALSE(p[2].empty());
    EXPECT_FALSE(p[3].empty());
    EXPECT_TRUE(p[4].empty());
    EXPECT_TRUE(p[1].empty());
    u32 blocks = 0;
    for (const auto& list : p)
        for (u64 entry : list) blocks += 32 - std::popcount(static_cast<u32>(entry >> 32));
    EXPECT_EQ(blocks, 64u);
    // 2048 x 2048 keeps its size; 4096 x 2048 is walked as 2048 x 2048: both cover every page of a width-32 buffer.
    auto pages_used = [](const GSTexturePages& t) {
        return std::count_if(t.begin(), t.end(), [](const std::vector<u64>& l) { return !l.empty(); });
    };
    // The texture needs 32 x 64 pages but memory has 512, so the walk wraps and each page is
    // listed.
    EXPECT_EQ(pages_used(mem.GetTexturePages(tex0(0, 32, PSMCT32, 11, 11))), 512);
    EXPECT_EQ(pages_used(mem.GetTexturePages(tex0(0, 32, PSMCT32, 12, 11))), 512);
}

} // namespace

namespace {

TEST(GSLocalMemoryTest, ReadTextureGivesEveryTexelWhateverItsAlignment) {
    GSLocalMemory mem;
    // x * 40 + y is different for each pixel and stays below 0x8000, so a misplaced texel shows
    // and the alpha bit is set throughout.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) mem.WritePixelOf(PSMCT16, x, y, static_cast<u32>(x * 40 + y) | 0x8000, 0, 1);
    const u64 texa = 0x80ull << 32;
    // One rectangle on block boundaries, one with ragged edges on all sides, and one smaller than
    // a block.
    for (const GSVector4i r : {GSVector4i{0, 0, 32, 16}, GSVector4i{3, 5, 37, 30}, GSVector4i{1, 1, 5, 4}}) {
        for (int shift : {0, 4}) {
            std::vector<u8> buf(64 * 64 * 4 + 16);
            // Rounds up to a 16-byte boundary, then adds the shift, so that both aligned and
            // unaligned destinations are tried. The outer remainder turns a padding of 16 into 0
            // when the buffer is already aligned.
            u8* dst = buf.data() + (16 - reinterpret_cast<uintptr_t>(buf.data()) % 16) % 16 + shift;
            mem.ReadTexture(PSMCT16, 0, 1, r, dst, 64 * 4, texa);
            bool ok = true;
            for (int y = r.top; y < r.bottom && ok; ++y)
                for (int x = r.left; x < r.right && ok; ++x) {
                    u32 got;
                    std::memcpy(&got, dst + (y - r.top) * 256 + (x - r.left) * 4, 4);
                    // readTexel() fetches one texel at a time and serves as the reference for the
                    // bulk read. Its TEX0 value repeats the base 0, width 1 and format passed to
                    // ReadTexture().
                    ok = got == GSLocalMemory::m_psm[PSMCT16].readTexel(mem, x, y, 1ull << 14 | u64(PSMCT16) << 20, texa);
                }
            EXPECT_TRUE(ok) << r.left << "," << r.top << " shift " << shift;
        }
    }
}

} // namespace
