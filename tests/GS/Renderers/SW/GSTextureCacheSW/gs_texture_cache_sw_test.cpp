// The software renderer's texture cache: lookups, ageing, lazy block conversion and page invalidation.
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Packs a TEX0 value with its palette fields left 0. tbp counts 256-byte blocks, tbw counts 64
// pixels, and tw and th are base-2 logarithms, so 6 means 64 texels. Nothing is masked: an
// oversized argument would spill into the next field. The casts matter because th straddles bit
// 32.
u64 tex0(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, bool tcc = false) {
    return tbp | u64(tbw) << 14 | u64(psm) << 20 | u64(tw) << 26 | u64(th) << 30 | u64(tcc) << 34;
}

// The cache refers to mem, so mem must be declared first to be built before it and destroyed after
// it.
class TextureCacheSW : public ::testing::Test {
protected:
    GSLocalMemory mem;
    GSTextureCacheSW cache{mem};
};

TEST_F(TextureCacheSW, ATextureUnusedForElevenFramesIsDropped) {
    const u64 t = tex0(0, 1, PSMCT32, 6, 6);
    GSTextureCacheSW::Texture* first = cache.Lookup(t, 0);
    for (int frame = 1; frame <= 5; ++frame) {
        EXPECT_EQ(cache.Lookup(t, 0), first);
        cache.IncAge();
    }
    // The last lookup in the loop was followed by one IncAge, so these nine bring the age to ten.
    // That the texture lived through fifteen calls in total shows that a hit starts the count
    // again.
    for (int i = 0; i < 9; ++i) cache.IncAge();
    EXPECT_EQ(cache.size(), 1u) << "ten frames without a hit keep it";
    cache.IncAge();
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(TextureCacheSW, TexaTellsTexturesApartOnlyWhereItChangesTexels) {
    struct Case {
        u32 psm;
        bool tcc;
        size_t textures;
    };
    // PSMCT32 carries its own alpha, so TEXA can't alter it. PSMCT16 takes its alpha from TEXA,
    // but only when tcc puts the texture's alpha to use; without it both lookups share one
    // texture.
    for (const Case c : {Case{PSMCT32, true, 1}, Case{PSMCT16, true, 2}, Case{PSMCT16, false, 1}}) {
        GSTextureCacheSW fresh(mem);
        fresh.Lookup(tex0(0, 1, c.psm, 6, 6, c.tcc), 0x80);
        fresh.Lookup(tex0(0, 1, c.psm, 6, 6, c.tcc), 0x7F);
        EXPECT_EQ(fresh.size(), c.textures) << c.psm;
    }
}

TEST_F(TextureCacheSW, RowWidthRequests) {
    const u64 t = tex0(0, 1, PSMCT32, 4, 4);
    // The third argument is a wanted row width as a logarithm, with 0 for no demand. The 16-texel
    // texture already satisfies 4, while 6 adds a second entry for the same TEX0 and leaves the
    // first in place.
    GSTextureCacheSW::Texture* a = cache.Lookup(t, 0, 0);
    EXPECT_EQ(a->m_tw, 4u);
    EXPECT_EQ(cache.Lookup(t, 0, 4), a);
    EXPECT_NE(cache.Lookup(t, 0, 6), a);
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(TextureCacheSW, UpdatesConvertOnlyBlocksThatChanged) {
    const u64 t = tex0(0, 1, PSMCT32, 6, 6);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) mem.WritePixelOf(PSMCT32, x, y, 0x11000000u | (y << 8) | x, 0, 1);
    GSTextureCacheSW::Texture* tex = cache.Lookup(t, 0);
    ASSERT_TRUE(tex->Update({0, 0, 64, 64}));
    EXPECT_TRUE(tex->m_complete);
    // This pointer is read again after later updates, so the test relies on the texture keeping
    // its buffer. The pixel at x 7, y 5 was written as 0x11000000 | 5 << 8 | 7.
    const u32* texels = reinterpret_cast<const u32*>(tex->buffer());
    EXPECT_EQ(texels[5 * 64 + 7], 0x11000507u);

    // Memory that changes without an invalidation stays as converted: the cache is complete.
    mem.WritePixelOf(PSMCT32, 7, 5, 0x22222222u, 0, 1);
    mem.WritePixelOf(PSMCT32, 7, 40, 0x33333333u, 0, 1);
    ASSERT_TRUE(tex->Update({0, 0, 64, 64}));
    EXPECT_EQ(texels[5 * 64 + 7], 0x11000507u);

    // A write to the second page (rows 32-63) makes the next update convert that page only.
    cache.InvalidatePages(GSPageRange(0, 1, PSMCT32, {0, 32, 64, 64}), PSMCT32);
    EXPECT_FALSE(tex->m_complete);
    ASSERT_TRUE(tex->Update({0, 0, 64, 64}));
    EXPECT_EQ(texels[40 * 64 + 7], 0x33333333u);
    // Memory has held 0x22222222 here since the direct write, so the old value proves that the
    // first page was not converted again.
    EXPECT_EQ(texels[5 * 64 + 7], 0x11000507u);
}

TEST_F(TextureCacheSW, WritesOfDisjointBitsLeaveIndexTexturesValid) {
    // PSMT8H keeps its index in the top 8 bits of each 32-bit word. A PSMCT24 write touches only
    // the lower 24 and can't change it, while a PSMCT32 write covers all 32.
    GSTextureCacheSW::Texture* t8h = cache.Lookup(tex0(0, 1, PSMT8H, 6, 5), 0);
    ASSERT_TRUE(t8h->Update({0, 0, 64, 32}));
    cache.InvalidatePages(GSPageRange(0, 1, PSMCT24, {0, 0, 64, 32}), PSMCT24);
    EXPECT_TRUE(t8h->m_complete);
    cache.InvalidatePages(GSPageRange(0, 1, PSMCT32, {0, 0, 64, 32}), PSMCT32);
    EXPECT_FALSE(t8h->m_complete);
}

TEST_F(TextureCacheSW, NarrowBuffersWrap) {
    struct Case {
        u32 psm, tbw, tw, th;
        bool wraps;
    };
    // A PSMT8 page is 128x64, so a 128x64 texture fits in one page and doesn't wrap even with tbw
    // 1; at twice the height it does. A 128-wide PSMCT32 texture wraps in a 64-pixel buffer but
    // not in a 128-pixel one.
    const Case cases[] = {
        {PSMT8, 1, 7, 7, true}, {PSMT8, 1, 7, 6, false}, {PSMT4, 1, 8, 6, true},
        {PSMCT32, 1, 7, 6, true}, {PSMCT32, 2, 7, 6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.Lookup(tex0(0, c.tbw, c.psm, c.tw, c.th), 0)->m_repeating, c.wraps) << c.psm << " " << c.th;
}

TEST_F(TextureCacheSW, PagesPastTheEndAreListedModulo512Once) {
    // A 64x256 PSMCT32 texture at page 510: eight pages, 510, 511, 0, 1 ...
    GSTextureCacheSW::Texture* t = cache.Lookup(tex0(510 * 32, 1, PSMCT32, 6, 8), 0);
    // Memory is 4 MB in 8 KB pages, hence 512 of them, and page 512 is page 0 again.
    EXPECT_EQ(t->m_pages.pages, (std::vector<u16>{510, 511, 0, 1, 2, 3, 4, 5}));
    // Two page columns of a one-page-wide buffer: the second column is the next row's first page.
    const GSPageRange overlapping(0, 1, PSMCT32, {0, 0, 128, 64});
    // The first page row covers pages 0 and 1 and the second covers 1 and 2; the shared page 1 is
    // listed once.
    EXPECT_EQ(overlapping.pages, (std::vector<u16>{0, 1, 2}));
}

// The block kernels convert what the texel readers give, texel for texel: colours for the direct formats
// (TEXA applied), indices for the palette formats; buffers narrower than the texture, depth layouts, and a
// texture that crosses the end of memory included.
TEST_F(TextureCacheSW, ConversionGivesWhatTheTexelReadersGive) {
    // A fixed seed makes a failure repeatable. Every fifth word is zero so that black texels,
    // which TEXA can treat specially, are sure to occur.
    u32 s = 99;
    for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) {
        s = s * 1664525u + 1013904223u;
        mem.vm32()[i] = i % 5 == 0 ? 0 : s;
    }
    // Alpha is 0x20 for a clear alpha bit and 0x70 for a set one. Bit 15 makes an all-zero texel
    // fully transparent instead.
    const u64 texa = 0x20 | 1ull << 15 | 0x70ull << 32;
    struct Case {
        u32 tbp, tbw, psm, tw, th;
    };
    // Block 0x3FC0 is page 510, and its 128x128 PSMCT32 texture needs eight pages, so it runs over
    // the end of memory into page 0.
    const Case cases[] = {
        {0x40, 2, PSMCT32, 7, 6},   {0, 4, PSMCT24, 8, 5},     {32, 2, PSMCT16, 7, 7},  {0, 1, PSMCT16S, 6, 7},
        {0x100, 2, PSMT8, 7, 7},    {0, 1, PSMT8, 8, 8},       {0, 2, PSMT4, 8, 7},     {0, 4, PSMT8H, 8, 6},
        {0x20, 2, PSMT4HL, 6, 6},   {0, 2, PSMT4HH, 7, 5},     {0, 2, PSMZ32, 7, 6},    {0x80, 2, PSMZ24, 6, 6},
        {0, 2, PSMZ16, 7, 6},       {0, 2, PSMZ16S, 7, 6},     {0x3FC0, 2, PSMCT32, 7, 7}, {0, 1, PSGPU24, 6, 5},
    };
    for (const Case& c : cases) {
        GSTextureCacheSW fresh(mem);
        GSTextureCacheSW::Texture* t = fresh.Lookup(tex0(c.tbp, c.tbw, c.psm, c.tw, c.th, true), texa);
        const int w = 1 << c.tw, h = 1 << c.th;
        ASSERT_TRUE(t->Update({0, 0, w, h}));
        const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[c.psm];
        const bool indexed = e.paletteSize != 0;
        // The row length comes from the texture's own m_tw, not the requested width, because the
        // cache decides how wide its rows are.
        const size_t pitch = (size_t(1) << t->m_tw) * (indexed ? 1 : 4);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const u8* at = t->buffer() + y * pitch + x * (indexed ? 1 : 4);
                u32 got = indexed ? *at : 0;
                if (!indexed) std::memcpy(&got, at, 4);
                // Palette formats are checked against the raw index in memory, since the cached
                // texture stores indices and no palette is applied.
                const u32 want = indexed ? mem.ReadPixelOf(c.psm, x, y, c.tbp, c.tbw)
                                         : e.readTexel(mem, x, y, tex0(c.tbp, c.tbw, c.psm, c.tw, c.th, true), texa);
                wrong += got != want;
            }
        EXPECT_EQ(wrong, 0) << GSPsmName(c.psm) << " at " << c.tbp << ", " << w << "x" << h;
    }
}

} // namespace
