// A source's texels, as its device texture holds them, equal what the software renderer's texture cache
// gives for the same TEX0, TEXA and CLUT, on every conversion path (blocks, whole preloaded levels, the
// hash cache), for the palette formats as colours and as indices.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// For each format, preloading level and palette setting, the same memory is decoded twice, once by
// the hardware cache into a device texture and once by the software cache, and the two are
// compared texel by texel. Both read one GSLocalMemory and one loaded CLUT, so the palette has to
// be in place before either texture is made. Sizes are passed as exponents: tw 7 and th 6 mean
// 128x64.
u64 tex0_of(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th) {
    return GSTextureCache::MakeTex0(tbp, tbw, psm) | (u64{tw} << 26) | (u64{th} << 30);
}

TEST(GSTextureCacheSources, TexelsEqualTheSoftwareCachesOnEveryPath) {
    // The two alpha values differ (0x20 and 0x70) and bit 15 turns on the rule that makes black
    // texels transparent, so mixing up any of the three shows in the result.
    const u64 texa = 0x20 | 1ull << 15 | 0x70ull << 32;
    struct Case {
        u32 tbp, tbw, psm, tw, th;
    };
    // The last case runs off the end of memory: 128x128 at 32 bits takes 256 blocks, and from
    // 0x3FC0 only 64 are left before 0x4000, so the rest must wrap to the start.
    const Case cases[] = {
        {0x40, 2, PSMCT32, 7, 6}, {0, 4, PSMCT24, 8, 5},   {32, 2, PSMCT16, 7, 7}, {0, 1, PSMCT16S, 6, 7},
        {0x100, 2, PSMT8, 7, 7},  {0, 2, PSMT4, 8, 7},     {0, 4, PSMT8H, 8, 6},   {0x20, 2, PSMT4HL, 6, 6},
        {0, 2, PSMT4HH, 7, 5},    {0, 2, PSMZ32, 7, 6},    {0x80, 2, PSMZ24, 6, 6}, {0, 2, PSMZ16, 7, 6},
        {0x3FC0, 2, PSMCT32, 7, 7},
    };
    for (u8 preloading : {0, 1, 2}) {
        for (bool paltex : {false, true}) {
            for (const Case& c : cases) {
                // A new replay for each combination keeps a source made under one setting from
                // serving another.
                TcReplay replay;
                GSConfig.texture_preloading = preloading;
                GSConfig.paltex = paltex;
                GSLocalMemory& mem = replay.Renderer().Memory();
                u32 s = 99 + c.psm;
                for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) {
                    s = s * 1664525u + 1013904223u;
                    // Every fifth word is zero so that the black texel rule of texa is exercised;
                    // random words alone would hardly ever give a black texel.
                    mem.vm32()[i] = i % 5 == 0 ? 0 : s;
                }
                const u64 tex0 = tex0_of(c.tbp, c.tbw, c.psm, c.tw, c.th);
                const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[c.psm];
                const bool indexed = e.paletteSize != 0;
                if (indexed) {
                    // CLUT from block 0x3000 as PSMCT32, loaded as a TEX0 write with CLD 1 does
                    const u64 clut_tex0 = tex0 | (u64{0x3000} << 37) | (u64{1} << 61);
                    mem.clut().Write(clut_tex0, 0);
                    mem.clut().Read32(clut_tex0, texa);
                }
                const int w = 1 << c.tw, h = 1 << c.th;
                GSTextureCache::Source* src = replay.Cache().CreateSource(tex0, texa, 0, nullptr, 0, 0, nullptr, {0, 0, w, h}, nullptr,
                                                                          {}, false);
                ASSERT_NE(src, nullptr);
                src->Update({0, 0, w, h});
                // Only a palette format with paltex on leaves indices in the device texture; the
                // rest hold 32-bit colours.
                const bool as_indices = indexed && paltex;
                auto* tex = dynamic_cast<GSTextureCPU*>(src->m_texture);
                ASSERT_NE(tex, nullptr);

                GSTextureCacheSW sw(mem);
                GSTextureCacheSW::Texture* t = sw.Lookup(tex0, texa);
                ASSERT_TRUE(t->Update({0, 0, w, h}));
                // The row length comes from the software texture's own m_tw, not from w, since its
                // buffer is laid out by that.
                const size_t sw_pitch = (size_t(1) << t->m_tw) * (indexed ? 1 : 4);
                int wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const u8* sw_at = t->buffer() + y * sw_pitch + x * (indexed ? 1 : 4);
                        u32 want = 0;
                        // The software cache keeps indices for palette formats, so they are looked
                        // up in the CLUT here unless the device texture holds indices too.
                        if (indexed) want = as_indices ? *sw_at : mem.clut().Table32()[*sw_at];
                        else std::memcpy(&want, sw_at, 4);
                        u32 got = 0;
                        const u8* at = tex->Data() + static_cast<size_t>(y) * tex->Pitch() + x * (as_indices ? 1 : 4);
                        if (as_indices) got = *at;
                        else std::memcpy(&got, at, 4);
                        // Mismatches are counted and reported once per case, as a wrong conversion
                        // could otherwise print thousands of lines.
                        wrong += got != want;
                    }
                EXPECT_EQ(wrong, 0) << "psm " << c.psm << " at " << c.tbp << ", " << w << "x" << h << " preloading "
                                    << int(preloading) << " paltex " << paltex;
            }
        }
    }
}

} // namespace
