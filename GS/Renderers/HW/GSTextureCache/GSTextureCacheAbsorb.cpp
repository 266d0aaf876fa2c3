// Smaller targets lying inside a new larger one: their drawn contents move into it and they go, so one
// GPU texture holds each range of local memory.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// A target's block range with a wrapped end raised past 0x4000.
u32 unwrapped_end(const GSTextureCache::Target* t) {
    // An end below the base means the range ran past the last block. Base 0x3F00 with end 0x0100
    // gives 0x4100, so start and end compare in order.
    return t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
}

// Whether o's blocks lie inside n's, o's base not below n's.
bool inside_range(const GSTextureCache::Target* o, const GSTextureCache::Target* n) {
    u32 ob = o->Tbp(), oe = unwrapped_end(o);
    const u32 nb = n->Tbp(), ne = unwrapped_end(n);
    // When n wraps, an o that starts below n's base may lie in the wrapped part, so it is raised
    // by one lap first. With n at 0x3F00 to 0x4100, an o at 0x0010 to 0x0050 is tested as 0x4010
    // to 0x4050 and is inside.
    if (ob < nb && ne >= 0x4000) {
        ob += 0x4000;
        oe += 0x4000;
    }
    return ob >= nb && oe <= ne;
}

GSVector4i moved(const GSVector4i& r, int x, int y) { return {r.left + x, r.top + y, r.right + x, r.bottom + y}; }

} // namespace

// Walks the targets of n's own type, works out where each contained one sits in n as a whole-page
// shift, copies its pixels if they are still needed, then destroys it. A null n, or the setting
// being off, leaves all as it was. src may be null.
void GSTextureCache::AbsorbContainedTargets(Target* n, Source* src) {
    if (GSConfig.UserHacks_TextureInsideRt == 0 || !n) return;
    const GSLocalMemory::psm_t& ne = psm_of(n->Format());
    const u32 n_pages = std::max(n->Bw(), 1u);
    GSFastList<Target*>& list = m_dst[n->m_type];
    for (auto it = list.begin(); it != list.end();) {
        Target* o = *it;
        // The iterator moves on before o is destroyed at the end of the pass.
        ++it;
        if (o == n || !inside_range(o, n)) continue;
        if ((o->Bw() != n->Bw() && o->Bw() != 1) || psm_of(o->Format()).bitsPerPixel != ne.bitsPerPixel) continue;
        // The mask keeps the distance right across the wrap: n at 0x3F00 and o at 0x0020 are 0x120
        // blocks apart, which is 9 pages. With n 4 pages wide, that is column 1, row 2.
        const u32 page_offset = ((o->Tbp() - n->Tbp()) & 0x3FFF) / 32;
        const u32 o_pages = std::max(o->Bw(), 1u);
        // An o that would run over n's right edge has no single rectangle in n. One as wide as n
        // therefore passes only in column 0.
        if (page_offset % n_pages + o_pages > n_pages) continue;
        const int x = static_cast<int>(page_offset % n_pages) * static_cast<int>(ne.pageSize[0]);
        const int y = static_cast<int>(page_offset / n_pages) * static_cast<int>(ne.pageSize[1]);

        // The copy is needed only if o was drawn after n or reaches beyond n's valid area.
        // Otherwise n's pixels stand and o goes without a copy.
        if ((n->m_last_draw < o->m_last_draw || !tc_rect::contains(n->m_valid, moved(o->m_valid, x, y))) &&
            !o->m_drawn_since_read.empty()) {
            o->Update();
            const GSVector4i d = o->m_drawn_since_read;
            // The source rectangle is a fraction of o's texture and the destination is in n's
            // scaled pixels, so the two scales may differ. A left edge of 64 at scale 2 in a
            // texture 1280 wide gives 0.1.
            const GSVector4 sr(static_cast<float>(d.left) * o->m_scale / o->m_texture->GetWidth(),
                               static_cast<float>(d.top) * o->m_scale / o->m_texture->GetHeight(),
                               static_cast<float>(d.right) * o->m_scale / o->m_texture->GetWidth(),
                               static_cast<float>(d.bottom) * o->m_scale / o->m_texture->GetHeight());
            const GSVector4i to = moved(d, x, y);
            const GSVector4 dr(static_cast<float>(to.left) * n->m_scale, static_cast<float>(to.top) * n->m_scale,
                               static_cast<float>(to.right) * n->m_scale, static_cast<float>(to.bottom) * n->m_scale);
            if (n->m_type == DepthStencil) {
                Device().StretchRectAutoShader(o->m_texture, sr, n->m_texture, dr, 0, 32, ne.texelBits);
            } else {
                // Channels that o does not hold validly are masked out, so n keeps its own. Either
                // valid half of alpha is enough to copy the whole channel.
                const bool alpha = o->m_valid_alpha_low || o->m_valid_alpha_high;
                Device().StretchRectMasked(o->m_texture, sr, n->m_texture, dr, o->m_valid_rgb, o->m_valid_rgb,
                                           o->m_valid_rgb, alpha, 32, 32);
            }
            n->m_valid_rgb |= o->m_valid_rgb;
            n->m_valid_alpha_low |= o->m_valid_alpha_low;
            n->m_valid_alpha_high |= o->m_valid_alpha_high;
            n->ExtendValidRect(to, true);
            n->ExtendDrawnRect(to, true);
        }

        if (src && src->m_from_target == o) {
            // The draw's texture keeps sampling what it was made from, now as its own texture.
            if (src->m_texture == o->m_texture) {
                // Ownership passes from o to src, and the byte counts move with it. Clearing o's
                // pointer keeps the texture from going away with o.
                src->m_shared_texture = false;
                m_target_memory_usage -= TextureBytes(o->m_texture);
                m_source_memory_usage += TextureBytes(o->m_texture);
                o->m_texture = nullptr;
            }
            // o is about to be destroyed, so src must not keep pointing at it.
            src->m_from_target = n;
            src->m_from_target_TEX0 = n->m_TEX0;
            src->m_target_direct = false;
        }
        DestroyTargetKeeping(o, src);
    }
}

// Returns the first match in list order, or null. Unlike the absorbing pass, it needs equal widths
// and makes no exception for a width of 1.
GSTextureCache::Target* GSTextureCache::FindContainedTarget(const Target* t, int type, u32 psm) {
    for (Target* o : m_dst[type]) {
        if (o == t || o->Bw() != t->Bw() || !inside_range(o, t)) continue;
        if (GSHasSameBlockLayout(o->Format(), psm)) return o;
    }
    return nullptr;
}
