// The texture pool: released surfaces wait in two lists, newest first, for a request of the same shape.
#include "GS/Renderers/Common/GSDevice.h"

#include "common/Console.h"

#include <algorithm>

namespace {

// Per list, and not a hard cap: Recycle trims above it only entries that are old enough, while
// FetchSurface starts to accept same-frame surfaces once it is reached.
constexpr size_t kPoolTrimSize = 300;
// Ages count in steps of m_frame, which ExpirePoolEntries advances.
constexpr u32 kTextureAgeLimit = 10;
constexpr u32 kTargetAgeLimit = 20;

u32 age_limit(u8 type) { return type == GSTexture::Texture ? kTextureAgeLimit : kTargetAgeLimit; }

// Zero and negative sizes become 1, so a request from FetchSurface does not fail CreateSurface's
// size test.
int clamp_size(int v, u32 max) { return v < 2 ? 1 : std::min(v, static_cast<int>(max)); }

} // namespace

GSTexture* GSDevice::CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) {
    if (width <= 0 || height <= 0) return nullptr;
    return new GSTextureCPU(type, width, height, levels, format);
}

// Four bytes a texel except for UNorm8, with mip levels left out: 256x256 counts 262144 or 65536.
// Adding and removing must use this same figure, or the running total drifts.
u64 GSDevice::PoolSizeEstimate(const GSTexture* t) {
    const u64 texels = static_cast<u64>(t->GetWidth()) * static_cast<u64>(t->GetHeight());
    return t->GetFormat() == GSTexture::Format::UNorm8 ? texels : texels * 4;
}

GSTexture* GSDevice::FetchSurface(u8 type, int width, int height, int levels, GSTexture::Format format, bool clear,
                                  bool prefer_reuse) {
    const u32 max = g_gs_device ? g_gs_device->m_max_texture_size : m_max_texture_size;
    width = clamp_size(width, max);
    height = clamp_size(height, max);
    // Recycle picks the list by the same test; the two must agree, or returned surfaces would
    // never be found again.
    GSFastList<GSTexture*>& pool = type == GSTexture::Texture ? m_texture_pool : m_target_pool;

    GSTexture* t = nullptr;
    // Zero means no match, so this relies on the list never giving an entry index 0.
    u16 taken = 0, same_frame = 0;
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        GSTexture* e = *it;
        if (e->GetType() != type || e->GetFormat() != format || e->GetWidth() != width || e->GetHeight() != height ||
            e->GetMipmapLevels() != levels)
            continue;
        // A surface last used in the current frame is passed over unless the caller prefers reuse;
        // the newest such match is remembered as a fallback.
        if (prefer_reuse || e->GetLastFrameUsed() != m_frame) {
            taken = it.Index();
            break;
        }
        if (!same_frame) same_frame = it.Index();
    }
    // With 300 or more waiting, reusing a same-frame surface is preferred to creating yet another.
    if (!taken && same_frame && pool.size() >= kPoolTrimSize) taken = same_frame;
    if (taken) {
        t = pool.At(taken);
        m_pool_memory_usage -= PoolSizeEstimate(t);
        pool.EraseIndex(taken);
    } else {
        t = CreateSurface(type, width, height, levels, format);
        if (!t) {
            LogError("GS: Memory allocation failure for %dx%d texture. Purging pool and retrying.", width, height);
            // Frees both lists, not just the one searched, before the single retry.
            PurgePool();
            t = CreateSurface(type, width, height, levels, format);
            if (!t) {
                LogError("GS: Memory allocation failure for %dx%d texture after purging pool.", width, height);
                return nullptr;
            }
        }
        // Called for newly created surfaces only, not for those taken from the pool.
        if (m_surface_created) m_surface_created(t);
    }
    // Plain textures skip this and may still hold their previous contents, so the caller has to
    // fill them.
    if (type & (GSTexture::DepthStencilTarget | GSTexture::RenderTarget)) {
        if (clear) {
            t->SetClearColor(0);
            // The headless device has no later draw that would carry the clear out.
            if (auto* c = dynamic_cast<GSTextureCPU*>(t)) c->Fill(0);
        } else {
            t->SetState(GSTexture::State::Invalidated);
        }
    }
    return t;
}

GSTexture* GSDevice::CreateRenderTarget(int w, int h, GSTexture::Format format, bool clear, bool prefer_reuse) {
    return FetchSurface(GSTexture::RenderTarget, w, h, 1, format, clear, prefer_reuse);
}

GSTexture* GSDevice::CreateTexture(int w, int h, int levels, GSTexture::Format format, bool prefer_reuse) {
    if (levels < 0) {
        levels = 1;
        // Counts the halvings of the longer side, up to 7 levels: 16x4 gives 5 (16, 8, 4, 2, 1),
        // 256x64 stops at 7.
        for (int m = std::max(w, h); m > 1 && levels < 7; m >>= 1) ++levels;
    }
    return FetchSurface(GSTexture::Texture, w, h, levels, format, false,
                        prefer_reuse || !m_features.avoid_same_frame_reuse);
}

GSTexture* GSDevice::CreateAuxTarget(int w, int h, GSTexture::Format format, bool clear, bool prefer_reuse) {
    return FetchSurface(GSTexture::RenderTarget | GSTexture::Feedback, w, h, 1, format, clear, prefer_reuse);
}

GSTexture* GSDevice::CreateDepthStencil(int w, int h, bool clear, bool prefer_reuse) {
    return FetchSurface(GetDepthStencilType(), w, h, 1, GSTexture::Format::DepthStencil, clear, prefer_reuse);
}

// Copies the shape, not the pixels, and asks for one level however many t has.
GSTexture* GSDevice::FetchSurfaceCopyOf(const GSTexture* t, bool clear, bool prefer_reuse) {
    return FetchSurface(t->GetType(), t->GetWidth(), t->GetHeight(), 1, t->GetFormat(), clear, prefer_reuse);
}

GSTexture* GSDevice::FetchSurfaceLikeSized(const GSTexture* t, int w, int h, bool clear, bool prefer_reuse) {
    return FetchSurface(t->GetType(), w, h, 1, t->GetFormat(), clear, prefer_reuse);
}

// Takes over ownership: the surface may be deleted before this returns, so the caller must not use
// it again.
void GSDevice::Recycle(GSTexture* t) {
    if (!t) return;
    // Stamped before it goes in at the front, which keeps each list ordered by last use; trimming
    // and expiry rely on the oldest being at the back.
    t->SetLastFrameUsed(m_frame);
    GSFastList<GSTexture*>& pool = t->GetType() == GSTexture::Texture ? m_texture_pool : m_target_pool;
    if (!pool.InsertFront(t)) {
        delete t; // the list is at its limit: nothing would hold the surface
        return;
    }
    m_pool_memory_usage += PoolSizeEstimate(t);
    const u32 limit = age_limit(t->GetType());
    while (pool.size() > kPoolTrimSize) {
        GSTexture* oldest = pool.Back();
        // The back is the oldest, so if it is too young the rest are too, and the list may stay
        // above 300. With limit 10, a texture last used in frame 91 stays at frame 100 and can go
        // at 101.
        if (m_frame - oldest->GetLastFrameUsed() < limit) break;
        m_pool_memory_usage -= PoolSizeEstimate(oldest);
        pool.EraseIndex(pool.BackIndex());
        ReleaseFromPool(oldest);
    }
}

// A true result from KeepSpare means the taker now holds the texture, so it must not be deleted
// here. Targets are never offered.
void GSDevice::ReleaseFromPool(GSTexture* t) {
    if (t->GetType() == GSTexture::Texture && m_spare_taker && m_spare_taker->KeepSpare(t, m_frame)) return;
    delete t;
}

// Advances the frame first, so ages are measured against the new one. Unlike Recycle's trimming,
// this removes old entries however short the list is.
void GSDevice::ExpirePoolEntries() {
    ++m_frame;
    for (GSFastList<GSTexture*>* pool : {&m_texture_pool, &m_target_pool}) {
        const u32 limit = pool == &m_texture_pool ? kTextureAgeLimit : kTargetAgeLimit;
        while (!pool->empty() && m_frame - pool->Back()->GetLastFrameUsed() >= limit) {
            GSTexture* oldest = pool->Back();
            m_pool_memory_usage -= PoolSizeEstimate(oldest);
            pool->EraseIndex(pool->BackIndex());
            ReleaseFromPool(oldest);
        }
    }
    // Runs after the lists, with the same frame number that KeepSpare was given for textures
    // handed over just now.
    if (m_spare_taker) m_spare_taker->ExpireSpares(m_frame);
}

void GSDevice::PurgePool() {
    for (GSFastList<GSTexture*>* pool : {&m_texture_pool, &m_target_pool}) {
        // Deleted directly rather than through ReleaseFromPool, so none is kept as a spare and the
        // memory is really given up.
        for (GSTexture* t : *pool) delete t;
        // The room stays: refilled (by a frame's recycled textures, as a pack's hand-over gives back 200),
        // the lists then allocate nothing on the GS thread, where a small allocation beside threads that
        // allocate a lot (the worker's uploads, the driver's) was seen to take up to 250 us.
        pool->ClearKeepingRoom();
    }
    m_pool_memory_usage = 0;
}
