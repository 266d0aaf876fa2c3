#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "runtime/gscpu/gs_local_memory.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct AddressCase {
    u32 psm;
    int x, y;
    u32 bp, bw;
    u32 unit;
};

TEST(GSLocalMemoryTest, PixelAddressesFollowTheSwizzleOfEachLayout) {
    GSLocalMemory mem; // fills the format table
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
    EXPECT_EQ(GSLocalMemory::PixelAddress(PSMT4, 7, 128 + 9, 0, 1), GSLocalMemory::PixelAddress(PSMT4, 7, 9, 0, 1));
}

TEST(GSLocalMemoryTest, TheStoreIsMirroredAndColourAndDepthViewsShareIt) {
    GSLocalMemory mem;
    mem.vm8()[5] = 0x5A;
    for (u32 i = 1; i < GSLocalMemory::kMirrors; ++i) EXPECT_EQ(mem.vm8()[i * GSLocalMemory::kSize + 5], 0x5A);
    mem.WritePixelOf(PSMZ32, 0, 0, 0x12345678, 0, 1);
    EXPECT_EQ(mem.vm32()[0x600], 0x12345678u);
    EXPECT_EQ(mem.ReadPixelOf(PSMCT32, 0, 0, 24, 1), 0x12345678u); // block 24 of the colour view
}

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
    EXPECT_EQ(GSLocalMemory::GetStartBlockAddress(0, 1, PSMZ32, {0, 0, 64, 32}), 0u);
    EXPECT_EQ(GSLocalMemory::GetEndBlockAddress(0, 1, PSMCT32, {0, 0, 64, 32}), 31u);
    EXPECT_EQ(GSLocalMemory::GetEndBlockAddress(0, 1, PSMCT32, {0, 0, 8, 8}), 0u);
    EXPECT_EQ(GSLocalMemory::GetStartBlockAddress(0, 1, PSMCT32, {8, 0, 16, 8}), 1u);
    EXPECT_GT(GSLocalMemory::GetEndBlockAddressPageRounded(0x3FE0, 2, PSMCT32, {0, 0, 128, 32}), 0x3FFFu);
    EXPECT_TRUE(GSLocalMemory::IsPageAligned(PSMCT16, {0, 0, 64, 64}));
    EXPECT_FALSE(GSLocalMemory::IsPageAligned(PSMCT16, {0, 0, 64, 32}));
    EXPECT_TRUE(GSLocalMemory::PageRangesOverlap(0, 1, PSMCT32, {0, 0, 64, 32}, 16, 1, PSMCT32, {0, 0, 8, 8}));
    EXPECT_FALSE(GSLocalMemory::PageRangesOverlap(0, 1, PSMCT32, {0, 0, 64, 32}, 32, 1, PSMCT32, {0, 0, 8, 8}));
}

// The host's CPU back end implements the same console layouts; both must place every pixel alike.
TEST(GSLocalMemoryTest, AddressesAgreeWithTheHostCpuBackEnd) {
    GSLocalMemory mem;
    qor_host::build_swizzle_tables();
    const u32 formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMT8H, PSMT4HL,
                           PSMT4HH, PSMZ32,  PSMZ24,  PSMZ16,   PSMZ16S};
    std::mt19937 rng(7);
    for (u32 psm : formats) {
        for (int i = 0; i < 2000; ++i) {
            const int x = static_cast<int>(rng() % 2048), y = static_cast<int>(rng() % 2048);
            // Depth buffers start on a page; inside a page the two apply the depth block swap differently.
            const u32 bp = GSLocalMemory::m_psm[psm].isDepth ? (rng() % 512) * 32 : rng() % 0x4000;
            const u32 bw = 1 + rng() % 32;
            ASSERT_EQ(GSLocalMemory::PixelAddress(psm, x, y, bp, bw), qor_host::gs_pixel_unit_address(psm, bp, bw, x, y))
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
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i * 7 + c.psm);
        const u64 blt = static_cast<u64>(64) << 32 | 1ull << 48 | static_cast<u64>(c.psm) << 56 | 64 | 1 << 16 |
                        static_cast<u64>(c.psm) << 24;
        const u64 pos = 3ull << 32 | 5ull << 48 | 3 | 5 << 16;
        const u64 reg = 16 | 8ull << 32;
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
