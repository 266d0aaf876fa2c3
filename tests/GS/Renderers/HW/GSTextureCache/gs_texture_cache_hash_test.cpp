// The hash cache's key hashes are XXH3-64 (seed 0) of the bytes the key covers, as Debian's xxhsum computes
// them from a file: the swizzled blocks of a texture whose pixels use all 32 bits, the converted texels of
// one that does not, and the palette. Replacements injected into the cache reach the sources of their entries.
#include "GS/GSState/GSConfig.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_fixture.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <utility>

namespace {

u64 tex0_of(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th) {
    return GSTextureCache::MakeTex0(tbp, tbw, psm) | (u64{tw} << 26) | (u64{th} << 30);
}

TEST(GSTextureCacheHash, KeyHashesAreXxhsumsOfTheHashedBytes) {
    if (!qor_test::run("command -v xxhsum")) GTEST_SKIP() << "xxhsum (Debian's xxhash) is not installed";
    qor_test::TempDir dir("qor-tc-hash");
    TcReplay replay;
    std::istringstream script("upload 0x100 1 PSMCT32 0 0 64 64 7\nupload 0x400 1 PSMCT24 0 0 64 64 8\n"
                              "upload 0x2000 1 PSMCT32 0 0 16 16 9\nclut 0x2000 PSMCT32 PSMT8\n");
    replay.Run(script);
    ASSERT_FALSE(replay.Failed());
    GSLocalMemory& mem = replay.Renderer().Memory();

    // Block path: the 256 bytes of each block as stored, block rows top to bottom, columns left to right.
    GSTextureCache::HashCacheKey key;
    ASSERT_TRUE(GSTextureCache::HashCacheKey::Create(replay.Cache(), tex0_of(0x100, 1, PSMCT32, 6, 6), 0, nullptr,
                                                     nullptr, {}, &key));
    std::vector<u8> blocks;
    for (int y = 0; y < 64; y += 8)
        for (int x = 0; x < 64; x += 8) {
            const u8* b = mem.vm8() + size_t{GSTextureCache::BlockNumber(0x100, 1, PSMCT32, x, y)} * 256;
            blocks.insert(blocks.end(), b, b + 256);
        }
    EXPECT_EQ(key.TEX0Hash, tc_xxhsum(dir, "blocks.bin", blocks));
    EXPECT_EQ(key.CLUTHash, 0u);

    // Scratch path: the texels as the format's reader gives them, row after row.
    const u64 texa = 0x8000000080ull;
    ASSERT_TRUE(GSTextureCache::HashCacheKey::Create(replay.Cache(), tex0_of(0x400, 1, PSMCT24, 6, 6), texa, nullptr,
                                                     nullptr, {}, &key));
    std::vector<u8> texels(64 * 64 * 4);
    mem.ReadTexture(PSMCT24, 0x400, 1, {0, 0, 64, 64}, texels.data(), 64 * 4, texa);
    EXPECT_EQ(key.TEX0Hash, tc_xxhsum(dir, "texels.bin", texels));

    // The palette of an 8-bit texture: its 256 colours.
    ASSERT_TRUE(GSTextureCache::HashCacheKey::Create(replay.Cache(), tex0_of(0x100, 1, PSMT8, 6, 5), 0,
                                                     mem.clut().Table32(), nullptr, {}, &key));
    const u8* clut = reinterpret_cast<const u8*>(mem.clut().Table32());
    EXPECT_EQ(key.CLUTHash, tc_xxhsum(dir, "palette.bin", std::vector<u8>(clut, clut + 1024)));
}

// Hashing a 32-bit texture copies its blocks as stored, and finds their alpha range on the way: it must be the
// range of the texture's own texels, never of the blocks around them. Memory outside the textures holds the
// alphas 0 and 255, the texels alphas between 0x20 and 0xD0 but for one 0x11 and one 0xE7.
TEST(GSTextureCacheHash, TheAlphaRangeFoundWhileHashingIsTheTexelsOwn) {
    TcReplay replay;
    GSLocalMemory& mem = replay.Renderer().Memory();
    const struct {
        const char* what;
        u32 tbp, tbw, psm, tw, th;
        GSTextureCache::SourceRegion region;
        bool found;
    } cases[] = {
        {"64x64 in a 64-wide buffer", 0x100, 1, PSMCT32, 6, 6, {}, true},
        {"128x32 in a 64-wide buffer, its right half in the next page row", 0x800, 1, PSMCT32, 7, 5, {}, true},
        {"8x8: one block", 0x1000, 4, PSMCT32, 3, 3, {}, true},
        {"a buffer of width 0", 0x1400, 0, PSMCT32, 6, 6, {}, false},
        {"24-bit texels are not the stored words", 0x1800, 1, PSMCT24, 6, 6, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) mem.vm32()[i] = (i * 2654435761u & 0xFFFFFFu) | (i & 1 ? 0xFF000000u : 0);
        const int w = 1 << c.tw, h = 1 << c.th;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                u32& word = mem.vm32()[GSLocalMemory::PixelAddress(PSMCT32, x, y, c.tbp, c.tbw)];
                u32 alpha = 0x20 + static_cast<u32>(x * 7 + y * 13) % 0xB0;
                if (x == w - 1 && y == h - 1) alpha = 0x11;
                if (x == w / 2 + 1 && y == 3) alpha = 0xE7;
                word = (word & 0xFFFFFFu) | alpha << 24;
            }
        GSTextureCache::HashCacheKey key, plain;
        std::optional<std::pair<u8, u8>> alpha;
        const u64 tex0 = tex0_of(c.tbp, c.tbw, c.psm, c.tw, c.th);
        ASSERT_TRUE(GSTextureCache::HashCacheKey::Create(replay.Cache(), tex0, 0, nullptr, nullptr, c.region, &key, &alpha));
        ASSERT_TRUE(GSTextureCache::HashCacheKey::Create(replay.Cache(), tex0, 0, nullptr, nullptr, c.region, &plain));
        EXPECT_EQ(key, plain) << "finding the range changes no hash";
        ASSERT_EQ(alpha.has_value(), c.found);
        if (c.found) EXPECT_EQ(*alpha, std::make_pair(u8{0x11}, u8{0xE7}));
    }
}

// Replacements handed over together: every source that used a replaced texture takes its replacement (two
// sources of one entry both), a source of an entry not replaced keeps its own, a key given twice ends on the
// later texture, a key without an entry gets one nobody holds, and each texture no longer used goes back to
// the pool once (a texture recycled while a source holds it, or twice, fails the counts).
// A cache whose textures all go through the hash cache, over memory of distinct words; sources of 64x64
// PSMCT32 textures.
struct HashedSources {
    TcReplay replay;
    GSTextureCache& cache = replay.Cache();
    HashedSources() {
        GSConfig.texture_preloading = 2;
        GSLocalMemory& mem = replay.Renderer().Memory();
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) mem.vm32()[i] = i * 2654435761u;
    }
    GSTextureCache::Source* Create(u64 tex0, bool detached = false) {
        GSTextureCache::Source* s =
            cache.CreateSource(tex0, 0, 0, nullptr, 0, 0, nullptr, {0, 0, 64, 64}, nullptr, {}, detached);
        if (s) s->Update({0, 0, 64, 64});
        return s;
    }
};

TEST(GSTextureCacheHash, ReplacementsHandedOverTogetherReachEverySourceOfTheirEntries) {
    HashedSources f;
    TcReplay& replay = f.replay;
    GSTextureCache& cache = f.cache;
    const u64 a = tex0_of(0x100, 1, PSMCT32, 6, 6), b = tex0_of(0x200, 1, PSMCT32, 6, 6),
              c = tex0_of(0x300, 1, PSMCT32, 6, 6);
    const auto create = [&](u64 tex0) { return f.Create(tex0); };
    GSTextureCache::Source* a1 = create(a);
    GSTextureCache::Source* a2 = create(a);
    GSTextureCache::Source* sb = create(b);
    GSTextureCache::Source* sc = create(c);
    ASSERT_TRUE(a1 && a2 && sb && sc);
    ASSERT_EQ(a1->m_texture, a2->m_texture) << "both sources of a use its one hash-cache entry";
    GSTexture* const b_own = sb->m_texture;
    const u64 game_bytes = cache.GetHashCacheMemoryUsage();

    GSDevice& dev = replay.Device();
    const auto make = [&](int size) { return dev.CreateTexture(size, size, 1, GSTexture::Format::Color); };
    GSTexture *ra1 = make(128), *rc = make(64), *ra2 = make(256), *rd = make(32);
    GSTextureCache::HashCacheKey d_key;
    d_key.TEX0Hash = 0x1234;
    const u64 held_before = replay.Device().HeldBytes();
    const GSTextureCache::HashCacheInjection batch[] = {
        {tc_key_of(cache, a), ra1, {1, 2}}, {tc_key_of(cache, c), rc, {3, 4}},
        {tc_key_of(cache, a), ra2, {5, 6}}, {d_key, rd, {7, 8}}};
    cache.InjectHashCacheTextures(batch);

    EXPECT_EQ(a1->m_texture, ra2);
    EXPECT_EQ(a2->m_texture, ra2);
    EXPECT_EQ(sb->m_texture, b_own);
    EXPECT_EQ(sc->m_texture, rc);
    const GSTextureCache::HashCacheEntry& ea = cache.HashCache().at(tc_key_of(cache, a));
    EXPECT_EQ(ea.texture, ra2);
    EXPECT_EQ(std::make_pair(ea.alpha_min, ea.alpha_max), std::make_pair(u8{5}, u8{6}));
    EXPECT_EQ(ea.refcount, 2u);
    EXPECT_EQ(cache.HashCache().at(d_key).refcount, 0u);
    EXPECT_EQ(cache.GetHashCacheReplacementMemoryUsage(), (256u * 256 + 64 * 64 + 32 * 32) * 4);
    EXPECT_EQ(cache.GetHashCacheMemoryUsage(), game_bytes - 2 * 64 * 64 * 4) << "a's and c's own textures left";
    EXPECT_EQ(held_before - replay.Device().HeldBytes(), (2u * 64 * 64 + 128 * 128) * 4)
        << "a's and c's own textures and the first replacement of a went back to the pool";
}

// The hand-over reaches only each replaced entry's own users, so every way a source takes or leaves an entry
// must keep the users exact: checked over both walks (every source, every entry) after each step. A source
// left as the detached one or with all sources at once gives its reference back (else the entry never ages
// out), and an entry going while sources are kept takes its users with it.
TEST(GSTextureCacheHash, EverySourceHoldingAHashCacheTextureIsAUserOfItsEntry) {
    HashedSources f;
    TcReplay& replay = f.replay;
    GSTextureCache& cache = f.cache;
    const u64 a = tex0_of(0x100, 1, PSMCT32, 6, 6), b = tex0_of(0x200, 1, PSMCT32, 6, 6);
    const auto create = [&](u64 tex0, bool detached) { return f.Create(tex0, detached); };
    const auto entry = [&](u64 tex0) -> const GSTextureCache::HashCacheEntry& {
        return cache.HashCache().at(tc_key_of(cache, tex0));
    };
    GSTextureCache::Source* a1 = create(a, false);
    GSTextureCache::Source* a2 = create(a, false);
    GSTextureCache::Source* sb = create(b, false);
    GSTextureCache::Source* ad = create(a, true);
    ASSERT_TRUE(a1 && a2 && sb && ad);
    ASSERT_EQ(cache.GetDetachedSource(), ad);
    EXPECT_TRUE(cache.HashCacheUsersAgree());
    EXPECT_EQ(entry(a).refcount, 3u);

    // The check sees a source holding an entry's texture without being its user.
    GSTexture* const b_own = sb->m_texture;
    sb->m_texture = a1->m_texture;
    EXPECT_FALSE(cache.HashCacheUsersAgree());
    sb->m_texture = b_own;

    cache.FreeDetachedSource();
    EXPECT_TRUE(cache.HashCacheUsersAgree());
    EXPECT_EQ(entry(a).refcount, 2u);

    // A write into b's pages takes its source away.
    cache.InvalidateVideoMem(0x200, 1, PSMCT32, {0, 0, 64, 64}, false);
    EXPECT_FALSE(cache.Sources().contains(sb));
    EXPECT_TRUE(cache.HashCacheUsersAgree());
    EXPECT_EQ(entry(b).refcount, 0u);

    GSTexture* rep = replay.Device().CreateTexture(128, 128, 1, GSTexture::Format::Color);
    const GSTextureCache::HashCacheInjection in[] = {{tc_key_of(cache, a), rep, {0, 255}}};
    cache.InjectHashCacheTextures(in);
    EXPECT_EQ(a1->m_texture, rep);
    EXPECT_EQ(a2->m_texture, rep);
    EXPECT_TRUE(cache.HashCacheUsersAgree());

    // All sources at once, the hash cache kept: its entries are used by nobody and age out.
    cache.RemoveAll(true, false, false);
    EXPECT_EQ(entry(a).refcount, 0u);
    EXPECT_TRUE(cache.HashCacheUsersAgree());
    for (int i = 0; i < 31; ++i) cache.IncAge();
    EXPECT_TRUE(cache.HashCache().empty());

    // The hash cache alone, its users kept till then: they go too, a source of another kind stays.
    GSTextureCache::Source* again = create(a, false);
    GSTextureCache::Source* detached_again = create(b, true);
    ASSERT_TRUE(again && detached_again && again->m_from_hash_cache && detached_again->m_from_hash_cache);
    cache.RemoveAll(false, false, true);
    EXPECT_TRUE(cache.Sources().empty());
    EXPECT_EQ(cache.GetDetachedSource(), nullptr);
    EXPECT_TRUE(cache.HashCacheUsersAgree());
    EXPECT_EQ(replay.Device().HeldBytes(), 0u) << "every texture went back to the pool";
}

} // namespace
