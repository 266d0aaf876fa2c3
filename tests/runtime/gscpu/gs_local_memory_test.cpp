// GS local memory addressing: known addresses of every arrangement, page coverage and wrapping.
#include "runtime/gscpu/gs_local_memory.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace qor_runtime;

namespace {

// Checks the function that turns a pixel's format, base block, buffer width and position into a
// unit index, then the read, write and page cache functions that go with that layout. Hand-written
// cases and column tables pin single addresses, and the page test then shows that whole pages map
// one to one, which spot checks cannot. The address tests need no memory at all, while the last
// two work on a zeroed buffer of their own.
struct AddrCase {
    uint32_t psm, bp, bw, x, y, unit;
};

// Unit = word (32-bit family), halfword (16-bit), byte (PSMT8) or nibble (PSMT4).
const AddrCase kAddrCases[] = {
    {PSMCT32, 0, 1, 8, 0, 64},  // start of block 1
    {PSMCT32, 0, 1, 0, 8, 128}, // start of block 2
    {PSMCT32, 0, 1, 1, 0, 1},       {PSMCT32, 0, 1, 0, 1, 2},        {PSMCT32, 0, 1, 2, 0, 4},
    {PSMCT32, 0, 1, 0, 2, 16},    // second column
    {PSMCT32, 31, 1, 8, 0, 2048}, // block 1 + 31 runs into the following page
    {PSMCT32, 0, 2, 64, 0, 2048},   {PSMCT32, 0, 2, 0, 32, 4096},    {PSMCT24, 0, 1, 8, 0, 64},
    {PSMT8H, 0, 1, 0, 8, 128},      {PSMT4HH, 0, 1, 8, 8, 192},      {PSMZ32, 0, 1, 0, 0, 1536}, // block 24
    {PSMZ24, 0, 1, 32, 0, 512},                                                                  // block 8
    {PSMCT16, 0, 1, 1, 0, 2},       {PSMCT16, 0, 1, 8, 0, 1},        {PSMCT16, 0, 1, 0, 1, 4},
    {PSMCT16, 0, 1, 0, 8, 128},    // block 1 below block 0
    {PSMCT16, 0, 1, 16, 0, 256},   // block 2
    {PSMCT16S, 0, 1, 32, 0, 2048}, // block 16
    {PSMCT16S, 0, 1, 0, 16, 1024}, // block 8... row 2 of blocks begins with 8
    {PSMZ16, 0, 1, 0, 0, 24 * 128}, {PSMZ16S, 0, 1, 32, 0, 8 * 128}, {PSMT8, 0, 2, 1, 0, 4},
    {PSMT8, 0, 2, 8, 0, 2},         {PSMT8, 0, 2, 0, 2, 33},         {PSMT8, 0, 2, 4, 2, 1},
    {PSMT8, 0, 2, 0, 4, 96},        {PSMT8, 0, 2, 16, 0, 256},       {PSMT8, 0, 2, 128, 0, 8192}, // next page
    {PSMT4, 0, 2, 1, 0, 8},         {PSMT4, 0, 2, 8, 0, 2},          {PSMT4, 0, 2, 16, 0, 4},
    {PSMT4, 0, 2, 0, 2, 65},        {PSMT4, 0, 2, 0, 4, 192},        {PSMT4, 0, 2, 32, 0, 1024},
    {PSMT4, 0, 2, 0, 16, 512}, // block 1
};

// The published column arrangements, first column of a block, for 8- and 4-bit pixels.
const uint32_t kColumn8[4][16] = {{0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54},
                                  {8, 12, 24, 28, 40, 44, 56, 60, 10, 14, 26, 30, 42, 46, 58, 62},
                                  {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23},
                                  {41, 45, 57, 61, 9, 13, 25, 29, 43, 47, 59, 63, 11, 15, 27, 31}};
// A 4-bit column is 32 pixels by 4 rows, so its nibble indices run from 0 to 127. Rows 0 and 1
// hold the even indices and rows 2 and 3 the odd ones: (0, 0) is nibble 0 and (4, 2) is nibble 1
// of the same byte.
const uint32_t kColumn4[4][32] = {{0, 8,  32, 40, 64, 72, 96,  104, 2, 10, 34, 42, 66, 74, 98,  106,
                                   4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110},
                                  {16, 24, 48, 56, 80, 88, 112, 120, 18, 26, 50, 58, 82, 90, 114, 122,
                                   20, 28, 52, 60, 84, 92, 116, 124, 22, 30, 54, 62, 86, 94, 118, 126},
                                  {65, 73, 97,  105, 1, 9,  33, 41, 67, 75, 99,  107, 3, 11, 35, 43,
                                   69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47},
                                  {81, 89, 113, 121, 17, 25, 49, 57, 83, 91, 115, 123, 19, 27, 51, 59,
                                   85, 93, 117, 125, 21, 29, 53, 61, 87, 95, 119, 127, 23, 31, 55, 63}};
// A 16-bit column is 16 pixels by 2 rows. Pixels x and x + 8 share a word: x 0 is halfword 0 and x
// 8 is halfword 1.
const uint32_t kColumn16[2][16] = {{0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27},
                                   {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31}};

// w and h give the page in pixels. bw counts steps of 64 pixels, so the 128-wide pages need bw 2
// to have one page per page row.
struct PageShape {
    uint32_t psm, w, h, bw;
};
const PageShape kShapes[] = {{PSMCT32, 64, 32, 1},  {PSMZ32, 64, 32, 1}, {PSMCT16, 64, 64, 1},
                             {PSMCT16S, 64, 64, 1}, {PSMZ16, 64, 64, 1}, {PSMZ16S, 64, 64, 1},
                             {PSMT8, 128, 64, 2},   {PSMT4, 128, 128, 2}};

} // namespace

TEST(GsLocalMemory, KnownAddressesOfEveryArrangement) {
    // Block starts are multiples of the units in a block, 64 words, 128 halfwords, 256 bytes or
    // 512 nibbles. PSMCT16 at (16, 0) is block 2 and so expects 256.
    for (const AddrCase& c : kAddrCases)
        EXPECT_EQ(gs_pixel_unit_address(c.psm, c.bp, c.bw, c.x, c.y), c.unit)
            << "psm " << c.psm << " bp " << c.bp << " (" << c.x << "," << c.y << ")";
}

TEST(GsLocalMemory, ColumnsFollowThePublishedArrangement) {
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(gs_pixel_unit_address(PSMT8, 0, 2, x, y), kColumn8[y][x]);
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(gs_pixel_unit_address(PSMT4, 0, 2, x, y), kColumn4[y][x]);
    }
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // The two formats share the arrangement inside a block and differ in the order of
            // blocks in a page, so one table serves both here.
            EXPECT_EQ(gs_pixel_unit_address(PSMCT16, 0, 1, x, y), kColumn16[y][x]);
            EXPECT_EQ(gs_pixel_unit_address(PSMCT16S, 0, 1, x, y), kColumn16[y][x]);
        }
    // Odd columns of 8-bit blocks swap the row pairs.
    for (uint32_t x = 0; x < 16; ++x) {
        // Row 4 opens the second column, 64 bytes on. Its entries are those of row 2 less one,
        // which is row 0 with its groups of four pixels swapped: x 0 gives 64 + 33 - 1 = 96 and x
        // 4 gives 64.
        EXPECT_EQ(gs_pixel_unit_address(PSMT8, 0, 2, x, 4), 64 + kColumn8[2][x] - 1) << x;
    }
}

TEST(GsLocalMemory, EveryPageMapsOntoItsUnitsOnce) {
    for (const PageShape& s : kShapes)
        for (uint32_t bp : {0u, 5u, 31u}) {
            // The set drops duplicates, so its size reaches w * h only if no two pixels share a
            // unit. With the smallest and largest value this fixes the exact range: PSMCT32 at bp
            // 5 covers words 320 to 2367.
            std::set<uint32_t> seen;
            for (uint32_t y = 0; y < s.h; ++y)
                for (uint32_t x = 0; x < s.w; ++x)
                    seen.insert(gs_pixel_unit_address(s.psm, bp, s.bw, x, y));
            const uint32_t units = s.w * s.h;
            ASSERT_EQ(seen.size(), units) << "psm " << s.psm << " bp " << bp;
            // A page starting at block bp covers bp..bp+31 blocks, so its units are contiguous.
            const uint32_t per_block = units / 32;
            EXPECT_EQ(*seen.begin(), bp * per_block) << s.psm;
            EXPECT_EQ(*seen.rbegin(), bp * per_block + units - 1) << s.psm;
        }
}

TEST(GsLocalMemory, AddressesWrapInsideFourMiB) {
    // 512 pages of 8 KiB: page 512 is page 0 again.
    EXPECT_EQ(gs_pixel_unit_address(PSMCT32, 512 * 32, 1, 3, 5), gs_pixel_unit_address(PSMCT32, 0, 1, 3, 5));
    // A PSMT4 page is 128 rows high and bw 2 puts one page in a row, so this y lands on page 512.
    EXPECT_EQ(gs_pixel_unit_address(PSMT4, 0, 2, 0, 128 * 512), gs_pixel_unit_address(PSMT4, 0, 2, 0, 0));
    // PSMT8 with bw 1 has a page row width of 0.
    EXPECT_EQ(gs_pixel_unit_address(PSMT8, 0, 1, 3, 64), gs_pixel_unit_address(PSMT8, 0, 1, 3, 0));
}

TEST(GsLocalMemory, FormatsSharingWordsKeepEachOthersBits) {
    std::vector<uint8_t> mem(kGsLocalMemorySize);
    gs_write_function(PSMT8H)(mem.data(), 0, 1, 2, 3, 0xAB);
    // The top byte FF must be dropped by the 24-bit write, or it would replace the AB that PSMT8H
    // keeps there.
    gs_write_function(PSMCT24)(mem.data(), 0, 1, 2, 3, 0xFF123456);
    EXPECT_EQ(gs_read_function(PSMT8H)(mem.data(), 0, 1, 2, 3), 0xABu);
    EXPECT_EQ(gs_read_function(PSMCT24)(mem.data(), 0, 1, 2, 3), 0x123456u);
    // PSMT4HL is the low nibble of the top byte, so AB becomes A5 while PSMT4HH still reads A.
    gs_write_function(PSMT4HL)(mem.data(), 0, 1, 2, 3, 0x5);
    EXPECT_EQ(gs_read_function(PSMT4HH)(mem.data(), 0, 1, 2, 3), 0xAu);
    EXPECT_EQ(gs_read_function(PSMCT32)(mem.data(), 0, 1, 2, 3), 0xA5123456u);
    // x 1 is nibble 8, the low half of byte 4. The word written above has index 22 and covers
    // bytes 88 to 91, so bytes 0 and 4 are still zero before these writes.
    gs_write_function(PSMT4)(mem.data(), 0, 2, 1, 0, 0x7);
    gs_write_function(PSMT4)(mem.data(), 0, 2, 0, 0, 0x3);
    EXPECT_EQ(mem[0], 0x03);
    EXPECT_EQ(mem[4], 0x07);
}

TEST(GsLocalMemory, PageCacheKeepsItsCopyUntilCleared) {
    std::vector<uint8_t> mem(kGsLocalMemorySize);
    build_swizzle_tables();
    GSPageCache cache;
    gs_write_function(PSMCT32)(mem.data(), 64, 1, 1, 1, 111);
    EXPECT_EQ(read_cached(cache, mem.data(), PSMCT32, 64, 1, 1, 1), 111u);
    // A direct write does not reach the cached copy, so whoever writes to memory has to clear the
    // cache before reading through it again.
    gs_write_function(PSMCT32)(mem.data(), 64, 1, 1, 1, 222);
    EXPECT_EQ(read_cached(cache, mem.data(), PSMCT32, 64, 1, 1, 1), 111u);
    cache.clear();
    EXPECT_EQ(read_cached(cache, mem.data(), PSMCT32, 64, 1, 1, 1), 222u);
    // The carry into the next page selects that page.
    gs_write_function(PSMCT32)(mem.data(), 31, 1, 8, 0, 333);
    EXPECT_EQ(read_cached(cache, mem.data(), PSMCT32, 31, 1, 8, 0), 333u);
    // Block 1 plus base 31 is block 32, the first of page 1. The tag is that page's byte offset,
    // and page 2, where base block 64 lies, is no longer the cached one.
    EXPECT_EQ(cache.tag, kGsPageBytes);
    // Unsupported formats read 0 without touching the cache.
    EXPECT_EQ(read_cached(cache, mem.data(), 59, 0, 1, 0, 0), 0u);
    // Base block 0 lies in page 0, so loading it would have changed the tag.
    EXPECT_EQ(cache.tag, kGsPageBytes);
}
