// Textures sampled from depth buffers: a cached source, or one sharing the texture of the depth target (or,
// when its alpha lives in a colour target at the same base, of that colour target).
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"

#include <cstring>

namespace {

using tc_rect::contains;

// The low 34 bits of TEX0 hold base, width, format and texture size. The palette fields above them
// do not count in the match.
constexpr u64 kTex0Texture = 0x3FFFFFFFFull;

} // namespace

// Tries cached sources first, then depth targets, then colour targets at the same base. Returns
// null if depth support is disabled, or if nothing fits and is_depth is false.
GSTextureCache::Source* GSTextureCache::LookupDepthSource(bool is_depth, u64 tex0, u64 texa, u64 clamp,
                                                          const GSVector4i& r, bool possible_shuffle, bool linear,
                                                          u64 frame, bool req_color, bool req_alpha, bool palette) {
    if (GSConfig.UserHacks_DisableDepthSupport) return nullptr;
    const u32 bp = Tbp0(tex0), bw = Tbw(tex0), psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const SourceRegion region = SourceRegion::Create(tex0, clamp);
    const u32 page = (bp / 32) % 512;
    for (Source* s : m_source_pages[page]) {
        if ((s->m_TEX0 & kTex0Texture) != (tex0 & kTex0Texture)) continue;
        // Sources made from a target match on TEX0 alone. Those not made from one must also agree
        // on palette or TEXA, and on region if they have one.
        if (!s->m_target) {
            if (e.paletteSize != 0) {
                // Without m_palette set, the source's palette must equal the current one in size
                // and content: 16 entries compare 64 bytes.
                if (!s->m_palette && (!s->m_palette_obj || s->m_palette_obj->m_entries != e.paletteSize ||
                                      std::memcmp(s->m_palette_obj->Clut(), m_renderer.Memory().clut().Table32(),
                                                  size_t{e.paletteSize} * 4) != 0))
                    continue;
            } else if (e.formatClass != 0 && s->m_TEXA != texa) {
                continue;
            }
            if (s->m_region.HasEither() && s->m_region != region) continue;
        }
        // This may reorder the list being walked, so the function returns without taking another
        // step in the loop.
        MoveSourceToFront(s, page);
        s->Update(r);
        return s;
    }

    // Three candidates in falling preference: a target at this base with age 0, the first one with
    // age 1, and one that starts lower but contains the rectangle.
    Target* dst = nullptr;
    Target* aged = nullptr;
    Target* inside = nullptr;
    GSVector2i offset{};
    for (Target* t : m_dst[DepthStencil]) {
        // Only a lookup with is_depth set accepts a target that still has dirty areas.
        if (!t->m_used || (!is_depth && !t->m_dirty.empty())) continue;
        if (t->Tbp() == bp && GSHasSharedBits(psm, t->Format())) {
            if (t->m_age == 0) {
                dst = t;
                break;
            }
            if (t->m_age == 1 && !aged) aged = t;
            continue;
        }
        if (!inside && t->Tbp() < bp && t->Overlaps(bp, bw, psm, r)) {
            const GSVector4i tr = TranslateRectToTarget(t, bp, psm, bw, r, false);
            if (tr != GSVector4i{} && contains(t->m_valid, tr)) {
                inside = t;
                offset = {tr.left, tr.top};
            }
        }
    }
    if (!dst) dst = aged;
    // The offset belongs to the containing target alone, so it is cleared whenever a target at the
    // exact base won.
    if (!dst && inside) dst = inside;
    else offset = {};

    // Formats with 24 texel bits carry no alpha, so for them the depth target will do as it is.
    if (dst && e.texelBits != 24 && !dst->m_valid_alpha_low && !dst->m_valid_alpha_high) {
        // The depth buffer's alpha lives in the colour target at its base.
        for (Target* c : m_dst[RenderTarget]) {
            if (c->m_age > 1 || c->Tbp() != dst->Tbp() || c->Bw() != dst->Bw() ||
                !(c->m_valid_alpha_low || c->m_valid_alpha_high))
                continue;
            const bool single = c->m_dirty.size() == 1;
            const GSVector4i& cover = c->m_was_overwritten ? c->m_drawn_since_read : c->m_valid;
            // If a single dirty rectangle replaces red, green and blue over the whole area in use,
            // updating the colour target is enough. Otherwise the depth is copied into it, and if
            // that fails dst stays the depth target.
            if (single && (c->m_dirty[0].channel_mask & 7) == 7 && contains(c->m_dirty[0].rect, cover)) c->Update();
            else if (!CopyDepthToColorTarget(c, dst)) break;
            // The valid area grows first, because the end block is computed from it.
            c->m_valid = c->m_valid.runion(dst->m_valid);
            c->m_end_block = GSLocalMemory::GetEndBlockAddress(c->Tbp(), c->Bw(), c->Format(), c->m_valid);
            dst = c;
            break;
        }
    }
    if (!dst) {
        if (is_depth) {
            for (Target* c : m_dst[RenderTarget])
                if (c->m_used && c->m_dirty.empty() && c->Tbp() == bp && GSHasSharedBits(psm, c->Format())) {
                    dst = c;
                    break;
                }
            // With no target of either kind, the ordinary lookup takes over, with its first
            // argument false.
            if (!dst)
                return LookupSource(false, tex0, texa, clamp, r, nullptr, possible_shuffle, linear, frame, req_color,
                                    req_alpha);
        } else {
            return nullptr;
        }
    }

    auto* src = new Source(*this);
    src->m_TEX0 = tex0;
    src->m_TEXA = texa;
    src->m_texture = dst->m_texture;
    // The texture is borrowed from the target. AbsorbContainedTargets clears this flag when it
    // hands the texture over to the source.
    src->m_shared_texture = true;
    src->m_target = true;
    src->m_target_direct = true;
    src->m_from_target = dst;
    src->m_from_target_TEX0 = dst->m_TEX0;
    src->m_unscaled_width = dst->m_unscaled_width;
    src->m_unscaled_height = dst->m_unscaled_height;
    src->m_scale = dst->m_scale;
    src->m_32_bits_fmt = dst->m_32_bits_fmt;
    src->m_region_rect = dst->m_valid;
    src->m_end_block = dst->m_end_block;
    // Only a containing target gives a nonzero offset. The region starts there and takes the size
    // of the target's valid area: offset (0, 128) with 640x224 valid gives rows 128 to 352.
    if (offset != GSVector2i{}) {
        src->m_region.SetX(offset.x, offset.x + dst->m_valid.width());
        src->m_region.SetY(offset.y, offset.y + dst->m_valid.height());
    }
    // The palette gets at least 16 entries, even for a format whose paletteSize is 0.
    if (palette) AttachPaletteToSource(src, static_cast<u16>(std::max<u16>(e.paletteSize, 16)), true, true);
    // The frame base counts pages, so times 32 it is in blocks like bp. The flag is true when the
    // draw's frame buffer starts at the texture's base.
    return RegisterSource(src, static_cast<u32>(frame & 0x1FF) * 32 == bp);
}
