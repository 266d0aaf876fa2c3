// The frame and depth targets of a draw: the newest fitting target at the buffer's base (adapted to the
// draw's scale, pixel size and preserved contents), or one made from the target of the other type that holds
// the same memory; null when the renderer is to create one.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <cmath>

namespace {

using tc_rect::contains;
using tc_rect::intersect;

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

int page_height(u32 psm) { return static_cast<int>(psm_of(psm).pageSize[1]); }

} // namespace

// The clear colour is read as the integer the same memory would hold as depth, then divided by
// 2^32. Between 16-bit formats the channels are packed 5-5-5-1: 0x80F8F8F8 becomes 0xFFFF, or
// 65535/2^32. A 24-bit depth drops the top byte. LookupTarget does the reverse when a cleared
// depth target turns into a colour one.
float GSTextureCache::ConvertClearColorToDepth(u32 c, u32 source_bits, u32 dest_bits) {
    u32 v = c;
    if (dest_bits == 16) {
        v = source_bits == 16 ? ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00) | ((c >> 16) & 0x8000)
                              : c & 0xFFFF;
    } else if (dest_bits == 24) {
        v = c & 0xFFFFFF;
    }
    return static_cast<float>(static_cast<double>(v) * (1.0 / 4294967296.0));
}

// Finds a target that starts at the base with the same width, or one of the same width that
// contains the base at the start of a page row. In both cases it must reach end_block. A width of
// 0 counts as 1 for the first test. With width 10 a row is 320 blocks, so base 640 lies two rows
// into a target at 0.
GSTextureCache::Target* GSTextureCache::FindTargetByRange(u32 base, u32 bw, int type, u32 end_block) {
    GSFastList<Target*>& list = m_dst[type];
    for (auto it = list.begin(); it != list.end(); ++it) {
        Target* t = *it;
        const u32 tbw = std::max(t->Bw(), 1u);
        const u32 row = tbw * 32;
        const bool at_base = t->Tbp() == base && tbw == std::max(bw, 1u);
        const bool rows_below = TextureInsideRtLevel() != 0 && (base & 31) == 0 && base > t->Tbp() &&
                                t->Bw() == bw && (base - t->Tbp()) % row == 0;
        const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
        if ((at_base || rows_below) && tend >= end_block) {
            // The hit moves to the front so that later searches meet it first. The iterator is
            // stale after the erase, and the return follows at once.
            if (it.Index() != list.FrontIndex()) {
                list.EraseIndex(it.Index());
                list.InsertFront(t);
            }
            return t;
        }
    }
    return nullptr;
}

// The search runs in three stages: targets of the requested type, then those of the other type at
// the same base under strict rules, then the other type again under looser ones. A hit in the
// first stage is adapted by ReuseTarget; a hit in the others becomes the model for a new target.
// Targets that contradict the request are removed on the way, so a call can change both lists even
// when it returns null.
GSTextureCache::Target* GSTextureCache::LookupTarget(u64 tex0, const GSVector2i& size, float scale, int type,
                                                     bool used, u32 fbmask, bool preload, bool preserve_rgb,
                                                     bool preserve_alpha, const GSVector4i& draw_rect, bool is_shuffle,
                                                     bool possible_shuffle, bool keep_scale, Source* src, Target* ds,
                                                     int offset) {
    const u32 bp = Tbp0(tex0), bw = Tbw(tex0), psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = psm_of(psm);
    const bool preserve = preserve_rgb || preserve_alpha;
    const u32 req_mask = GSGetChannelMask(psm);
    const GSVector4i whole{0, 0, size.x, size.y};

    // Whether a same-base target of the list may serve the request (passes), may not (fails), or stays.
    enum class Fit { Pass, Fail, Skip };
    const auto fit = [&](Target* t) {
        const u32 tpsm = t->Format();
        bool pass;
        // When old contents don't matter, the width normally has to match. A different width is
        // accepted for very narrow buffers, or for a target of age 0 if the draw stays in the
        // first page row, where a page's address does not depend on the buffer width. Even then,
        // pending writes covering the whole requested size rule the target out.
        if (!preserve || (fbmask == 0xFFFFFF && t->m_was_overwritten)) {
            pass = t->Bw() == bw;
            if (!pass && (bw < 2 || (t->m_age == 0 && (type == DepthStencil || t->Bw() <= bw ||
                                                       draw_rect.bottom <= page_height(tpsm))))) {
                pass = t->m_dirty.empty() || !contains(intersect(t->TotalDirtyRect(), whole), whole);
            }
        } else {
            pass = true;
            // A draw that leaves RGB masked needs the RGB already in memory. If a depth target of
            // the right width holds it, the colour target's copy is marked invalid here, which
            // makes ReuseTarget fetch it from the depth target.
            if (fbmask == 0xFFFFFF && type == RenderTarget && !t->m_was_overwritten && t->Bw() != bw)
                for (Target* d : m_dst[DepthStencil])
                    if (d->Tbp() == bp && d->m_valid_rgb && d->Bw() == bw) {
                        t->m_was_overwritten = true;
                        t->m_valid_rgb = false;
                        break;
                    }
        }
        // Compares block ranges and not pixels, because the draw and the pending writes may use
        // different widths or formats.
        bool inside_dirty = false;
        if (!is_shuffle && !t->m_dirty.empty()) {
            const GSVector4i dt = t->TotalDirtyRect();
            const u32 ds0 = GSLocalMemory::GetStartBlockAddress(t->Tbp(), t->Bw(), tpsm, dt);
            const u32 de0 = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), tpsm, dt);
            const u32 rs = GSLocalMemory::GetStartBlockAddress(bp, bw, psm, draw_rect);
            const u32 re = GSLocalMemory::GetEndBlockAddress(bp, bw, psm, draw_rect);
            inside_dirty = !dt.empty() && rs >= ds0 && re <= de0;
        }
        if (pass) {
            const bool eight_bit_source =
                src && psm_of(src->Format()).bitsPerPixel == 8 && psm_of(tpsm).bitsPerPixel == 16;
            // A pass is withdrawn when the widths differ and the target's pixels would land in the
            // wrong place for this draw. That concerns draws inside pending writes, and 8-bit
            // textures drawn over a 16-bit target.
            if ((inside_dirty || eight_bit_source) &&
                ((preserve_rgb && preserve_alpha) ||
                 (draw_rect.bottom < page_height(tpsm) && !possible_shuffle)) &&
                t->Bw() != bw)
                pass = false;
        }
        if (pass) return Fit::Pass;
        // The target the draw's texture comes from must not be removed, as the source still refers
        // to it. It is passed over instead.
        return src && src->m_from_target == t ? Fit::Skip : Fit::Fail;
    };
    const auto choose = [&](Target* t) {
        if (used) {
            // The list is taken from the target's own type, so the same step serves hits of the
            // other type too.
            GSFastList<Target*>& list = m_dst[t->m_type];
            for (auto it = list.begin(); it != list.end(); ++it)
                if (*it == t) {
                    if (it.Index() != list.FrontIndex()) {
                        list.EraseIndex(it.Index());
                        list.InsertFront(t);
                    }
                    break;
                }
        }
        t->m_32_bits_fmt = e.texelBits != 16;
    };

    const s64 dc = static_cast<s64>(m_renderer.DrawCount());
    // With the texture-inside-target option a draw may go into a larger target holding its base (held: the
    // newest such), or split a tall depth buffer there.
    const bool inside_rt = TextureInsideRtLevel() != 0 && !draw_rect.empty();
    Target* held = nullptr;
    Target* chosen = nullptr;
    for (auto it = m_dst[type].begin(); it != m_dst[type].end();) {
        Target* t = *it;
        // The iterator moves on before the target is looked at, since RemoveTarget may unlink that
        // entry during the pass.
        ++it;
        if (t->Tbp() != bp) {
            if (!inside_rt) continue;
            const OtherBase r =
                MatchOtherBase(t, held, tex0, scale, type, fbmask, preserve, draw_rect, is_shuffle, src, ds, offset);
            // A split gives the final target and ends the search. A held target is only
            // remembered, because a target exactly at the base may still win.
            if (r.split) {
                chosen = r.split;
                break;
            }
            if (r.hold) held = t;
            continue;
        }
        // The smaller distance is the more recent draw. At draw 100, a held target last drawn at
        // 98 beats one at the base last drawn at 90, and the older one is passed over without
        // being removed.
        if (held && dc - held->m_last_draw < dc - t->m_last_draw && held->Tbp() <= bp) {
            LogDevWarning("Ignoring target at %x as one at %x is newer", bp, held->Tbp());
            continue;
        }
        const Fit f = fit(t);
        if (f == Fit::Pass) {
            chosen = t;
            break;
        }
        if (f == Fit::Fail) RemoveTarget(t);
    }
    if (!chosen) chosen = held;
    if (chosen) {
        choose(chosen);
        // ReuseTarget can fail to get a texture. Null then goes back to the caller and the other
        // type is not tried.
        Target* t = ReuseTarget(scale, chosen, tex0, size, type, used, fbmask, false, preload, preserve_rgb,
                                preserve_alpha, draw_rect, is_shuffle, keep_scale, src);
        if (t) {
            t->m_used |= used;
            t->m_readbacks_since_draw = 0;
        }
        return t;
    }

    Target* cross = nullptr;
    const int other = 1 - type;
    for (auto it = m_dst[other].begin(); it != m_dst[other].end();) {
        Target* t = *it;
        ++it;
        if (t->Tbp() != bp) continue;
        // Builds the channels that really hold data, 7 for RGB and 8 for alpha, to compare with
        // those the requested format uses.
        const u32 m = (t->m_valid_rgb ? 7u : 0u) | (t->m_valid_alpha_low || t->m_valid_alpha_high ? 8u : 0u);
        const bool considered =
            (m & req_mask) != 0 &&
            (is_shuffle || (psm_of(t->Format()).bitsPerPixel == e.bitsPerPixel && t->Bw() * 2 >= bw));
        if (!considered) {
            // A target not considered goes only if nothing is to be preserved, the draw does not
            // read it and its format shares channels with the request. It would otherwise keep
            // stale data at this base.
            if (!preserve && !(src && src->m_from_target == t) && (GSGetChannelMask(t->Format()) & req_mask) != 0)
                RemoveTarget(t);
            continue;
        }
        const Fit f = fit(t);
        if (f == Fit::Pass) {
            choose(t);
            cross = t;
            break;
        }
        if (f == Fit::Fail) RemoveTarget(t);
    }

    // With depth support off no target is converted between types, but the walk above has still
    // removed the ones that no longer fit.
    if (GSConfig.UserHacks_DisableDepthSupport) return nullptr;
    Target* D = cross;
    if (!D) {
        for (auto it = m_dst[other].begin(); it != m_dst[other].end();) {
            Target* t = *it;
            ++it;
            if (t->Tbp() != bp) continue;
            const bool alpha = t->m_valid_alpha_low || t->m_valid_alpha_high;
            if (!(t->m_valid_rgb || ((req_mask & 8) && alpha))) continue;
            const auto& te = psm_of(t->Format());
            // True if the draw can change at least one bit that both formats store. Without that
            // the target stays correct and the two removal tests are not needed.
            const bool writes = (e.storedBitsMask & ~fbmask & te.storedBitsMask) != 0;
            if (!is_shuffle && writes) {
                const bool keep = t == ds || bw == 1 || preserve_rgb || draw_rect.bottom <= page_height(t->Format());
                if (t->Bw() != bw && !keep) {
                    RemoveTarget(t);
                    continue;
                }
                if (te.bitsPerPixel != e.bitsPerPixel && t->Bw() != bw && draw_rect.right > t->m_valid.right) {
                    RemoveTarget(t);
                    continue;
                }
            }
            // Only the first eligible target is judged, whether it is taken or not. Age 0 is
            // enough by itself; age 1 counts only when the draw has to keep something the target
            // holds.
            if (t->m_age == 0 || (t->m_age == 1 && (preserve_rgb || (preserve_alpha && alpha)))) D = t;
            break;
        }
    }
    if (!D) return nullptr;

    // A target of the requested type made from the one of the other type.
    const auto& de = psm_of(D->Format());
    const u32 npsm = is_shuffle ? D->Format() : psm;
    u32 nbw = D->Bw();
    // The same blocks can appear as a 16-bit target twice as wide as the 32-bit request. With bw
    // 10 the request is 640 pixels wide, and a valid width of 1280 halves to 640 further down.
    // Otherwise the height halves, so 640x448 becomes 640x224.
    const bool twice_wide = de.bitsPerPixel == 16 && e.bitsPerPixel == 32 && D->m_valid.width() == 2 * static_cast<int>(bw) * 64;
    if (twice_wide) nbw = bw;
    if (e.bitsPerPixel == 16 && D->Bw() > bw) nbw = D->Bw();
    const GSVector2i nsize{std::max(D->m_unscaled_width, size.x), std::max(D->m_unscaled_height, size.y)};
    // The new texture is cleared where the copy would leave pixels undefined: when it is larger
    // than the old one, or when contents are dropped but the frame mask keeps the draw from
    // writing all bits.
    const bool clear = size.x > D->m_unscaled_width || size.y > D->m_unscaled_height ||
                       (!preserve && contains(draw_rect, D->m_valid) && fbmask != 0);
    Target* n = Target::Create(*this, MakeTex0(bp, nbw, npsm), nsize.x, nsize.y, scale, type, clear);
    if (!n) return nullptr;
    n->m_32_bits_fmt = D->m_32_bits_fmt;
    n->m_end_block = D->m_end_block;
    n->m_valid = D->m_valid;
    n->m_valid_alpha_low = D->m_valid_alpha_low;
    n->m_valid_alpha_high = D->m_valid_alpha_high;
    // RGB counts as valid only if the pixels keep their place, which needs equal widths or a draw
    // within the first page row.
    if (D->Bw() == bw || draw_rect.bottom <= page_height(D->Format())) n->m_valid_rgb = D->m_valid_rgb;
    n->m_was_overwritten = !D->m_was_overwritten;
    // Unless RGB is preserved, the old target stops being the holder of it, so ReuseTarget won't
    // later take outdated colour from there.
    D->m_valid_rgb = preserve_rgb;
    if (e.bitsPerPixel == 32 && de.bitsPerPixel == 16) {
        if (twice_wide) n->m_valid.right /= 2;
        else n->m_valid.bottom /= 2;
    }
    if (preserve || !contains(draw_rect, D->m_valid)) {
        // Pending writes are recorded for the old format, so they are applied before the move if
        // the formats differ. Whatever is left passes to the new target and is cleared from the
        // old one, so that it is applied once.
        if (D->Format() != n->Format()) D->Update();
        n->m_dirty = D->m_dirty;
        D->m_dirty.clear();
        n->m_alpha_min = D->m_alpha_min;
        n->m_alpha_max = D->m_alpha_max;
        const bool all_dirty = contains(n->TotalDirtyRect(), {0, 0, nsize.x, nsize.y}) &&
                               (n->DirtyChannels() & req_mask) == req_mask;
        // If pending writes cover the whole texture and all requested channels, copying would be
        // wasted, and the writes simply stay pending.
        if (!all_dirty) {
            GSDevice& dev = Device();
            // A texture that was only cleared needs no copy: its clear value is converted. For 16
            // bits the depth integer 0xFFFF expands to 0x80F8F8F8.
            if (D->m_texture->GetState() == GSTexture::State::Cleared) {
                if (type == DepthStencil) {
                    dev.ClearDepth(n->m_texture,
                                   ConvertClearColorToDepth(D->m_texture->GetClearColor(), de.texelBits, e.texelBits));
                } else {
                    u32 c = static_cast<u32>(static_cast<double>(D->m_texture->GetClearDepth()) * 4294967296.0);
                    if (e.bitsPerPixel == 16)
                        c = ((c & 0x1F) << 3) | ((c & 0x3E0) << 6) | ((c & 0x7C00) << 9) | ((c & 0x8000) << 16);
                    dev.ClearRenderTarget(n->m_texture, c);
                }
            } else {
                D->ReplaceTextureWithCopy();
                const u32 bits = de.bitsPerPixel == 16 && e.bitsPerPixel == 16 ? 16 : 32;
                const u32 depth_bits = type == DepthStencil ? e.texelBits : bits;
                // The destination is sized by the ratio of the scales: 1280 texels at scale 2 fill
                // 1920 at scale 3.
                dev.StretchRectAutoShader(
                    D->m_texture, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), n->m_texture,
                    GSVector4(0.0f, 0.0f, D->m_texture->GetWidth() * (scale / D->m_scale),
                              D->m_texture->GetHeight() * (scale / D->m_scale)),
                    0, bits, depth_bits);
            }
            // Has to follow the copy, which would otherwise overwrite the newer data from local
            // memory.
            n->Update();
        }
    }
    n->m_used |= used;
    n->m_readbacks_since_draw = 0;
    return n;
}

// Adapts the target in place: scale first, then the top byte of depth, pixel size, missing RGB,
// and finally the contents the draw makes obsolete. Null means a texture or a copy could not be
// had; the target is not removed from its list here.
GSTextureCache::Target* GSTextureCache::ReuseTarget(float scale, Target* t, u64 tex0, const GSVector2i& size,
                                                    int type, bool used, u32 fbmask, bool is_frame, bool preload,
                                                    bool preserve_rgb, bool preserve_alpha, const GSVector4i& draw_rect,
                                                    bool is_shuffle, bool keep_scale, Source* src) {
    GSDevice& dev = Device();
    const u32 bp = Tbp0(tex0), bw = Tbw(tex0), psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = psm_of(psm);

    if (t->m_scale != scale) {
        // With keep_scale, depth targets and those already downscaled keep their own scale, which
        // saves a resize back and forth.
        if (keep_scale && (type == DepthStencil || (t->m_downscaled && t->Bw() == bw && !is_shuffle))) {
            scale = t->m_scale;
        } else {
            const GSVector2i ns{std::max(t->m_unscaled_width, size.x), std::max(t->m_unscaled_height, size.y)};
            // Sizes are rounded up so that a fractional last pixel still has room: 641 at scale
            // 1.5 gives 962. A failed allocation returns before anything on the target has
            // changed.
            GSTexture* tex = dev.FetchSurfaceLikeSized(t->m_texture, static_cast<int>(std::ceil(ns.x * scale)),
                                                       static_cast<int>(std::ceil(ns.y * scale)), false, true);
            if (!tex) return nullptr;
            const GSVector4 d(0.0f, 0.0f, t->m_texture->GetWidth() * (scale / t->m_scale),
                              t->m_texture->GetHeight() * (scale / t->m_scale));
            if (type == RenderTarget && scale == 1.0f) {
                const u32 factor = GSConfig.UserHacks_HalfPixelOffset == 4 ? static_cast<u32>(t->m_scale) : 0;
                dev.FilteredDownsampleTexture(t->m_texture, tex, factor, GSVector2i{0, 0}, d);
            } else {
                dev.StretchRectWholeSource(t->m_texture, tex, d, type == RenderTarget && !keep_scale, 32, 32);
            }
            // The old texture's size is subtracted while it is still held, before it is recycled
            // below.
            m_target_memory_usage += TextureBytes(tex);
            m_target_memory_usage -= TextureBytes(t->m_texture);
            GSTexture* old = t->m_texture;
            t->m_texture = tex;
            // Cached sources that share the old texture have to follow to the new one along with
            // its scale, or they would sample a recycled texture. Sources with a texture of their
            // own are not touched.
            for (Source* s : m_sources)
                if (s->m_from_target == t && s->m_texture == old) {
                    s->m_texture = tex;
                    s->m_scale = scale;
                }
            dev.Recycle(old);
            t->m_scale = scale;
            t->m_unscaled_width = ns.x;
            t->m_unscaled_height = ns.y;
            t->m_downscaled = scale == 1.0f && m_renderer.GetUpscaleMultiplier() > 1.0f;
        }
    }

    const GSLocalMemory::psm_t& te = psm_of(t->Format());
    // A 24-bit depth format has no top byte, so bits left by 32-bit use are stripped by a 32-to-24
    // copy. When the alpha maximum is already 0 there is nothing to strip.
    if (type == DepthStencil && e.texelBits == 24 && te.texelBits == 32 && t->m_alpha_max > 0) {
        GSTexture* tex = dev.FetchSurfaceCopyOf(t->m_texture, false, true);
        if (tex) {
            dev.StretchRectWholeSource(t->m_texture, tex,
                                       GSVector4(0, 0, t->m_texture->GetWidth(), t->m_texture->GetHeight()), 0,
                                       32, 24);
            dev.Recycle(t->m_texture);
            t->m_texture = tex;
            t->m_alpha_max = t->m_alpha_min = 0;
        }
    }

    const int diff = static_cast<int>(e.bitsPerPixel) - static_cast<int>(te.bitsPerPixel);
    if (diff == 16 || diff == -16) {
        // Pending writes must go in while the old format still describes them, before the format
        // changes below.
        t->Update(t->m_alpha_max <= 128);
        GSVector4i v = t->m_valid;
        if (te.bitsPerPixel == 32) {
            // The same pages hold twice as many rows in 16 bits as in 32: 224 valid rows become
            // 448, and the other way round.
            v.top *= 2;
            v.bottom *= 2;
        } else {
            v.top /= 2;
            v.bottom /= 2;
        }
        if (t->ResizeTexture(t->m_unscaled_width, std::max(v.bottom, 1), true)) {
            t->m_valid = v;
            // The low 26 bits, base, width and format, are replaced and the rest kept. The end
            // block is computed afterwards because it depends on the new register and the new
            // valid area. If the resize fails, all three stay as they were.
            t->m_TEX0 = MakeTex0(t->Tbp(), bw, psm) | (t->m_TEX0 & ~u64{0x3FFFFFF});
            t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);
        }
    }
    // PSMT8H occupies only the top byte of a 32-bit word. The target becomes PSMCT32 with its RGB
    // marked as not valid, so the next step can restore it if the draw needs it.
    if (t->Format() == PSMT8H) {
        t->m_TEX0 = (t->m_TEX0 & ~(u64{0x3F} << 20)) | (u64{PSMCT32} << 20);
        t->m_valid_rgb = false;
    }
    if (e.isDepth != psm_of(t->Format()).isDepth || t->Bw() != bw) t->m_32_bits_fmt = e.texelBits != 16;

    const bool preserve = preserve_rgb || preserve_alpha;
    // Missing RGB matters when contents are preserved or when the draw leaves part of the valid
    // area uncovered. It is taken from a target of the other type at the same base if there is
    // one, otherwise from local memory.
    if ((preserve || !contains(draw_rect, t->m_valid)) && !t->m_valid_rgb) {
        Target* o = nullptr;
        if (!is_frame)
            for (Target* c : m_dst[1 - type])
                if (c->Tbp() == t->Tbp() && c->m_valid_rgb) {
                    o = c;
                    break;
                }
        if (o) {
            // The copied pixels are laid out for the other target's width, so width, valid area
            // and end block are taken over together with them.
            t->m_TEX0 = MakeTex0(t->Tbp(), o->Bw(), t->Format()) | (t->m_TEX0 & ~u64{0x3FFFFFF});
            t->m_valid = o->m_valid;
            t->m_end_block = o->m_end_block;
            if (type == DepthStencil) {
                t->Update();
                if (!t->ResizeTexture(o->m_unscaled_width, o->m_unscaled_height)) return nullptr;
                dev.StretchRectWholeSource(o->m_texture, t->m_texture,
                                           GSVector4(0.0f, 0.0f, o->m_unscaled_width * t->m_scale,
                                                     o->m_unscaled_height * t->m_scale),
                                           0, 32, te.texelBits);
                o->m_was_overwritten = true;
                t->m_valid_rgb = true;
            } else {
                if (!CopyDepthToColorTarget(t, o)) return nullptr;
                o->m_was_overwritten = true;
            }
        } else if ((~fbmask & e.storedBitsMask & 0x00FFFFFF) != (e.storedBitsMask & 0x00FFFFFF)) {
            // Local memory under the unwritten bits comes back, the texture's own contents over it.
            GSTexture* copy = dev.FetchSurfaceCopyOf(t->m_texture, false, true);
            PreloadTarget(tex0, size, {t->m_valid.right, t->m_valid.bottom}, is_frame, preload, preserve, draw_rect, t,
                          src);
            if (copy) {
                // The texture is saved before Update writes local memory into it. Only alpha is
                // then drawn back, and only if it was valid, since RGB is the part being restored.
                dev.StretchRect(t->m_texture, copy, GSVector4(0, 0, copy->GetWidth(), copy->GetHeight()),
                                ShaderConvertRequest::Make(ShaderConvert::COPY), false);
                t->Update();
                const bool alpha = t->m_valid_alpha_low || t->m_valid_alpha_high;
                dev.StretchRectMasked(copy, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), t->m_texture,
                                      GSVector4(0, 0, t->m_texture->GetWidth(), t->m_texture->GetHeight()),
                                      false, false, false, alpha, 32, 32);
                dev.Recycle(copy);
            }
            t->m_valid_rgb = true;
        }
    }
    if (preserve) return t;
    // The draw covers all valid pixels and nothing is preserved, so old contents and pending
    // writes can be given up.
    if (contains(draw_rect, t->m_valid)) {
        const bool alpha = t->m_valid_alpha_low || t->m_valid_alpha_high;
        // The draw cannot write alpha here, so valid alpha must survive. Only pending writes
        // without an alpha part are dropped; going backwards keeps the remaining indices right
        // while erasing.
        if (alpha && (fbmask & 0xFF000000) == 0xFF000000) {
            for (size_t i = t->m_dirty.size(); i-- > 0;)
                if (!(t->m_dirty[i].channel_mask & 8)) t->m_dirty.erase(t->m_dirty.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            if (t->Tbp() == bp) t->m_dirty.clear();
            // Clearing gives pixels the draw misses a defined value of 0, while invalidating
            // leaves them undefined until they are drawn.
            if (t->m_scale > 1.0f && GSConfig.UserHacks_HalfPixelOffset <= 3) {
                if (t->m_type == DepthStencil) dev.ClearDepth(t->m_texture, 0.0f);
                else dev.ClearRenderTarget(t->m_texture, 0);
            } else {
                dev.InvalidateRenderTarget(t->m_texture);
            }
        }
    }
    (void)used;
    return t;
}
