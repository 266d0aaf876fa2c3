// The texture hash cache: converted textures found again by the hash of their contents.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheHashState.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSHash.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Above this count AgeHashCache also drops unused entries that have not reached the age limit.
constexpr size_t kHashCacheEntryLimit = 800;
// Counted in calls of AgeHashCache that find the entry unused; starting from age 0, the 31st such
// call removes it.
constexpr u16 kHashCacheAgeLimit = 30;

// One mip level's size in texels, its exact rectangle, and that rectangle widened to whole blocks,
// since the unpack functions are given whole blocks.
struct LevelLayout {
    int tw, th;
    GSVector4i rect, block_rect;
};

// Width and height are stored in TEX0 as powers of two, in four bits each from bits 26 and 30, and
// the region may override them.
LevelLayout level_layout(u64 tex0, GSTextureCache::SourceRegion region) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[GSTextureCache::Psm(tex0)];
    LevelLayout l;
    const GSVector2i size = region.GetSize(1 << ((tex0 >> 26) & 0xF), 1 << ((tex0 >> 30) & 0xF));
    l.tw = size.x;
    l.th = size.y;
    l.rect = region.GetRect(l.tw, l.th);
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    // Rounding by mask needs block sizes that are powers of two. With blocks 8 wide, a span of 5
    // to 13 becomes 0 to 16.
    l.block_rect = {l.rect.left & ~(bw - 1), l.rect.top & ~(bh - 1), (l.rect.right + bw - 1) & ~(bw - 1),
                    (l.rect.bottom + bh - 1) & ~(bh - 1)};
    return l;
}

// Scratch for one level: the unswizzle buffer up to its size, else an allocation of its own.
struct LevelScratch {
    GSAlignedBytes own;
    u8* data = nullptr;
    // Small requests share the cache's own buffer, so the contents last only until its next user,
    // and two levels must not be held in it at once. Larger ones are allocated with 32-byte
    // alignment, up to 4 GiB. False means that there is no memory to write to.
    bool Get(GSTextureCache& cache, u64 bytes) {
        if (bytes <= GSTextureCache::kUnswizzleBufferSize) {
            data = cache.UnswizzleBuffer();
            return true;
        }
        if (bytes > (u64{1} << 32)) return false;
        own.reset(new (std::align_val_t(32), std::nothrow) u8[bytes]);
        data = own.get();
        return data != nullptr;
    }
};

// The alpha range of 32-bit words (their every fourth byte) met while blocks are copied.
class BlockAlphaRange {
public:
    // Copies exactly one block of 256 bytes. The source may be unaligned, but the destination must
    // be on a 16-byte boundary for the aligned store; the caller's 64-byte aligned buffer, filled
    // in steps of 256, keeps to that.
    void Copy(u8* dst, const u8* src) {
#if defined(__SSE2__)
        for (int i = 0; i < 256; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
            // The minimum and maximum are kept for all sixteen byte positions, colour included.
            // Picking out alpha is left to Result, which keeps the copying loop short.
            m_lo = _mm_min_epu8(m_lo, v);
            m_hi = _mm_max_epu8(m_hi, v);
        }
#else
        std::memcpy(dst, src, 256);
        for (int i = 3; i < 256; i += 4) {
            m_lo = std::min(m_lo, src[i]);
            m_hi = std::max(m_hi, src[i]);
        }
#endif
    }
    std::pair<u8, u8> Result() const {
#if defined(__SSE2__)
        // Alpha sits in bytes 3, 7, 11 and 15 of each vector, so only these are merged into the
        // final pair. Before any block has been copied the result is 255 and 0, a minimum above
        // the maximum.
        alignas(16) u8 l[16], h[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), m_lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), m_hi);
        u8 lo = 0xFF, hi = 0;
        for (int i = 3; i < 16; i += 4) {
            lo = std::min(lo, l[i]);
            hi = std::max(hi, h[i]);
        }
        return {lo, hi};
#else
        return {m_lo, m_hi};
#endif
    }

private:
#if defined(__SSE2__)
    // Starting from 255 for the minimum and 0 for the maximum lets the first block set both.
    __m128i m_lo = _mm_set1_epi8(-1), m_hi = _mm_setzero_si128();
#else
    u8 m_lo = 0xFF, m_hi = 0;
#endif
};

// The reference count is the caller's to choose: 1 when a lookup hands the entry straight to a
// user, 0 when it is injected before anyone asks for it.
GSTextureCache::HashCacheEntry replacement_entry(GSTexture* tex, u64 bytes, std::pair<u8, u8> alpha, u32 refcount) {
    GSTextureCache::HashCacheEntry e;
    e.texture = tex;
    e.bytes = bytes;
    e.refcount = refcount;
    e.alpha_min = alpha.first;
    e.alpha_max = alpha.second;
    e.valid_alpha_minmax = true;
    e.is_replacement = true;
    return e;
}

} // namespace

// Hashes the key as raw bytes, so equal keys must agree in every byte of the structure. Create
// clears the key before filling it.
size_t GSTextureCache::HashCacheKeyHash::operator()(const HashCacheKey& k) const {
    return static_cast<size_t>(GSHash().hash(&k, sizeof(k)));
}

// Feeds one mip level into a running hash without resetting or finishing it, so that several
// levels can be chained. Levels whose stored bits all belong to the texture are hashed straight
// from local memory; the others are unpacked first. The alpha range is filled in only on the
// direct path and only for PSMCT32, so the caller must expect it to stay unset.
bool GSTextureCache::HashTextureLevel(u64 tex0, u64 texa, SourceRegion region, void* xxh3_state,
                                      std::optional<std::pair<u8, u8>>* alpha) {
    auto* state = static_cast<XXH3_state_t*>(xxh3_state);
    const u32 psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const LevelLayout l = level_layout(tex0, region);
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    const GSLocalMemory& mem = m_renderer.Memory();

    // Raw blocks can stand for the texture only if every stored bit is part of it. In a format
    // that leaves some bits unused, data of another buffer kept there would change the hash of an
    // unchanged texture.
    if (l.tw >= bw && l.th >= bh && region.MaxU() == 0 && region.MinV() == 0 && e.storedBitsMask == 0xFFFFFFFF) {
        // The blocks in hash order are gathered into a small buffer first: a streaming update per block costs
        // several times the hashing itself.
        alignas(64) u8 gather[64 * 256];
        size_t held = 0;
        // A buffer width of 0 is counted as one page, so that successive page rows do not fall on
        // the same blocks.
        const u32 pages_per_row = std::max<u32>((std::max(Tbw(tex0), 1u) * 64) >> e.pageShiftX, 1);
        // PSMCT32 texels are the stored words, and these blocks are the unpack's own (it reads a buffer of
        // width 0 otherwise): their alpha bytes are the texture's, taken while they are copied.
        BlockAlphaRange range;
        const bool find_alpha = alpha && psm == PSMCT32 && Tbw(tex0) != 0;
        for (int y = l.block_rect.top; y < l.block_rect.bottom; y += bh) {
            // A page is 32 blocks. For a PSMCT32 buffer 640 wide with pages of 64x32, row 40 lies
            // in the second page row, 320 blocks after the base.
            const u32 row_base = Tbp0(tex0) + ((static_cast<u32>(y) >> e.pageShiftY) * pages_per_row) * 32;
            for (int x = l.block_rect.left; x < l.block_rect.right; x += bw) {
                const u32 page_base = row_base + (static_cast<u32>(x) >> e.pageShiftX) * 32;
                // The position inside the page comes from the format's block order table, and the
                // mask wraps the address at the end of local memory.
                const u32 block =
                    ((page_base + e.blockOrder[(y >> e.blockShiftY) & 7][(x >> e.blockShiftX) & 7]) ^ e.blockXor) &
                    0x3FFF;
                if (find_alpha) range.Copy(gather + held, mem.vm8() + block * 256);
                else std::memcpy(gather + held, mem.vm8() + block * 256, 256);
                held += 256;
                // The buffer is flushed after 64 blocks. A 128x64 PSMCT32 texture has 128 blocks
                // and takes two updates; the digest does not depend on how the bytes are divided
                // among updates.
                if (held == sizeof(gather)) {
                    XXH3_64bits_update(state, gather, held);
                    held = 0;
                }
            }
        }
        if (held) XXH3_64bits_update(state, gather, held);
        if (find_alpha) *alpha = range.Result();
        return true;
    }

    const bool indexed = e.paletteSize != 0;
    const u64 bpp = indexed ? 1 : 4;
    // Rows are measured from x = 0 up to the right edge of the last block, then rounded up to 32
    // bytes. An indexed level that ends at 112 gets a pitch of 128.
    const u64 pitch = (static_cast<u64>(std::max(l.block_rect.right, 0)) * bpp + 31) & ~u64{31};
    const u64 row_length = static_cast<u64>(l.tw) * bpp;
    LevelScratch scratch;
    // Rejects empty and negative areas before any memory is asked for. On failure the hash state
    // lacks this level and must not be used for a key.
    if (pitch == 0 || l.block_rect.empty() || l.block_rect.left < 0 || l.block_rect.top < 0 ||
        !scratch.Get(*this, pitch * static_cast<u64>(l.block_rect.bottom))) {
        LogError("Failed to allocate scratch for texture hash");
        return false;
    }
    (indexed ? e.unpackTextureIndices : e.unpackTexture)(mem, psm, Tbp0(tex0), Tbw(tex0), l.block_rect, scratch.data,
                                                        static_cast<int>(pitch), texa);
    // The horizontal start is counted in bytes, not pixels, as the keys have always been made.
    const u8* start = scratch.data + (l.rect.left - l.block_rect.left) + (l.rect.top - l.block_rect.top) * pitch;
    // Without padding between the rows, one update covers the level. Otherwise each row is hashed
    // alone, since the padding bytes are leftovers of earlier use and would make equal textures
    // differ.
    if (pitch == row_length) {
        XXH3_64bits_update(state, start, static_cast<size_t>(pitch) * l.th);
    } else {
        for (int y = 0; y < l.th; ++y) XXH3_64bits_update(state, start + y * pitch, static_cast<size_t>(row_length));
    }
    return true;
}

bool GSTextureCache::HashCacheKey::Create(GSTextureCache& cache, u64 tex0, u64 texa, const u32* clut,
                                          const GSVector2i* lod, SourceRegion region, HashCacheKey* key,
                                          std::optional<std::pair<u8, u8>>* alpha) {
    *key = {};
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[Psm(tex0)];
    // Keeps format, width and height, bits 20 to 33, and leaves out base address and buffer width.
    // The same texels uploaded somewhere else therefore find the same entry.
    key->TEX0 = tex0 & 0x3FFF00000ull;
    // TEXA takes part only for unpaletted formats with a non-zero format class, reduced to its two
    // alpha values and the AEM bit. Elsewhere it is zeroed, so that a change of the register does
    // not split equal textures.
    key->TEXA = e.paletteSize == 0 && e.formatClass != 0 ? texa & 0xFF000080FFull : 0;
    key->region_width = region.HasX() ? static_cast<u16>(region.MaxU() - region.MinU()) : 0;
    key->region_height = region.HasY() ? static_cast<u16>(region.MaxV() - region.MinV()) : 0;
    // The length covers 16 or 256 palette entries of four bytes. Without a palette the hash stays
    // zero, the form under which index textures are stored.
    if (clut) key->CLUTHash = GSHash().hash(clut, e.paletteSize == 16 ? 64 : 1024);
    GSTextureCacheHashState state;
    if (!cache.HashTextureLevel(tex0, texa, region, state.get(), alpha)) return false;
    if (lod && lod->y > lod->x) {
        // The smaller levels continue the same hash in order, so textures that differ only in a
        // mip level get different keys. The alpha range is not requested for them and describes
        // the base level alone.
        for (int l = 1; l <= lod->y - lod->x; ++l) {
            const u64 level_tex0 = cache.m_renderer.Tex0ForMipLevel(lod->x + l);
            if (!cache.HashTextureLevel(level_tex0, texa, region.AdjustForMipmap(static_cast<u32>(l)), state.get()))
                return false;
        }
    }
    key->TEX0Hash = state.Digest();
    return true;
}

// Unpacks one level into the texture. Where no alpha range is wanted and the region falls on whole
// blocks, it writes directly into the mapped texture; otherwise it goes through scratch memory and
// uploads just the region. Failure is not reported to the caller: the level then stays unwritten.
void GSTextureCache::PreloadTexture(u64 tex0, u64 texa, SourceRegion region, bool paltex, GSTexture* tex, u32 level,
                                    std::pair<u8, u8>* alpha_minmax) {
    const u32 psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const LevelLayout l = level_layout(tex0, region);
    const GSLocalMemory::UnpackTexture read = paltex ? e.unpackTextureIndices : e.unpackTexture;
    const GSLocalMemory& mem = m_renderer.Memory();
    if (l.block_rect.empty() || l.block_rect.left < 0 || l.block_rect.top < 0) return;
    if (!alpha_minmax && l.rect == l.block_rect) {
        const GSVector4i whole{0, 0, l.tw, l.th};
        u8* bits = nullptr;
        int pitch = 0;
        // A texture that cannot be mapped is no error; the scratch path below then does the work.
        if (tex->Map(bits, pitch, &whole, static_cast<int>(level))) {
            read(mem, psm, Tbp0(tex0), Tbw(tex0), l.block_rect, bits, pitch, texa);
            tex->Unmap();
            return;
        }
    }
    const int bpp = paltex ? 1 : 4;
    // The pitch here counts from the left edge of the block rectangle, not from x = 0 as in
    // HashTextureLevel, so scratch holds only the blocks that are needed.
    const u64 pitch = (static_cast<u64>(l.block_rect.width()) * bpp + 31) & ~u64{31};
    LevelScratch scratch;
    if (!scratch.Get(*this, pitch * static_cast<u64>(l.block_rect.height()))) {
        LogError("Failed to allocate scratch for texture hash");
        return;
    }
    read(mem, psm, Tbp0(tex0), Tbw(tex0), l.block_rect, scratch.data, static_cast<int>(pitch), texa);
    const u8* start =
        scratch.data + (l.rect.left - l.block_rect.left) * bpp + (l.rect.top - l.block_rect.top) * pitch;
    if (alpha_minmax) {
        // Scans only the region, not the surrounding block texels, which could widen the range.
        // The result is packed with the minimum in the lowest byte and the maximum in the next.
        const u32 mm = GSFindRGBAMinMax(start, static_cast<u32>(l.rect.width()), static_cast<u32>(l.rect.height()),
                                        static_cast<u32>(pitch));
        *alpha_minmax = {static_cast<u8>(mm), static_cast<u8>(mm >> 8)};
    }
    tex->Update({0, 0, l.tw, l.th}, start, static_cast<int>(pitch), static_cast<int>(level));
}

// Finds or builds the entry for a texture and returns it with one reference already counted for
// the caller. Null means that the hash cache does not serve this texture. On entry paltex asks for
// an index texture; on return it tells whether the entry is one, so the caller must read it again.
GSTextureCache::HashCacheEntry* GSTextureCache::LookupHashCache(u64 tex0, u64 texa, bool& paltex, const u32* clut,
                                                                const GSVector2i* lod, SourceRegion region) {
    // No full-motion video flag reaches the GS here, so only the kind of texture limits dumping.
    const bool dump = GSConfig.DumpReplaceableTextures &&
                      (clut ? GSConfig.DumpPaletteTextures : GSConfig.DumpDirectTextures);
    const bool replace = GSConfig.LoadTextureReplacements && m_replacements->HasAnyReplacementTextures() &&
                         m_replacements->MayHoldTexture(tex0, region);
    const u32 psm = Psm(tex0);
    const u32 tw = (tex0 >> 26) & 0xF, th = (tex0 >> 30) & 0xF;
    // The formats from PSMT8H to PSMT4HH can be cached at any non-zero preloading setting if their
    // size allows it. The others need setting 2 and at most 1024 texels a side, as 1 << 10 is
    // 1024.
    bool can_cache = psm >= PSMT8H && psm <= PSMT4HH
                         ? GSConfig.texture_preloading != 0 && CanPreloadTextureSize(tw, th)
                         : GSConfig.texture_preloading == 2 && tw <= 10 && th <= 10;
    if (!dump && !replace && !can_cache) return nullptr;

    HashCacheKey key;
    std::optional<std::pair<u8, u8>> hashed_alpha;
    HashCacheEntryRef* awaiting = nullptr;
    // An index texture is the same for every palette, so the palette is left out of its key.
    // Dumping and replacing tell textures apart by palette and need the full key.
    if (!HashCacheKey::Create(*this, tex0, texa, paltex && !dump && !replace ? nullptr : clut, lod, region, &key,
                              &hashed_alpha))
        return nullptr;
    if (dump) {
        GSLocalMemory& mem = m_renderer.Memory();
        m_replacements->DumpTexture(key, tex0, texa, region, mem, 0);
        if (lod && GSConfig.DumpReplaceableMipmaps)
            for (int l = 1; l <= lod->y - lod->x; ++l)
                m_replacements->DumpTexture(key, m_renderer.Tex0ForMipLevel(lod->x + l), texa, region, mem,
                                            static_cast<u32>(l));
    }
    auto it = m_hash_cache.find(key);
    // The key still carries the palette hash when dumping or replacing is on, while index textures
    // are stored without it. A second search finds those.
    if (it == m_hash_cache.end() && paltex && (dump || replace)) it = m_hash_cache.find(key.WithRemovedCLUTHash());
    if (it != m_hash_cache.end()) {
        // The entry found may be a full-colour texture, such as a replacement, in which case the
        // caller must not apply a palette to it.
        paltex = paltex && it->second.texture->GetFormat() == GSTexture::Format::UNorm8;
        ++it->second.refcount;
        return &it->second;
    }
    if (replace) {
        bool pending = false;
        std::pair<u8, u8> alpha{0, 255};
        if (GSTexture* rep =
                m_replacements->LookupReplacementTexture(key, lod != nullptr, &pending, &alpha, &awaiting)) {
            paltex = false;
            const u64 bytes = TextureBytes(rep);
            m_hash_cache_replacement_memory_usage += bytes;
            // A replacement is stored under the full key and counted in its own memory total,
            // apart from converted textures.
            return &m_hash_cache.emplace(key, replacement_entry(rep, bytes, alpha, 1)).first->second;
        }
        if (pending || (paltex && m_replacements->HasReplacementTextureWithOtherPalette(key))) {
            // A full-colour texture now, which the replacement takes the place of once it is read.
            paltex = false;
            can_cache = true;
        }
    }
    // Reached only when dumping or replacement let the lookup pass the first test. An index
    // texture may still be made up to 1024 texels a side, but not while dumping.
    if (paltex && !can_cache) {
        if (tw > 10 || th > 10) return nullptr;
        paltex = !dump;
    } else if (!can_cache) {
        return nullptr;
    }

    const int width = region.HasX() ? region.MaxU() - region.MinU() : (1 << tw);
    const int height = region.HasY() ? region.MaxV() - region.MinV() : (1 << th);
    int levels = 1;
    // No more levels are made than the size can be halved into, nor more than the range asks for:
    // a range of 0 to 3 gives at most four.
    if (lod)
        levels = GSConfig.hw_mipmap ? std::min(GSDevice::CountMipLevels(width, height), lod->y - lod->x + 1) : -1;
    GSTexture* tex =
        Device().CreateTexture(width, height, levels, paltex ? GSTexture::Format::UNorm8 : GSTexture::Format::Color);
    if (!tex) return nullptr;

    std::pair<u8, u8> range{0, 255};
    // Where hashing found the range, the texels go straight into the texture.
    if (hashed_alpha && !paltex) range = *hashed_alpha;
    // No range pointer is passed if hashing has already found the range or if the texels are
    // palette indices; this lets PreloadTexture write straight into the texture.
    PreloadTexture(tex0, texa, region, paltex, tex, 0, paltex || hashed_alpha ? nullptr : &range);
    if (lod && tex->GetMipmapLevels() >= 2) {
        // Every further level is scanned on its own and merged, so the entry's range covers all
        // levels even where the base level's came from hashing.
        for (int l = 1; l < tex->GetMipmapLevels(); ++l) {
            std::pair<u8, u8> level_range{0, 255};
            PreloadTexture(m_renderer.Tex0ForMipLevel(lod->x + l), texa, region.AdjustForMipmap(static_cast<u32>(l)),
                           paltex, tex, static_cast<u32>(l), paltex ? nullptr : &level_range);
            if (!paltex) {
                range.first = std::min(range.first, level_range.first);
                range.second = std::max(range.second, level_range.second);
            }
        }
    }
    // Index textures are stored without the palette hash, so a lookup with another palette shares
    // this entry.
    if (paltex) key.CLUTHash = 0;
    HashCacheEntry entry;
    entry.texture = tex;
    entry.refcount = 1;
    entry.alpha_min = range.first;
    entry.alpha_max = range.second;
    // For an index texture alpha depends on the palette, so the range kept here is marked as not
    // usable.
    entry.valid_alpha_minmax = !paltex;
    entry.bytes = TextureBytes(tex);
    m_hash_cache_memory_usage += entry.bytes;
    HashCacheEntry& made = m_hash_cache.emplace(key, entry).first->second;
    // Ties the temporary texture to the replacement still being read, so that the finished one can
    // be put in its place.
    if (awaiting) LinkHashCacheEntry(made, *awaiting);
    return &made;
}

// An entry and a reference point at each other, one to one. Both may have an earlier partner, and
// these links are cut first so that neither is left pointing at something that no longer points
// back.
void GSTextureCache::LinkHashCacheEntry(HashCacheEntry& e, HashCacheEntryRef& ref) {
    UnlinkHashCacheEntry(ref);
    if (e.awaited_by) e.awaited_by->entry = nullptr;
    e.awaited_by = &ref;
    ref.entry = &e;
}

void GSTextureCache::UnlinkHashCacheEntry(HashCacheEntryRef& ref) {
    if (!ref.entry) return;
    ref.entry->awaited_by = nullptr;
    ref.entry = nullptr;
}

// Expects an entry without users, since its texture is recycled here. The size goes back to the
// total it was counted in, and a waiting reference is cut loose before the entry vanishes. Returns
// the iterator that follows, so callers can go on looping.
GSTextureCache::HashCacheMap::iterator GSTextureCache::RemoveFromHashCache(HashCacheMap::iterator it) {
    (it->second.is_replacement ? m_hash_cache_replacement_memory_usage : m_hash_cache_memory_usage) -=
        it->second.bytes;
    if (it->second.awaited_by) UnlinkHashCacheEntry(*it->second.awaited_by);
    Device().Recycle(it->second.texture);
    return m_hash_cache.erase(it);
}

// Works in two steps: unused entries beyond the age limit go first, and if there are still too
// many, the oldest of the other unused ones follow. Entries in use neither age nor get removed, so
// the cache can stay above its limit.
void GSTextureCache::AgeHashCache() {
    bool over = m_hash_cache.size() > kHashCacheEntryLimit;
    if (over) m_hash_cache_candidates.clear();
    for (auto it = m_hash_cache.begin(); it != m_hash_cache.end();) {
        HashCacheEntry& e = it->second;
        if (e.refcount > 0) {
            ++it;
            continue;
        }
        if (++e.age > kHashCacheAgeLimit) {
            it = RemoveFromHashCache(it);
            continue;
        }
        if (over) {
            // The size is tested again for each entry, because removals earlier in the loop may
            // have brought the cache within its limit, and then no candidates are needed.
            if (m_hash_cache.size() > kHashCacheEntryLimit) m_hash_cache_candidates.emplace_back(it, e.age);
            else over = false;
        }
        ++it;
    }
    if (!over) return;
    // The oldest come first, and entries of equal age keep the order in which the cache was
    // walked. The iterators held here must outlive the removal of other entries.
    std::stable_sort(m_hash_cache_candidates.begin(), m_hash_cache_candidates.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t n = std::min(m_hash_cache.size() - kHashCacheEntryLimit, m_hash_cache_candidates.size());
    for (size_t i = 0; i < n; ++i) RemoveFromHashCache(m_hash_cache_candidates[i].first);
    m_hash_cache_candidates.clear();
}

void GSTextureCache::InjectHashCacheTexture(const HashCacheKey& key, GSTexture* tex,
                                            const std::pair<u8, u8>& alpha_minmax) {
    const HashCacheInjection one{key, tex, alpha_minmax};
    InjectHashCacheTextures({&one, 1});
}

// Puts finished replacement textures into the cache and takes them over. An entry given or found
// by key keeps its identity and its users; only its texture is exchanged. An unknown key gets a
// new entry.
void GSTextureCache::InjectHashCacheTextures(std::span<const HashCacheInjection> injections) {
    assert(HashCacheUsersAgree());
    for (const HashCacheInjection& in : injections) {
        // A size given by the caller is used as it is; zero means that it is worked out from the
        // texture.
        const u64 bytes = in.bytes ? in.bytes : TextureBytes(in.texture);
        m_hash_cache_replacement_memory_usage += bytes;
        HashCacheEntry* found = in.entry;
        if (!found) {
            const auto it = m_hash_cache.find(in.key);
            if (it == m_hash_cache.end()) {
                // Nobody holds it yet, so it ages like any entry no source uses.
                m_hash_cache.emplace(in.key, replacement_entry(in.texture, bytes, in.alpha_minmax, 0));
                continue;
            }
            found = &it->second;
        }
        HashCacheEntry& e = *found;
        // Replaced: nothing waits for it any more.
        if (e.awaited_by) UnlinkHashCacheEntry(*e.awaited_by);
        e.age = 0;
        e.alpha_min = in.alpha_minmax.first;
        e.alpha_max = in.alpha_minmax.second;
        e.valid_alpha_minmax = true;
        (e.is_replacement ? m_hash_cache_replacement_memory_usage : m_hash_cache_memory_usage) -= e.bytes;
        e.bytes = bytes;
        // Set only after the old size has been taken off, because this flag selects which of the
        // two totals that size was counted in.
        e.is_replacement = true;
        // Only the entry's users hold its texture (a key given twice in one call replaces the first's too).
        for (Source* s = e.users; s; s = s->m_hash_next) s->m_texture = in.texture;
        // The old texture is handed back only now, when every user has been pointed at the new
        // one; in the other order, a source could hold a recycled texture.
        Device().Recycle(e.texture);
        e.texture = in.texture;
    }
}

// A consistency check run through assert, costly because it walks the whole cache and all sources.
// It tests both directions: each entry's user list must match its count and texture, and each
// source that shows a cached texture must name the entry owning it.
bool GSTextureCache::HashCacheUsersAgree() const {
    std::unordered_map<const GSTexture*, const HashCacheEntry*> owner;
    for (const auto& [key, e] : m_hash_cache) {
        if (!owner.emplace(e.texture, &e).second || e.bytes != TextureBytes(e.texture)) return false;
        u32 users = 0;
        for (const Source* s = e.users; s; s = s->m_hash_next, ++users) {
            // A user must point back at the entry and show its texture, the links must agree in
            // both directions, and the source must still be alive, either in the source set or as
            // the temporary one.
            if (s->m_from_hash_cache != &e || s->m_texture != e.texture) return false;
            if (s->m_hash_next && s->m_hash_next->m_hash_prev != s) return false;
            if (s != m_temporary_source && !m_sources.contains(const_cast<Source*>(s))) return false;
        }
        // A reference counted by LookupHashCache must therefore have gone to a listed source by
        // the time this runs. The first user in the list may have no predecessor.
        if (users != e.refcount || (e.users && e.users->m_hash_prev)) return false;
        if (e.awaited_by && e.awaited_by->entry != &e) return false;
    }
    // For a texture that no entry owns the lookup gives null, so such a source must not claim an
    // entry either.
    const auto holds_own = [&](const Source* s) {
        const auto o = owner.find(s->m_texture);
        const HashCacheEntry* entry = o == owner.end() ? nullptr : o->second;
        return entry == s->m_from_hash_cache;
    };
    // The temporary source may be outside the source set, so it is tested separately.
    if (m_temporary_source && !holds_own(m_temporary_source)) return false;
    return std::all_of(m_sources.begin(), m_sources.end(), holds_own);
}
