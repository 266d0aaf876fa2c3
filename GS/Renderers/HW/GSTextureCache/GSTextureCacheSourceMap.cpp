// The source map: every source, and per page of local memory the sources that read it; writes into a page;
// the texture exchange; the sources' part of the ageing pass.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

// Keeps two views of the cached sources in step: the set that owns them and, for each of the 512
// memory pages, a list of those reading it. A source remembers its index in each list, so
// RemoveSource can unlink it without a search. Memory writes go through the page lists and either
// drop a source or mark part of it for reloading, while ageing walks the set. Sources that share a
// hash cache entry are also chained to each other through it.
bool GSTextureCache::AddSource(Source* s) {
    m_sources.insert(s);
    for (u16 page : s->m_pages.pages) {
        const u16 index = m_source_pages[page].InsertFront(s);
        s->m_erase_it[page] = index;
        // Index 0 means the list refused the entry. RemoveSource unlinks the pages done so far and
        // deletes s, so the loop must end here.
        if (index == 0) {
            // a page list at its limit: a source that writes could not reach stays out of the cache
            RemoveSource(s);
            return false;
        }
    }
    return true;
}

// Puts the source at the head of the entry's user chain. The reference count is left alone;
// ReplaceSourceTexture raises it itself.
void GSTextureCache::UseHashCacheEntry(Source* s, HashCacheEntry* e) {
    s->m_from_hash_cache = e;
    s->m_hash_prev = nullptr;
    s->m_hash_next = e->users;
    if (e->users) e->users->m_hash_prev = s;
    e->users = s;
}

void GSTextureCache::ReleaseHashCacheEntry(Source* s) {
    HashCacheEntry* e = s->m_from_hash_cache;
    if (!e) return;
    if (s->m_hash_prev) s->m_hash_prev->m_hash_next = s->m_hash_next;
    else e->users = s->m_hash_next;
    if (s->m_hash_next) s->m_hash_next->m_hash_prev = s->m_hash_prev;
    s->m_hash_prev = s->m_hash_next = nullptr;
    s->m_from_hash_cache = nullptr;
    // The entry outlives its last user, and its age restarts at 0 from that moment.
    if (e->refcount > 0 && --e->refcount == 0) e->age = 0;
}

void GSTextureCache::RemoveSource(Source* s) {
    m_sources.erase(s);
    for (u16 page : s->m_pages.pages) {
        // Index 0 marks a page the source was never linked into, as after a failed AddSource.
        if (s->m_erase_it[page]) m_source_pages[page].EraseIndex(s->m_erase_it[page]);
        s->m_erase_it[page] = 0;
    }
    delete s;
}

void GSTextureCache::RemoveSourcesOfTarget(Target* t) {
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        // The iterator moves on before RemoveSource erases the element it pointed to.
        Source* s = *it++;
        if (s->m_from_target == t) RemoveSource(s);
    }
}

// Skips RemoveSource because the set and all page lists are emptied as a whole; unlinking one by
// one would be wasted work.
void GSTextureCache::DestroyAllSources() {
    for (Source* s : m_sources) delete s;
    m_sources.clear();
    for (GSFastList<Source*>& page : m_source_pages) page.Clear();
    for (PaletteMap& map : m_palettes) {
        map.clear();
        map.rehash(0);
    }
    m_source_memory_usage = 0;
}

// found is only ever set to true, so the caller has to start it at false.
void GSTextureCache::InvalidateSourcesInPage(u32 page, u32 bp, u32 bw, u32 psm, const GSVector4i& r, bool* found) {
    GSFastList<Source*>& list = m_source_pages[page & 511];
    for (auto it = list.begin(); it != list.end();) {
        Source* s = *it;
        ++it;
        if (!GSHasSharedBits(psm, s->Format())) continue;
        if (!s->m_target) {
            if (bp == s->Tbp()) *found = true;
            // A hash cache texture may serve several sources, so it cannot be reloaded page by
            // page for one of them and the source is dropped instead.
            const bool partial = !s->m_from_hash_cache &&
                                 !(GSConfig.UserHacks_DisablePartialInvalidation && s->m_repeating);
            if (!partial) {
                RemoveSource(s);
                continue;
            }
            const u32 tw = (s->m_TEX0 >> 26) & 0xF, th = (s->m_TEX0 >> 30) & 0xF;
            if (s->m_valid && (GSConfig.texture_preloading == 0 || !CanPreloadTextureSize(tw, th))) {
                if (s->m_repeating) {
                    // A repeating texture shows one memory page in several places. Each entry
                    // holds a word index in its low half and a keep mask in its high half:
                    // 0xFFFFFF0F00000003 clears bits 4 to 7 of m_valid[3].
                    if (s->m_p2t)
                        for (u64 entry : (*s->m_p2t)[page & 511])
                            s->m_valid[static_cast<u32>(entry) & 511] &= static_cast<u32>(entry >> 32);
                } else {
                    s->m_valid[page & 511] = 0;
                }
            }
            // Reset even when m_valid was left alone, so that no layer still counts as complete.
            s->m_complete_layers = 0;
        } else if (bp == s->Tbp() || bp == Tbp0(s->m_from_target_TEX0) ||
                   BlockRangeOverlaps(s->Tbp(), s->m_end_block, bp, bw, psm, r)) {
            RemoveSource(s);
        }
    }
}

void GSTextureCache::ReplaceSourceTexture(Source* s, GSTexture* t, float scale, const GSVector2i& unscaled_size,
                                          HashCacheEntry* hc_entry, bool shared) {
    // The old texture is let go according to its owner, before the fields that tell the owner are
    // overwritten: an entry loses a user, an own texture is recycled, a shared one is left alone.
    if (s->m_from_hash_cache) {
        ReleaseHashCacheEntry(s);
    } else if (!s->m_shared_texture && s->m_texture) {
        m_source_memory_usage -= TextureBytes(s->m_texture);
        Device().Recycle(s->m_texture);
    }
    s->m_texture = t;
    s->m_shared_texture = shared;
    s->m_unscaled_width = unscaled_size.x;
    s->m_unscaled_height = unscaled_size.y;
    s->m_scale = scale;
    if (hc_entry) {
        ++hc_entry->refcount;
        UseHashCacheEntry(s, hc_entry);
    } else if (!shared) {
        m_source_memory_usage += TextureBytes(t);
    }
}

void GSTextureCache::AgeSources() {
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        Source* s = *it++;
        const u32 tw = (s->m_TEX0 >> 26) & 0xF, th = (s->m_TEX0 >> 30) & 0xF;
        const int limit =
            !s->m_from_hash_cache && GSConfig.texture_preloading != 0 && CanPreloadTextureSize(tw, th) ? 30 : 3;
        // The age is compared before it is raised, so at limit 3 a source starting from 0 goes on
        // the fourth pass unless something resets its age. Preloaded sizes outside the hash cache
        // last longer.
        if (s->m_age++ >= limit) RemoveSource(s);
    }
}
