// New sources from local memory, through the hash cache when it has the texture.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

namespace {

// Draw distance, counted back from the newest transfer record, within which an upload may still
// narrow a source's region.
constexpr u64 kRecentUploadDraws = 10;

} // namespace

// A detached source skips the page lists, so writes to local memory never remove it, and it lives
// until the next detached one replaces it. On the other path a null return means AddSource has
// already deleted src, so the caller must not touch it again.
GSTextureCache::Source* GSTextureCache::RegisterSource(Source* src, bool detached) {
    if (detached) {
        FreeDetachedSource();
        m_temporary_source = src;
        return src;
    }
    // AddSource walks the page list, so it has to be filled first.
    src->SetPages();
    if (!AddSource(src)) return nullptr;
    return src;
}

void GSTextureCache::FreeDetachedSource() {
    delete m_temporary_source;
    m_temporary_source = nullptr;
}

GSTextureCache::Source* GSTextureCache::CreateSource(u64 tex0, u64 texa, u64 clamp, Target* t, int x, int y,
                                                     const GSVector2i* lod, const GSVector4i& area,
                                                     GSTexture* gpu_clut, SourceRegion region, bool detached) {
    auto* src = new Source(*this);
    src->m_TEX0 = tex0;
    src->m_TEXA = texa;
    // This is the highest 14-bit block number; CreateSourceFromTarget replaces it with the
    // target's own end.
    src->m_end_block = 0x3FFF;
    src->m_region = region;
    const u32 psm = Psm(tex0), bp = Tbp0(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const int tw = 1 << ((tex0 >> 26) & 0xF), th = 1 << ((tex0 >> 30) & 0xF);
    int width = tw, height = th;
    // A region reaching past the texture size sets the width itself. With tw 256 and a region of
    // 320 to 384, local memory gives 64, while a target keeps at least 256.
    if (region.HasX() && region.MaxU() > tw)
        width = t ? std::max(region.MaxU() - region.MinU(), tw) : region.MaxU() - region.MinU();
    if (region.HasY() && region.MaxV() > th)
        height = t ? std::max(region.MaxV() - region.MinV(), th) : region.MaxV() - region.MinV();
    int levels = 1;
    if (lod) {
        src->m_lod = *lod;
        // The lod range is inclusive, so 0 to 3 asks for 4 levels, capped by what the size can
        // hold.
        levels = GSConfig.hw_mipmap ? std::min(GSDevice::CountMipLevels(width, height), lod->y - lod->x + 1) : -1;
    }
    if (t) return CreateSourceFromTarget(src, t, x, y, width, height, levels, area);

    // A texture read in full from local memory makes a stale target at its base worthless.
    const u32 fbp = static_cast<u32>(m_renderer.DrawFrame() & 0x1FF) * 32;
    // Frame and depth bases are page numbers, and a page has 32 blocks, so page 10 becomes block
    // 320 and can be compared with bp.
    const u32 zbp = static_cast<u32>(m_renderer.DrawZbuf() & 0x1FF) * 32;
    if (GSGetChannelMask(psm) == 15 && bp != fbp && bp != zbp && !detached) {
        const u32 fbmsk = static_cast<u32>(m_renderer.DrawFrame() >> 32);
        InvalidateTargetAt(RenderTarget, bp, psm, fbmsk, true);
        InvalidateTargetAt(DepthStencil, bp, psm, fbmsk, true);
    }
    // A draw that writes over its own texture would leave a stale source behind, so that source
    // stays out of the map.
    const bool make_detached = detached || (m_renderer.DrawWritesBufferAt(bp, true) &&
                                            m_renderer.DrawWritesTextureChannels());

    // A texture clamped inside what a recent upload wrote takes just that part.
    std::vector<GSTransferLogEntry>& transfers = m_renderer.TransferRecords();
    if (!region.HasEither() && !m_temporary_source && (clamp & 0xF) == 5 && area.right < width &&
        area.bottom < height && !transfers.empty()) {
        const u64 newest = transfers.back().draw;
        // Records are walked newest first and the walk ends at the first one too old: with newest
        // 500, draw 490 still counts and 489 stops it.
        for (auto it = transfers.rbegin(); it != transfers.rend() && newest - it->draw <= kRecentUploadDraws; ++it) {
            const u32 dbp = static_cast<u32>(it->blit >> 32) & 0x3FFF, dbw = static_cast<u32>(it->blit >> 48) & 0x3F,
                      dpsm = static_cast<u32>(it->blit >> 56) & 0x3F;
            if (dbp != bp || dbw != Tbw(tex0) || dpsm != psm) continue;
            const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
            // The read area is rounded up to whole pages, then widened to the upload. With
            // 64-pixel pages, a right edge of 100 gives 128, but an upload reaching 200 gives 200.
            const int mx = std::max((area.right + pw - 1) / pw * pw, it->rect.right);
            const int my = std::max((area.bottom + ph - 1) / ph * ph, it->rect.bottom);
            // Both sides must shrink, or the region stays unset. The newest matching upload
            // decides either way, as the loop ends after it.
            if (width > mx && height > my) {
                region.SetX(0, mx);
                region.SetY(0, my);
            }
            break;
        }
    }

    bool paltex = (GSConfig.paltex && e.paletteSize != 0) || gpu_clut != nullptr;
    const u32* clut = e.paletteSize != 0 ? m_renderer.Memory().clut().Table32() : nullptr;
    // The region may just have been narrowed, so the size and the stored region are set again
    // before the lookup and the allocation use them.
    if (region.HasX()) width = region.MaxU() - region.MinU();
    if (region.HasY()) height = region.MaxV() - region.MinV();
    src->m_region = region;
    src->m_unscaled_width = width;
    src->m_unscaled_height = height;
    src->m_scale = 1.0f;

    // On a hit the texture belongs to the cache entry, so nothing is allocated or added to the
    // source memory total.
    if (HashCacheEntry* hc = LookupHashCache(tex0, texa, paltex, clut, lod, region)) UseHashCacheEntry(src, hc);
    const bool hash_hit = src->m_from_hash_cache != nullptr;
    if (hash_hit) {
        src->m_texture = src->m_from_hash_cache->texture;
        src->m_alpha_min = src->m_from_hash_cache->alpha_min;
        src->m_alpha_max = src->m_from_hash_cache->alpha_max;
        src->m_valid_alpha_minmax = src->m_from_hash_cache->valid_alpha_minmax;
    } else {
        src->m_texture =
            Device().CreateTexture(width, height, levels, paltex ? GSTexture::Format::UNorm8 : GSTexture::Format::Color);
        if (!src->m_texture) {
            LogError(paltex ? "Failed to allocate %dx%d paltex texture" : "Failed to allocate %dx%d source texture",
                     width, height);
            delete src;
            return nullptr;
        }
        m_source_memory_usage += TextureBytes(src->m_texture);
    }

    // This comes after the hash cache values are copied because it must override them: the colours
    // exist on the GPU alone, so the alpha range is unknown and falls back to 0 to 255.
    if (gpu_clut) {
        src->m_palette_obj.reset();
        src->m_palette = gpu_clut;
        src->m_valid_alpha_minmax = false;
        src->m_alpha_min = 0;
        src->m_alpha_max = 255;
    } else if (e.paletteSize != 0) {
        const u16 entries = static_cast<u16>(e.paletteSize);
        if (hash_hit) AttachPaletteToSource(src, entries, paltex, false);
        else AttachPaletteToSource(src, entries, paltex, true);
    }

    return RegisterSource(src, make_detached);
}
