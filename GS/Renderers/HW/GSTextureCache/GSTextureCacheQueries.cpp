// Questions the renderer and the cache ask of targets: where a rectangle of one layout lies in another,
// which target holds or overlaps a block range, and whether a target has the channels a texture reads.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSHash.h"
#include "GS/GSUtil/GSUtil.h"

namespace {

// Compares areas of GS memory by block number, so that rectangles with different bases, widths or
// formats can be matched. The offset search scans one layout for the other's first and last block
// and caches the answer; the target variant then drops an answer that touches dirty data. The
// target finders return the first match in list order, so the order that MoveTargetToFront changes
// affects their results. Not everything here is a pure query: the channel check can queue a dirty
// rectangle, and RemoveTargetsInside deletes targets.
GSVector4i align_outward(const GSVector4i& r, u32 psm) {
    const int bw = static_cast<int>(GSLocalMemory::m_psm[psm & 63].blockSize[0]);
    const int bh = static_cast<int>(GSLocalMemory::m_psm[psm & 63].blockSize[1]);
    // The masks need block sizes that are powers of two. With 8-pixel blocks, left 13 becomes 8
    // and right 17 becomes 24.
    return {r.left & ~(bw - 1), r.top & ~(bh - 1), (r.right + bw - 1) & ~(bw - 1), (r.bottom + bh - 1) & ~(bh - 1)};
}

} // namespace

size_t GSTextureCache::SurfaceOffsetQueryHash::operator()(const SurfaceOffsetQuery& q) const {
    // The raw bytes are hashed, so queries that compare equal must also match byte for byte to
    // find each other's entry.
    return static_cast<size_t>(GSHash().hash(&q, sizeof(q)));
}

GSTextureCache::SurfaceOffset GSTextureCache::FindSurfaceOffset(const SurfaceOffsetQuery& query) {
    SurfaceOffsetQuery q = query;
    // Aligning before the lookup lets rectangles that cover the same blocks share one cache entry.
    q.a.rect = align_outward(q.a.rect, q.a.psm);
    q.b.rect = align_outward(q.b.rect, q.b.psm);
    const auto bad = [](const GSVector4i& r) { return r.width() <= 0 || r.height() <= 0 || r.left < 0 || r.top < 0; };
    if (bad(q.a.rect) || bad(q.b.rect)) return {};
    const u32 a_end = BlockNumber(q.a.bp, q.a.bw, q.a.psm, q.a.rect.right - 1, q.a.rect.bottom - 1);
    const u32 b_end = BlockNumber(q.b.bp, q.b.bw, q.b.psm, q.b.rect.right - 1, q.b.rect.bottom - 1);
    // Both ranges include their last block. A range that ends below its own base is rejected, as
    // are two ranges with no block in common.
    if (!(q.a.bp <= a_end && q.b.bp <= b_end && q.b.bp <= a_end && b_end >= q.a.bp)) return {};
    if (const auto it = m_surface_offset_cache.find(q); it != m_surface_offset_cache.end()) return it->second;

    const GSLocalMemory::psm_t& be = GSLocalMemory::m_psm[q.b.psm & 63];
    const int bw = static_cast<int>(be.blockSize[0]), bh = static_cast<int>(be.blockSize[1]);
    const GSVector4i& br = q.b.rect;
    SurfaceOffset result;
    bool found = false;
    int sx = 0, sy = 0;
    // When a starts at or after b, its first block is searched for row by row in b's layout. When
    // it starts earlier, the overlap begins at b's own corner.
    if (q.a.bp >= q.b.bp) {
        for (int y = br.top; y < br.bottom && !found; y += bh)
            for (int x = br.left; x < br.right; x += bw)
                if (BlockNumber(q.b.bp, q.b.bw, q.b.psm, x, y) == q.a.bp) {
                    sx = x;
                    sy = y;
                    found = true;
                    break;
                }
        if (!found) result = {false, {br.right, br.bottom, 0, 0}};
    } else {
        sx = br.left;
        sy = br.top;
        found = true;
    }
    if (found) {
        if (a_end >= b_end) {
            result = {true, {sx, sy, br.right, br.bottom}};
        } else {
            // The answer stays invalid unless the loop below finds a's last block in b's layout.
            result = {false, {sx, sy, br.right, br.bottom}};
            bool done = false;
            // z and w are exclusive edges: the block tested is the one holding pixel (z - 1, w -
            // 1). Both loops therefore include br.right and br.bottom.
            for (int w = sy; w <= br.bottom && !done; w += bh)
                for (int z = sx; z <= br.right; z += bw)
                    if (z > 0 && w > 0 && BlockNumber(q.b.bp, q.b.bw, q.b.psm, z - 1, w - 1) == a_end) {
                        // An edge equal to the start would give an empty rectangle, so it moves on
                        // by one pixel and the alignment widens it to a block. With 8-pixel
                        // blocks, sx 16 and z 16 give 17, then 24.
                        const int ez = z == sx ? z + 1 : z, ew = w == sy ? w + 1 : w;
                        result = {true, align_outward({sx, sy, ez, ew}, q.b.psm)};
                        done = true;
                        break;
                    }
        }
    }
    if (m_surface_offset_cache.size() >= kSurfaceOffsetCacheLimit) m_surface_offset_cache.clear();
    // Searches that found no match are stored too, so they are not repeated.
    m_surface_offset_cache.emplace(q, result);
    return result;
}

GSTextureCache::SurfaceOffset GSTextureCache::FindSurfaceOffsetInTarget(u32 bp, u32 bw, u32 psm,
                                                                        const GSVector4i& rect, const Target* t) {
    if (!t) return {};
    SurfaceOffsetQuery q;
    q.a = {psm, bp, bw, rect};
    q.b = {t->Format(), t->Tbp(), t->Bw(), t->m_valid};
    SurfaceOffset so = FindSurfaceOffset(q);
    if (!so.is_valid || t->m_dirty.empty()) return so;
    const GSVector4i& r = so.b2a_offset;
    const u32 s = BlockNumber(t->Tbp(), t->Bw(), t->Format(), r.left, r.top);
    const u32 e = BlockNumber(t->Tbp(), t->Bw(), t->Format(), r.right - 1, r.bottom - 1);
    if (s > e) return so;
    for (const GSDirtyRect& d : t->m_dirty) {
        // A dirty rectangle carries its own width and format, so its blocks are computed in that
        // layout, from the target's base.
        const u32 ds = BlockNumber(t->Tbp(), d.buffer_width, d.psm, d.rect.left, d.rect.top);
        const u32 de = BlockNumber(t->Tbp(), d.buffer_width, d.psm, d.rect.right - 1, d.rect.bottom - 1);
        if (ds <= de && ds <= e && s <= de) return {};
    }
    return so;
}

bool GSTextureCache::Target::Overlaps(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) const {
    // An end below the base means the target wraps past the last of the 0x4000 blocks. Base 0x3F00
    // with end 0x0100 is tested as 0x3F00 to 0x4100.
    const u32 end = m_end_block < Tbp() ? m_end_block + 0x4000 : m_end_block;
    return BlockRangeOverlaps(Tbp(), end, bp, bw, psm, rect);
}

bool GSTextureCache::Target::ValidOverlaps(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) const {
    // Unlike Overlaps, the range starts at the first block of the valid rectangle, so blocks
    // between the base and that rectangle do not count.
    const u32 start = GSLocalMemory::GetStartBlockAddress(Tbp(), Bw(), Format(), m_valid);
    const u32 end = m_end_block < Tbp() ? m_end_block + 0x4000 : m_end_block;
    return BlockRangeOverlaps(start, end, bp, bw, psm, rect);
}

// Only the blocks of the rectangle's first and last pixels are compared with the target's range;
// width and format need not match the target's.
bool GSTextureCache::Target::Contains(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) const {
    if (BlockAddress(bp, bw, psm, rect.left, rect.top) < Tbp()) return false;
    const u32 end = m_end_block < Tbp() ? m_end_block + 0x4000 : m_end_block;
    return BlockAddress(bp, bw, psm, rect.right - 1, rect.bottom - 1) <= end;
}

// Call this only when the texture will really be read from the target: a 24-bit target asked for
// alpha can be turned into a 32-bit one on the way.
bool GSTextureCache::Target::HasValidChannelsFor(u32 psm, bool need_rgb, bool need_alpha) {
    switch (psm) {
    case PSMT4: return m_valid_rgb && m_valid_alpha_low && m_valid_alpha_high;
    case PSMT8H: return m_valid_alpha_low || m_valid_alpha_high;
    case PSMT4HL: return m_valid_alpha_low;
    case PSMT4HH: return m_valid_alpha_high;
    default: break;
    }
    const bool alpha = m_valid_alpha_low || m_valid_alpha_high;
    if (m_valid_rgb && need_alpha && !alpha) {
        // Only a 32-bit read (low format digit 0) of a 32-bit or 24-bit target (digit 0 or 1) can
        // have its alpha filled in later.
        if ((psm & 0xF) != 0 || (Format() & 0xE) != 0) return false;
        // A 24-bit target read as 32 bits: its alpha comes from local memory at the next refresh.
        m_TEX0 &= ~(u64{1} << 20);
        // Channel mask 8 is alpha alone, so the refresh leaves the drawn colour untouched. Alpha
        // that is already pending is not queued twice.
        if (!(DirtyChannels() & 8)) AddDirtyRect(m_valid, Format(), Bw(), 8, false);
        return true;
    }
    if (!m_valid_rgb && need_rgb) return false;
    return alpha || !need_alpha;
}

void GSTextureCache::Target::ReplaceTextureWithCopy() {
    if (m_type != RenderTarget || !m_rt_alpha_scale) return;
    // With a maximum alpha of 0 scaling changes nothing, so the copy is skipped. If the copy fails
    // the flag stays set, because the texture still holds scaled alpha.
    if (m_alpha_max > 0 && !CopyValidThrough(ShaderConvert::RTA_DECORRECTION)) return;
    m_rt_alpha_scale = false;
}

GSTextureCache::Target* GSTextureCache::FindOverlappingTarget(u32 bp, u32 psm) {
    for (Target* t : m_dst[GSLocalMemory::m_psm[psm & 63].isDepth ? DepthStencil : RenderTarget]) {
        // Clearing the low bit makes a 24-bit target with valid alpha count as 32-bit, so formats
        // stored in the alpha bits can match it.
        const u32 tpsm = t->m_valid_alpha_low || t->m_valid_alpha_high ? t->Format() & ~1u : t->Format();
        if (!GSHasSharedBits(psm, tpsm)) continue;
        if (t->Tbp() == bp) return t;
        const u32 end = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
        // The list is walked once, so with the option on, a target that merely encloses bp wins
        // over a later one that starts exactly there.
        if (t->Tbp() < bp && GSConfig.UserHacks_TextureInsideRt != 0 && bp < end) return t;
    }
    return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindOverlappedTarget(const Target* t) {
    for (GSFastList<Target*>& list : m_dst)
        for (Target* o : list) {
            if (o == t) continue;
            u32 a = t->Tbp(), b = t->m_end_block;
            const u32 c = o->Tbp(), d = o->m_end_block;
            // A target running past the end of memory also covers the lowest blocks. For o at
            // 0x3F00 to 0x4100, t at 0 to 0x80 is compared as 0x4000 to 0x4080.
            if (d > 0x4000 && b < c) {
                a += 0x4000;
                b += 0x4000;
            }
            if (d >= c && b >= a && b >= c && d >= a) return o;
        }
    return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindTargetOverlappingBlocks(u32 start, u32 end) {
    for (GSFastList<Target*>& list : m_dst)
        for (Target* t : list) {
            const u32 c = t->Tbp(), d = t->m_end_block;
            const bool shift = d > 0x4000 && end < c;
            const u32 s = shift ? start + 0x4000 : start, e = shift ? end + 0x4000 : end;
            if (d >= c && e >= s && e >= c && d >= s) return t;
        }
    return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindTargetOverlappingRect(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) {
    // The range starts at bp itself, wherever rect begins, and its end is rounded to a page, so a
    // target that shares just that last page matches too.
    return FindTargetOverlappingBlocks(bp, GSLocalMemory::GetEndBlockAddressPageRounded(bp, bw, psm, rect));
}

bool GSTextureCache::MoveTargetToFront(u32 bp) {
    for (GSFastList<Target*>& list : m_dst)
        for (auto it = list.begin(); it != list.end(); ++it) {
            Target* t = *it;
            if (t->Tbp() != bp || !t->m_32_bits_fmt) continue;
            if (it.Index() != list.FrontIndex()) {
                list.EraseIndex(it.Index());
                list.InsertFront(t);
            }
            return true;
        }
    return false;
}

void GSTextureCache::RemoveTargetsInside(Target* t) {
    GSFastList<Target*>& list = m_dst[RenderTarget];
    for (auto it = list.begin(); it != list.end();) {
        Target* m = *it;
        // The index is saved and the iterator advanced first, because the entry may be erased
        // below.
        const u16 index = it.Index();
        ++it;
        // Both comparisons are strict, so a target sharing t's base or its end block is kept. The
        // last condition keeps targets whose range wraps.
        if (m == t || !(t->Tbp() < m->Tbp() && m->m_end_block < t->m_end_block && m->Bw() == t->Bw() &&
                        m->Tbp() < m->m_end_block))
            continue;
        // Sources made from the target must go while it still exists.
        RemoveSourcesOfTarget(m);
        list.EraseIndex(index);
        delete m;
    }
}
