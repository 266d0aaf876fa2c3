// Sources from local memory: their region, their pages, and the conversion of the blocks a draw needs.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheHashState.h"

#include "GS/GSState/GSConfig.h"
#include "common/Console.h"

#include <cstring>

namespace {

// Converts GS memory into textures, a block at a time or a whole level at once. SourceRegion
// reduces a texture to the part its clamp mode can reach, and that part's corner is the texture's
// origin. Update marks the blocks it has not converted yet, AppendWrite merges them into a short
// list of rectangles, and Flush unpacks and uploads them. Small enough textures go through
// PreloadLevel instead when preloading is on, which skips the upload if the level's hash is
// unchanged. UpdateLayer runs the same path for one mip level by swapping TEX0 for the duration.
constexpr u32 kMaxWrites = 3;

GSVector4i align_outward(const GSVector4i& r, int bw, int bh) {
    return {r.left & ~(bw - 1), r.top & ~(bh - 1), (r.right + bw - 1) & ~(bw - 1), (r.bottom + bh - 1) & ~(bh - 1)};
}

GSVector4i clamp_into(const GSVector4i& r, const GSVector4i& c) {
    return {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
}

} // namespace

GSTextureCache::SourceRegion GSTextureCache::SourceRegion::Create(u64 tex0, u64 clamp) {
    SourceRegion region;
    const int tw = 1 << ((tex0 >> 26) & 0xF), th = 1 << ((tex0 >> 30) & 0xF);
    const u32 wms = clamp & 3, wmt = (clamp >> 2) & 3;
    const int minu = static_cast<int>((clamp >> 4) & 0x3FF), maxu = static_cast<int>((clamp >> 14) & 0x3FF);
    const int minv = static_cast<int>((clamp >> 24) & 0x3FF), maxv = static_cast<int>((clamp >> 34) & 0x3FF);
    const auto axis = [](u32 mode, int min, int max, int size, int* lo, int* hi) {
        // In region repeat, min is a bit mask and max a fixed offset ORed in. Mask 63 with offset
        // 128 reaches texels 128 to 191, giving the range 128 to 192.
        if (mode == 3 && min != 0) {
            const int width = (min | max) - max + 1;
            // A repeat from 0 that covers the texture is the ordinary full texture and needs no
            // region. A range of exactly the texture's size at another offset still counts as one.
            if (width >= size && (max == 0 || width > size)) return false;
            *lo = max;
            *hi = (min | max) + 1;
            return true;
        }
        if (mode == 2 && max >= min) {
            // In region clamp, both limits are inclusive. 0 to 255 on a 256-wide texture is no
            // region, while 0 to 511 is kept because it reaches beyond the texture.
            if (max < size && max - min + 1 >= size) return false;
            *lo = min;
            *hi = max + 1;
            return true;
        }
        return false;
    };
    int lo = 0, hi = 0;
    if (axis(wms, minu, maxu, tw, &lo, &hi)) region.SetX(lo, hi);
    if (axis(wmt, minv, maxv, th, &lo, &hi)) region.SetY(lo, hi);
    return region;
}

void GSTextureCache::SourceRegion::SetX(int min, int max) {
    // X takes the low 32 bits and Y the high 32, each with its minimum below its exclusive
    // maximum. The u16 casts keep one field from spilling into the next.
    bits = (bits & ~0xFFFFFFFFull) | static_cast<u16>(min) | (u64{static_cast<u16>(max)} << 16);
}

void GSTextureCache::SourceRegion::SetY(int min, int max) {
    bits = (bits & 0xFFFFFFFFull) | (u64{static_cast<u16>(min)} << 32) | (u64{static_cast<u16>(max)} << 48);
}

GSVector4i GSTextureCache::SourceRegion::GetRect(int tw, int th) const {
    return {HasX() ? MinU() : 0, HasY() ? MinV() : 0, HasX() ? MaxU() : tw, HasY() ? MaxV() : th};
}

GSVector2i GSTextureCache::SourceRegion::GetSize(int tw, int th) const {
    return {HasX() ? MaxU() - MinU() : tw, HasY() ? MaxV() - MinV() : th};
}

GSTextureCache::SourceRegion GSTextureCache::SourceRegion::AdjustForMipmap(u32 level) const {
    SourceRegion r;
    if (HasX()) {
        const int min = MinU() >> level;
        // The width is shifted on its own and kept at 1 or more. Range 100 to 164 at level 2
        // becomes 25 to 41, and 2 to 3 at level 1 becomes 1 to 2 rather than empty.
        r.SetX(min, min + std::max((MaxU() - MinU()) >> level, 1));
    }
    if (HasY()) {
        const int min = MinV() >> level;
        r.SetY(min, min + std::max((MaxV() - MinV()) >> level, 1));
    }
    return r;
}

// Takes base-2 logarithms, not sizes. 512x512 (9, 9) and 1024x256 (10, 8) pass; 1024x512 (10, 9)
// does not.
bool GSTextureCache::CanPreloadTextureSize(u32 tw, u32 th) {
    const u32 hi = std::max(tw, th), lo = std::min(tw, th);
    return hi < 10 || (hi == 10 && lo < 9);
}

GSTextureCache::Source::~Source() {
    ::operator delete[](m_write_rects, std::align_val_t(16));
    // Whatever removes a source (the detached one, all sources at once), its entry gets its reference back.
    if (m_from_hash_cache) {
        m_cache.ReleaseHashCacheEntry(this);
    } else if (m_texture && !m_shared_texture) {
        // The bytes are taken off the counter that matches the texture's origin, before the
        // texture is handed back to the device.
        if (m_from_target) m_cache.m_target_memory_usage -= TextureBytes(m_texture);
        else m_cache.m_source_memory_usage -= TextureBytes(m_texture);
        m_cache.Device().Recycle(m_texture);
    }
}

void GSTextureCache::Source::SetPages() {
    const u32 tw_log = (m_TEX0 >> 26) & 0xF, th_log = (m_TEX0 >> 30) & 0xF;
    const int tw = 1 << tw_log, th = 1 << th_log;
    const u32 tbw = Bw(), psm = Format();
    bool candidate = false;
    if (!m_from_hash_cache) {
        // A buffer narrower than the texture makes rows run on into blocks already used, so the
        // same block appears at several positions. One-page-wide 4-bit and 8-bit textures are
        // judged by their size instead.
        if (tbw >= 2) candidate = static_cast<int>(tbw * 64) < tw;
        else if (psm == PSMT4) candidate = tw_log >= 8 || th_log >= 8;
        else if (psm == PSMT8) candidate = tw_log >= 8 || th_log >= 7;
        else candidate = static_cast<int>(tbw * 64) < tw;
    }
    m_repeating = false;
    // A region that reaches outside the texture's nominal size rules out the repeating treatment.
    if (candidate && m_region.GetRect(tw, th).bottom <= th && m_region.GetRect(tw, th).right <= tw) {
        m_repeating = true;
        // The page table is fetched only for textures converted piecewise from memory; preloaded
        // ones are handled whole.
        if (!m_target && !(GSConfig.texture_preloading != 0 && CanPreloadTextureSize(tw_log, th_log)))
            m_p2t = &m_cache.m_renderer.Memory().GetTexturePages(m_TEX0);
    }
    // A region taken from a target is laid out in memory as the target was, so its pages are
    // computed from that layout.
    const u64 layout = m_target && m_region.HasEither() ? m_from_target_TEX0 : m_TEX0;
    // A width of 0 counts as one page column.
    m_pages = GSPageRange(Tbp0(layout), std::max(Tbw(layout), 1u), Psm(layout), m_region.GetRect(tw, th));
}

// Blocks are marked valid before their upload, so after a failure the marks cannot be relied on.
// Dropping them, the queued rectangles and the layer's complete flag makes the next Update convert
// again.
void GSTextureCache::Source::ForgetAfterFailure(int layer) {
    m_update_failed = false;
    m_write_count = 0;
    m_valid.reset();
    m_complete_layers &= static_cast<u8>(~(1u << layer));
}

void GSTextureCache::Source::Update(const GSVector4i& rect, int layer) {
    m_age = 0;
    if (m_from_target) m_from_target->m_age = 0;
    // Sources read from a target or owned by the hash cache are not filled here, but their age has
    // already been reset above.
    if (m_target || m_from_hash_cache || (m_complete_layers & (1u << layer))) return;
    const u32 tw_log = (m_TEX0 >> 26) & 0xF, th_log = (m_TEX0 >> 30) & 0xF;
    if (GSConfig.texture_preloading != 0 && CanPreloadTextureSize(tw_log, th_log)) {
        PreloadLevel(layer);
        return;
    }

    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[Format()];
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    const GSVector4i full = m_region.GetRect(1 << std::min(tw_log, 11u), 1 << std::min(th_log, 11u));
    GSVector4i r = m_region.HasEither() ? clamp_into(rect, full) : rect;
    r = align_outward(r, bw, bh);
    // The layer is marked complete before any work is done; ForgetAfterFailure takes the mark back
    // if an upload fails.
    if (clamp_into(r, full) == full) m_complete_layers |= static_cast<u8>(1u << layer);
    // 512 words of 32 bits hold one bit for each of the 0x4000 blocks, all zero at first.
    if (!m_valid) m_valid = std::make_unique<u32[]>(512);

    const u32 pw_shift = e.pageShiftX, ph_shift = e.pageShiftY;
    // The buffer width counts units of 64 pixels. An 8-bit texture of width 4 spans 256 pixels,
    // which is two 128-pixel pages per row.
    const u32 pages_per_row = std::max<u32>((std::max(Bw(), 1u) * 64) >> pw_shift, 1);
    u32 stale = 0;
    for (int y = std::max(r.top, 0); y < r.bottom; y += bh) {
        const u32 row_base = Tbp() + ((static_cast<u32>(y) >> ph_shift) * pages_per_row) * 32;
        for (int x = std::max(r.left, 0); x < r.right; x += bw) {
            u32 bit;
            if (m_repeating) {
                // Here the bit stands for a position in the texture. Marking by memory block would
                // leave later positions that read the same block unconverted.
                bit = (static_cast<u32>(y / bh) * 128 + static_cast<u32>(x / bw)) & 0x3FFF;
            } else {
                // Each page is 32 blocks, and blockOrder gives the block's place within its page.
                const u32 page_base = row_base + (static_cast<u32>(x) >> pw_shift) * 32;
                bit = ((page_base + e.blockOrder[(y >> e.blockShiftY) & 7][(x >> e.blockShiftX) & 7]) ^ e.blockXor) &
                      0x3FFF;
            }
            u32& word = m_valid[bit >> 5];
            if (word & (1u << (bit & 31))) continue;
            word |= 1u << (bit & 31);
            ++stale;
            // A failed flush leaves the rectangle list as it was, possibly full, so nothing more
            // may be appended.
            if (!m_update_failed) AppendWrite({x, y, x + bw, y + bh}, layer);
        }
    }
    if (!m_update_failed && stale) {
        // Indexed textures store one byte per pixel and the others four.
        m_cache.m_renderer.AddUnswizzled(static_cast<double>(stale) * bw * bh * (m_palette ? 4 : 1));
        Flush(m_write_count, layer);
    }
    if (m_update_failed) ForgetAfterFailure(layer);
}

void GSTextureCache::Source::AppendWrite(const GSVector4i& r, int layer) {
    if (!m_write_rects) m_write_rects = static_cast<GSVector4i*>(::operator new[](
                            sizeof(GSVector4i) * kMaxWrites, std::align_val_t(16)));
    m_write_rects[m_write_count++] = r;
    // A merge can make the next one possible, so the loop tries again. Two 8-pixel blocks side by
    // side become one 16x8 strip, and a second strip of equal width below it then joins into
    // 16x16.
    while (m_write_count >= 2) {
        GSVector4i& last = m_write_rects[m_write_count - 1];
        GSVector4i& prev = m_write_rects[m_write_count - 2];
        if (last.top == prev.top && last.bottom == prev.bottom && last.left == prev.right) {
            prev.right = last.right;
            --m_write_count;
        } else if (last.left == prev.left && last.right == prev.right && last.top == prev.bottom) {
            prev.bottom = last.bottom;
            --m_write_count;
        } else {
            // Flushing the oldest rectangle when the list is full leaves two, so the next append
            // has a free slot.
            if (m_write_count == kMaxWrites) Flush(1, layer);
            break;
        }
    }
}

bool GSTextureCache::Source::Flush(u32 count, int layer) {
    // Level 0 uses the region as it is; higher levels need it shrunk to their size.
    const SourceRegion region = layer ? m_region.AdjustForMipmap(static_cast<u32>(layer)) : m_region;
    const u32 tw_log = std::min<u32>((m_TEX0 >> 26) & 0xF, 11), th_log = std::min<u32>((m_TEX0 >> 30) & 0xF, 11);
    const GSVector4i full = region.GetRect(1 << tw_log, 1 << th_log);
    const int ox = full.left, oy = full.top;
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[Format()];
    const bool indexed = m_palette != nullptr;
    const int bpp = indexed ? 1 : 4;
    const GSLocalMemory::UnpackTexture read = indexed ? e.unpackTextureIndices : e.unpackTexture;
    const GSLocalMemory& mem = m_cache.m_renderer.Memory();
    const u32 bp = Tbp(), bw = Bw(), psm = Format();
    const int region_width = region.HasX() ? region.MaxU() - region.MinU() : (1 << tw_log);
    GSAlignedBytes own_scratch;
    size_t own_size = 0;

    for (u32 i = 0; i < count; ++i) {
        const GSVector4i c = m_write_rects[i];
        // Unpacking writes whole blocks, so direct writing into the mapped texture is possible
        // only when none of them crosses its edge. If mapping fails, the scratch path below is
        // used.
        const bool inside = c.left >= full.left && c.top >= full.top && c.right <= full.right && c.bottom <= full.bottom;
        if (inside) {
            const GSVector4i m{c.left - ox, c.top - oy, c.right - ox, c.bottom - oy};
            u8* bits = nullptr;
            int map_pitch = 0;
            if (m_texture->Map(bits, map_pitch, &m, layer)) {
                read(mem, psm, bp, bw, c, bits, map_pitch, m_TEXA);
                m_texture->Unmap();
                continue;
            }
        }
        const GSVector4i d = clamp_into(c, full);
        if (d.empty()) continue;
        // Each row of c is read whole, so the pitch holds a whole row of c as well as the region's width.
        const u64 pitch = (static_cast<u64>(std::max({static_cast<int>(e.blockSize[0]), region_width, c.width()})) *
                               bpp + 31) & ~u64{31};
        // Skips the rows and columns of c that lie before the region. With c.left 0, region left 4
        // and 4 bytes per pixel, the upload starts 16 bytes into the row.
        const u64 offset = pitch * static_cast<u64>(std::max(oy - c.top, 0)) +
                           static_cast<u64>(std::max(ox - c.left, 0)) * bpp;
        // The scratch must hold both what the upload reads and everything the unpacking writes,
        // including the clipped parts, so the larger of the two counts.
        const u64 need = std::max(offset + pitch * static_cast<u64>(d.height()),
                                  static_cast<u64>(c.width()) * bpp + pitch * static_cast<u64>(c.height() - 1));
        // The pitch is passed on as an int, so it has to fit one.
        if (pitch > 0x7FFFFFFF || need > (u64{1} << 32)) {
            LogError("Invalid scratch layout for source update");
            m_update_failed = true;
            return false;
        }
        u8* scratch = m_cache.UnswizzleBuffer();
        // The cache's shared buffer serves the usual case. A larger private one is allocated on
        // demand and reused for later rectangles in this call.
        if (need > kUnswizzleBufferSize) {
            if (need > own_size) {
                own_scratch.reset(new (std::align_val_t(32), std::nothrow) u8[need]);
                own_size = own_scratch ? need : 0;
            }
            if (!own_scratch) {
                LogError("Failed to allocate scratch for source update");
                m_update_failed = true;
                return false;
            }
            scratch = own_scratch.get();
        }
        read(mem, psm, bp, bw, c, scratch, static_cast<int>(pitch), m_TEXA);
        m_texture->Update({d.left - ox, d.top - oy, d.right - ox, d.bottom - oy}, scratch + offset,
                          static_cast<int>(pitch), layer);
    }
    // The rectangles not flushed move to the front in their old order, ready for further merging.
    std::memmove(m_write_rects, m_write_rects + count, sizeof(GSVector4i) * (m_write_count - count));
    m_write_count -= count;
    return true;
}

void GSTextureCache::Source::PreloadLevel(int layer) {
    GSTextureCacheHashState state;
    if (!m_cache.HashTextureLevel(m_TEX0, m_TEXA, m_region, state.get())) return;
    const u64 hash = state.Digest();
    m_complete_layers |= static_cast<u8>(1u << layer);
    // An equal hash means the texture already holds this content, so the level counts as complete
    // without an upload.
    if ((m_valid_hashes & (1u << layer)) && m_layer_hash[layer] == hash) return;
    m_valid_hashes |= static_cast<u8>(1u << layer);
    m_layer_hash[layer] = hash;
    std::pair<u8, u8> range{0, 255};
    m_cache.PreloadTexture(m_TEX0, m_TEXA, m_region.AdjustForMipmap(static_cast<u32>(layer)), m_palette != nullptr,
                           m_texture, static_cast<u32>(layer), m_valid_alpha_minmax ? &range : nullptr);
    if (m_valid_alpha_minmax) {
        // The range only ever widens, so it covers the alpha of each level merged into it.
        m_alpha_min = std::min(m_alpha_min, range.first);
        m_alpha_max = std::max(m_alpha_max, range.second);
    }
}

void GSTextureCache::Source::UpdateLayer(u64 tex0, const GSVector4i& rect, int layer) {
    if (layer > 6 || m_target) return;
    if (m_layer_TEX0[layer] == tex0) return;
    m_layer_TEX0[layer] = tex0;
    const u64 own = m_TEX0;
    // Update and Flush take base, width and size from m_TEX0, so the level's value stands in
    // during the call. It must be restored, since m_TEX0 describes the base level.
    m_TEX0 = tex0;
    Update(rect, layer);
    m_TEX0 = own;
}
