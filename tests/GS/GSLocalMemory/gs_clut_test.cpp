#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <gtest/gtest.h>

namespace {

u64 tex0(u32 psm, u32 cbp, u32 cpsm, u32 csm, u32 csa, u32 cld) {
    return static_cast<u64>(psm) << 20 | static_cast<u64>(cbp) << 37 | static_cast<u64>(cpsm) << 51 |
           static_cast<u64>(csm) << 55 | static_cast<u64>(csa) << 56 | static_cast<u64>(cld) << 61;
}

TEST(GSClutTest, LoadDecisionsFollowCld) {
    GSLocalMemory mem;
    GSClut& clut = mem.clut();
    struct Step {
        u32 cbp, cld;
        bool loads;
    };
    // CLD 2 remembers CBP0, so CLD 4 with the same CBP loads nothing; a new CBP loads and is kept.
    const Step steps[] = {{10, 0, false}, {10, 2, true}, {10, 4, false}, {20, 4, true}, {20, 4, false},
                          {30, 3, true},  {30, 5, false}, {31, 5, true}, {31, 1, false}, {31, 6, false}};
    for (const Step& s : steps) {
        const bool test = clut.WriteTest(tex0(PSMT8, s.cbp, 0, 0, 0, s.cld), 0);
        if (test) clut.Write(tex0(PSMT8, s.cbp, 0, 0, 0, s.cld), 0);
        // CLD 1 asks for a load, but the same clean palette is not loaded twice.
        EXPECT_EQ(test, s.loads) << "cbp " << s.cbp << " cld " << s.cld;
    }
}

TEST(GSClutTest, AWriteOverThePaletteForcesTheNextLoad) {
    GSLocalMemory mem;
    GSClut& clut = mem.clut();
    const u64 t = tex0(PSMT8, 100, 0, 0, 0, 1);
    ASSERT_TRUE(clut.WriteTest(t, 0));
    clut.Write(t, 0);
    EXPECT_FALSE(clut.WriteTest(t, 0)); // same palette, clean
    clut.SetNextTEX0(t);
    EXPECT_FALSE(clut.InvalidateRange(104, 110, false)); // CBP + 4 is outside
    EXPECT_TRUE(clut.InvalidateRange(103, 103, false));
    EXPECT_TRUE(clut.WriteTest(t, 0));
}

TEST(GSClutTest, Csm1EightBitFrom32BitKeepsEntriesBelowTheOffset) {
    GSLocalMemory mem;
    // A 16x16 palette at block 0: entry e sits at x = bits 0-2 and bit 4 of e, y = bit 3 and bits 5-7.
    for (u32 e = 0; e < 256; ++e) {
        const int x = static_cast<int>((e & 7) | ((e >> 4) & 1) << 3), y = static_cast<int>(((e >> 3) & 1) | (e >> 5) << 1);
        mem.WritePixelOf(PSMCT32, x, y, 0x01000000u * (e & 0x7F) + e, 0, 1);
    }
    GSClut& clut = mem.clut();
    const u64 t = tex0(PSMT8, 0, 0, 0, 2, 1);
    ASSERT_TRUE(clut.WriteTest(t, 0));
    clut.Write(t, 0);
    for (u32 e = 0; e < 32; ++e) EXPECT_EQ(clut.Buffer()[e], 0) << e;
    for (u32 e = 32; e < 256; ++e) {
        EXPECT_EQ(clut.Buffer()[e], static_cast<u16>(e)) << e;
        EXPECT_EQ(clut.Buffer()[e + 256], static_cast<u16>((e & 0x7F) << 8)) << e;
    }
    clut.Read32(t, 0);
    // Row r of the colour table takes 16 entries from min(16 x CSA + 16 r, 240).
    EXPECT_EQ(clut.Table32()[0], 0x01000000u * 32 + 32);
    EXPECT_EQ(clut.Table32()[255], 0x01000000u * (255 & 0x7F) + 255);
}

TEST(GSClutTest, SixteenBitPalettesExpandWithTexa) {
    GSLocalMemory mem;
    const u16 entries[4] = {0x0000, 0x8000, 0x001F, 0x7FFF};
    for (u32 e = 0; e < 4; ++e) mem.WritePixelOf(PSMCT16, static_cast<int>(e), 0, entries[e], 0, 1);
    GSClut& clut = mem.clut();
    const u64 t = tex0(PSMT4, 0, 2, 0, 0, 1);
    ASSERT_TRUE(clut.WriteTest(t, 0));
    clut.Write(t, 0);
    const u64 texa = 0x40 | 1ull << 15 | 0x90ull << 32; // TA0 0x40, AEM, TA1 0x90
    clut.Read32(t, texa);
    EXPECT_EQ(clut.Table32()[0], 0x00000000u);
    EXPECT_EQ(clut.Table32()[1], 0x90000000u);
    EXPECT_EQ(clut.Table32()[2], 0x400000F8u);
    EXPECT_EQ(clut.Table32()[3], 0x40F8F8F8u);
    EXPECT_EQ(clut.Pairs()[0x31], 0x40F8F8F890000000ull);
}

} // namespace
