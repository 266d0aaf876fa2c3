/*
 * Exercises the small helpers around the renderers: pixel format relations, processor feature
 * overrides, PNG output, performance counters and the alpha range of an image. Expected values are
 * either written out or worked out again by a simple loop next to the call. The override test
 * changes the process environment and clears it again, and the file tests write into a temporary
 * directory of their own.
 */
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSUtil/GSPerfCounters.h"
#include "GS/GSUtil/GSPng.h"
#include "GS/GSUtil/GSUtil.h"
#include "GS/GSUtil/GSVectorISA.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TEST(GSUtil, FormatRelationsAndChannels) {
    EXPECT_STREQ(GSPsmName(0x03), "BAD_PSM");
    EXPECT_FALSE(GSIsValidPsm(59));
    EXPECT_FALSE(GSIsValidPsm(3));
    for (u32 psm : {0u, 1u, 2u, 10u, 18u, 19u, 20u, 27u, 36u, 44u, 48u, 49u, 50u, 58u}) EXPECT_TRUE(GSIsValidPsm(psm)) << psm;
    EXPECT_FALSE(GSHasSharedBits(PSMCT24, PSMT8H));
    EXPECT_TRUE(GSHasSharedBits(PSMCT32, PSMT8H));
    EXPECT_FALSE(GSHasSharedBits(PSMT4HL, PSMT4HH));
    EXPECT_TRUE(GSHasContainedBits(PSMCT32, PSMT4HH));
    EXPECT_FALSE(GSHasContainedBits(PSMT4HH, PSMT4HL));
    // Set bits in the frame mask block writing, so masking alpha leaves red, green and blue: 1 + 2
    // + 4 = 7. The 24-bit format has no alpha to write and gives 7 with an empty mask.
    EXPECT_EQ(GSGetChannelMaskFromFrame(PSMCT32, 0xFF000000), 7u);
    EXPECT_EQ(GSGetChannelMaskFromFrame(PSMCT24, 0), 7u);
    EXPECT_EQ(GSGetChannelMask(PSMT4HL), 8u);
    EXPECT_STREQ(GSMinFilterName(5), "LINEAR_MIPMAP_LINEAR");
    EXPECT_STREQ(GSMinFilterName(6), "");
    EXPECT_STREQ(GSPrimTypeName(7), "INVALID");
}

// Only the 24-bit formats against the alpha-only ones, and the two 4-bit alpha halves, share no bits: every
// other pair of the 64 codes does.
TEST(GSUtil, OnlyDisjointChannelFormatsShareNoBits) {
    // Each pair is listed in both orders, because the loop below visits (a, b) and (b, a)
    // separately.
    const std::pair<u32, u32> disjoint[] = {
        {PSMCT24, PSMT8H}, {PSMCT24, PSMT4HL}, {PSMCT24, PSMT4HH}, {PSMZ24, PSMT8H},  {PSMZ24, PSMT4HL},
        {PSMZ24, PSMT4HH}, {PSMT8H, PSMCT24},  {PSMT8H, PSMZ24},   {PSMT4HL, PSMCT24}, {PSMT4HL, PSMT4HH},
        {PSMT4HL, PSMZ24}, {PSMT4HH, PSMCT24}, {PSMT4HH, PSMT4HL}, {PSMT4HH, PSMZ24},
    };
    for (u32 a = 0; a < 64; ++a)
        for (u32 b = 0; b < 64; ++b) {
            const bool none = std::find(std::begin(disjoint), std::end(disjoint), std::pair{a, b}) != std::end(disjoint);
            EXPECT_EQ(GSHasSharedBits(a, b), !none) << a << " " << b;
        }
}

TEST(GSUtil, VectorIsaOverridesIgnoreCase) {
    // The variables have to be set before the call, since GSReadProcessorFeatures() reads them
    // each time it runs.
    setenv("OVERRIDE_VECTOR_ISA", "AvX2", 1);
    setenv("OVERRIDE_FMA", "no", 1);
    setenv("OVERRIDE_SLOW_GATHER", "y", 1);
    const GSProcessorFeatures f = GSReadProcessorFeatures();
    EXPECT_EQ(f.isa, GSVectorISA::AVX2);
    EXPECT_FALSE(f.fma);
    EXPECT_TRUE(f.slow_gather);
    setenv("OVERRIDE_VECTOR_ISA", "mmx", 1);
    unsetenv("OVERRIDE_FMA");
    unsetenv("OVERRIDE_SLOW_GATHER");
    const GSProcessorFeatures d = GSReadProcessorFeatures();
    // Cleared before the next read, so that the comparison is with plain detection and later tests
    // do not inherit the override.
    unsetenv("OVERRIDE_VECTOR_ISA");
    EXPECT_EQ(d.isa, GSReadProcessorFeatures().isa); // an unknown value falls back to detection
}

// Bit depth and colour type from a PNG's IHDR.
std::pair<int, int> png_kind(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    // The 8-byte signature, the chunk's length and type, and the width and height take 8 + 8 + 8 =
    // 24 bytes, so depth is byte 24 and colour type byte 25. If the file cannot be read the zeros
    // remain, and (0, 0) matches none of the expected pairs.
    char head[26] = {};
    f.read(head, sizeof head);
    return {static_cast<unsigned char>(head[24]), static_cast<unsigned char>(head[25])};
}

TEST(GSUtil, PngFormatsWriteTheirFiles) {
    const qor_test::TempDir tmp;
    const fs::path& dir = tmp.path();
    std::vector<u8> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<u8>(i);
    // The 32-bit values are split over two 16-bit grey files, and their suffixes replace the
    // extension of the name passed in.
    ASSERT_TRUE(GSPng::Save(GSPng::R32I_PNG, (dir / "z.bmp").string(), px.data(), 4, 4, 16, 12, false));
    EXPECT_EQ(png_kind(dir / "z_R32I_lsb.png"), std::make_pair(16, 0));
    EXPECT_EQ(png_kind(dir / "z_R32I_msb.png"), std::make_pair(16, 0));
    ASSERT_TRUE(GSPng::Save(GSPng::RGB_A_PNG, (dir / "c.png").string(), px.data(), 4, 4, 16, 1, true));
    // Colour type 2 is RGB without alpha; the alpha goes to a grey file of its own, type 0.
    EXPECT_EQ(png_kind(dir / "c.png"), std::make_pair(8, 2));
    EXPECT_EQ(png_kind(dir / "c_alpha.png"), std::make_pair(8, 0));
    // Save() reports failure for a directory that does not exist; it does not create one.
    EXPECT_FALSE(GSPng::Save(GSPng::RGBA_PNG, (dir / "missing" / "x.png").string(), px.data(), 4, 4, 16, 1, false));
}

TEST(GSUtil, PerfCountersAverageAndWriteTheirNames) {
    GSPerfCounters c;
    c.counters[0] = 30;
    c.Field(false);
    c.Field(false);
    c.Field(true);
    c.EndFrame();
    // 30 / 2 = 15: of the three fields, the one passed as true does not count in the divisor.
    // EndFrame() also sets the counter back to 0 for the next period.
    EXPECT_EQ(c.averages[0], 15);
    EXPECT_EQ(c.counters[0], 0);
    GSPerfCounters a, b;
    a.counters[1] = 9;
    b.counters[1] = 4;
    const qor_test::TempDir tmp;
    const fs::path file = tmp / "stats.txt";
    // The difference is first minus second, 9 - 4 = 5, and shows up as "Draw" below.
    GSPerfCounters::WriteFile(GSPerfCounters::Diff(a, b), file.string(), false);
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "Prim: 0\nDraw: 5\nDrawCalls: 0\nReadbacks: 0\nSwizzle: 0\nUnswizzle: 0\nFillrate: 0\nSyncPoint: 0\n");
    EXPECT_STREQ(GSPerfCounters::GetCounterName(12, true), "");
    EXPECT_STREQ(GSPerfCounters::GetCounterName(9, true), "RenderPasses");
}

} // namespace

TEST(GSUtil, AlphaRangeOfRowsWithAPitchAndPartialGroups) {
    // Rows of several widths inside a wider pitch: the range is the alpha bytes' of whole groups of four,
    // whatever lies in the colour bytes, past a group or beyond the row.
    struct Case {
        // Width 7 has one whole group, so 4 pixels of each row count; width 47 has 44. Width 3 has
        // none.
        u32 width, height, pitch_pixels;
    } cases[] = {{4, 1, 4}, {7, 3, 9}, {16, 5, 20}, {33, 4, 40}, {64, 64, 64}, {3, 8, 8}, {28, 6, 28}, {47, 9, 52}};
    // A fixed seed gives the same images on each run.
    u32 seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<u32> img(c.pitch_pixels * c.height);
        for (u32& p : img) {
            seed = seed * 1664525u + 1013904223u;
            // Alpha is 40 plus 0 to 96, so 40 to 136. The 0 and 255 written past the groups below
            // are therefore outside the true range and would show if they were read.
            p = (seed & 0x00FFFFFFu) | (((seed >> 8) % 97 + 40) << 24);
        }
        // The extremes placed where they do not count: past the last whole group and in colour bytes.
        for (u32 y = 0; y < c.height; ++y)
            for (u32 x = c.width & ~3u; x < c.pitch_pixels; ++x) img[y * c.pitch_pixels + x] = y & 1 ? 0xFFFFFFFFu : 0x00FFFFFFu;
        u32 lo = 0xFF, hi = 0;
        for (u32 y = 0; y < c.height; ++y)
            for (u32 x = 0; x < (c.width & ~3u); ++x) {
                lo = std::min(lo, img[y * c.pitch_pixels + x] >> 24);
                hi = std::max(hi, img[y * c.pitch_pixels + x] >> 24);
            }
        // The minimum is in the low byte and the maximum in the next: 41 and 130 give 41 + 130 *
        // 256 = 33321. Without a whole group the result is 0, not the loop's starting values.
        const u32 expected = c.width < 4 ? 0 : lo | hi << 8;
        // The pitch is passed in bytes, four per pixel.
        EXPECT_EQ(GSFindRGBAMinMax(reinterpret_cast<const u8*>(img.data()), c.width, c.height, c.pitch_pixels * 4), expected);
    }
}
