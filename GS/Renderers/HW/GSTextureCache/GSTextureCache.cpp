// The cache object: construction, bulk removal, ageing and the remembered frame-buffer sizes.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"

#include "common/Assertions.h"

#include <new>

// Both sides are widened to 64 bits before the product, so a large upscaled texture cannot
// overflow it. A 640x448 texture counts 286720 bytes as UNorm8 and 1146880 in another format.
u64 GSTextureCache::TextureBytes(const GSTexture* t) {
    if (!t) return 0;
    const u64 texels = static_cast<u64>(t->GetWidth()) * static_cast<u64>(t->GetHeight());
    return t->GetFormat() == GSTexture::Format::UNorm8 ? texels : texels * 4;
}

GSTextureCache::GSTextureCache(GSTextureCacheRenderer& renderer) : m_renderer(renderer) {
    m_surface_offset_cache.reserve(kSurfaceOffsetCacheLimit);
    m_unswizzle_buffer.reset(new (std::align_val_t(32), std::nothrow) u8[kUnswizzleBufferSize]);
    if (!m_unswizzle_buffer)
        ReportAssertionFailure("GSTextureCache", __LINE__, "GSTextureCache", "Failed to allocate unswizzle buffer");
    m_replacements = std::make_unique<GSTextureReplacements>(*this);
}

GSTextureCache::~GSTextureCache() {
    // Its worker stops before the textures it would hand over are gone.
    m_replacements.reset();
    RemoveAll(true, true, true);
    m_hash_cache_candidates.clear();
}

// The pointer is cleared so that a second call cannot hand the same texture back twice.
void GSTextureCache::FreeTemporaryDepth() {
    Device().Recycle(m_temporary_z);
    m_temporary_z = nullptr;
}

// The temporary depth goes whatever the flags. Sources are destroyed before targets because a
// source may still point at the target it was made from.
void GSTextureCache::RemoveAll(bool sources, bool targets, bool hash_cache) {
    FreeTemporaryDepth();
    if (sources || targets) {
        FreeDetachedSource();
        DestroyAllSources();
    }
    if (targets) {
        for (GSFastList<Target*>& list : m_dst) {
            for (Target* t : list) delete t;
            list.Clear();
        }
        m_target_sizes.Clear();
        m_surface_offset_cache.clear();
        m_target_memory_usage = 0;
    }
    if (hash_cache) {
        // Kept sources that use an entry go with it.
        for (auto& [key, entry] : m_hash_cache)
            while (Source* s = entry.users) {
                // The detached source is outside the source map, so it has its own way out. Either
                // call has to unlink the source from entry.users, as the loop runs until that list
                // is empty.
                if (s == m_temporary_source) FreeDetachedSource();
                else RemoveSource(s);
            }
        for (auto& [key, entry] : m_hash_cache) {
            // A pending replacement's note would otherwise keep pointing at an entry that the
            // clear below destroys.
            if (entry.awaited_by) UnlinkHashCacheEntry(*entry.awaited_by);
            Device().Recycle(entry.texture);
        }
        m_hash_cache.clear();
        m_hash_cache_memory_usage = 0;
        m_hash_cache_replacement_memory_usage = 0;
    }
}

GSTextureCache::Target* GSTextureCache::CreateTargetRecord(u64 tex0, int width, int height, float scale, int type,
                                                           bool clear) {
    return Target::Create(*this, tex0, width, height, scale, type, clear);
}

void GSTextureCache::RemoveTarget(Target* t) {
    GSFastList<Target*>& list = m_dst[t->m_type];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it != t) continue;
        list.EraseIndex(it.Index());
        break;
    }
    RemoveSourcesOfTarget(t);
    delete t;
}

void GSTextureCache::AgeTargets() {
    for (GSFastList<Target*>& list : m_dst) {
        for (auto it = list.begin(); it != list.end();) {
            Target* t = *it;
            // The index is saved and the iterator moved on first, since the current node may be
            // erased below.
            const u16 index = it.Index();
            ++it;
            // The old age is compared: a target left at age 0 is skipped for 60 passes and
            // examined on the 61st. One that survives restarts at 10, so its next examination
            // comes on the 51st pass after.
            if (t->m_age++ < kTargetExamineAge) continue;
            bool drop = FindOverlappedTarget(t) != nullptr;
            if (!drop) {
                const GSVector4i dirty = t->DirtyTotal();
                drop = dirty.left <= t->m_valid.left && dirty.top <= t->m_valid.top &&
                       dirty.right >= t->m_valid.right && dirty.bottom >= t->m_valid.bottom;
            }
            if (drop) {
                RemoveSourcesOfTarget(t);
                list.EraseIndex(index);
                delete t;
            } else {
                t->m_age = kTargetReexamineAge;
            }
        }
    }
    for (auto it = m_target_sizes.begin(); it != m_target_sizes.end();) {
        TargetSize& s = *it;
        const u16 index = it.Index();
        ++it;
        // The age is raised before the test, so an entry not asked for again goes on the 120th
        // pass.
        if (++s.age >= kTargetSizeAgeLimit) m_target_sizes.EraseIndex(index);
    }
}

void GSTextureCache::IncAge() {
    AgeSources();
    AgeHashCache();
    AgeTargets();
}

// Sides grow separately: 640x448 remembered and 512x512 asked with may_grow gives 640x512. Without
// may_grow the remembered size comes back unchanged, even when smaller than the one asked for.
GSVector2i GSTextureCache::GetTargetSize(u32 bp, u32 fbw, u32 psm, s32 width, s32 height, bool may_grow) {
    const u32 key = (bp & 0x3FFF) | ((fbw & 0x3F) << 14) | ((psm & 0x3F) << 20);
    for (auto it = m_target_sizes.begin(); it != m_target_sizes.end(); ++it) {
        TargetSize s = *it;
        if (s.key != key) continue;
        if (may_grow) {
            s.width = std::max(s.width, width);
            s.height = std::max(s.height, height);
        }
        // s is a copy, so it outlives the erased node and goes back in at the front with its age
        // reset.
        s.age = 0;
        m_target_sizes.EraseIndex(it.Index());
        m_target_sizes.InsertFront(s);
        return {s.width, s.height};
    }
    m_target_sizes.InsertFront({key, width, height, 0});
    return {width, height};
}
