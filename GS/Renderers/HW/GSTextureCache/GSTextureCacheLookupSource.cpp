// The texture of a draw: a cached source that still matches the registers, one made from a target that
// holds newer data than local memory, or one converted from local memory; and the finishing steps every
// answer goes through.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"

#include <cstring>

namespace {

using tc_rect::intersects;

// The mask ends at bit 33, so two registers that differ only in their higher fields count as the
// same texture. Palette contents are therefore compared separately in LookupSource.
constexpr u64 kTex0Texture = 0x3FFFFFFFFull; // TBP0, TBW, PSM, TW, TH

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// The entry count is compared first, so memcmp reads the same length from both sides: 16 entries
// are 64 bytes, 256 entries 1024 bytes.
bool same_clut(const GSTextureCache::Palette& p, const u32* clut, u16 entries) {
    return p.m_entries == entries && (entries < 16 || std::memcmp(p.Clut(), clut, size_t{entries} * 4) == 0);
}

} // namespace

// A source sits in one list per page it covers and keeps its node index for each. Index 0 means
// there is nothing to move. Inserting gives a new node, so the stored index must be replaced or a
// later erase would hit the wrong entry. The erase also ends any walk standing on this node, which
// is why search_page returns straight after the call.
void GSTextureCache::MoveSourceToFront(Source* s, u32 page) {
    GSFastList<Source*>& list = m_source_pages[page & 511];
    const u16 index = s->m_erase_it[page & 511];
    if (index == 0 || index == list.FrontIndex()) return;
    list.EraseIndex(index);
    s->m_erase_it[page & 511] = list.InsertFront(s);
}

GSTextureCache::Source* GSTextureCache::LookupSource(bool depth_search, u64 tex0, u64 texa, u64 clamp,
                                                     const GSVector4i& area, const GSVector2i* lod,
                                                     bool possible_shuffle, bool linear, u64 frame, bool req_color,
                                                     bool req_alpha) {
    const u32 bp = Tbp0(tex0), bw = Tbw(tex0), psm = Psm(tex0);
    const u32 tw_log = (tex0 >> 26) & 0xF, th_log = (tex0 >> 30) & 0xF;
    const int tw = 1 << tw_log, th = 1 << th_log;
    SourceRegion region = SourceRegion::Create(tex0, clamp);
    // A log above 10 means a side longer than 1024 texels. That is accepted only when the clamp
    // register gives a region on that axis; otherwise there is no texture and the caller gets
    // null.
    if ((tw_log > 10 && !region.HasX()) || (th_log > 10 && !region.HasY())) return nullptr;
    if (bw > 32 && !GSIsValidPsm(psm))
        return CreateSource(tex0, texa, clamp, nullptr, 0, 0, nullptr, {}, nullptr, {}, true);
    const GSLocalMemory::psm_t& e = psm_of(psm);
    GSTexture* gpu_clut = e.paletteSize != 0 ? m_renderer.GpuClut() : nullptr;
    const u32* clut = m_renderer.Memory().clut().Table32();
    const u16 entries = static_cast<u16>(e.paletteSize);
    // True when the region reaches past the nominal size, for instance MaxU 300 on a texture 256
    // wide. A cached source without a region cannot answer such a request.
    const bool exceeds = (region.HasX() && region.MaxU() > tw) || (region.HasY() && region.MaxV() > th);
    const GSVector2i want_lod = lod ? *lod : GSVector2i{};

    const auto matches = [&](const Source* s) {
        if ((s->m_TEX0 & kTex0Texture) != (tex0 & kTex0Texture)) return false;
        // For a source made from a target, base, width, format and size decide alone. Its palette,
        // alpha and region are brought up to date in FinishSource.
        if (s->m_target) return true;
        if (e.paletteSize != 0) {
            // With a GPU palette any source that still holds indices will do, because FinishSource
            // swaps the palette in. Without one, a source with no separate palette texture must
            // have been made from an identical CLUT, since its palette can't be exchanged
            // afterwards.
            if (gpu_clut) {
                if (!s->m_palette) return false;
            } else if (!s->m_palette && (!s->m_palette_obj || !same_clut(*s->m_palette_obj, clut, entries))) {
                return false;
            }
        } else if (e.formatClass != 0 && s->m_TEXA != texa) {
            return false;
        }
        // The region test is skipped when the cached source has no region and the request stays
        // inside the nominal size, as the source then covers whatever the region selects.
        if (!(!s->m_region.HasEither() && !exceeds)) {
            // The value 5 means plain clamping on both axes. A cached region starting at the
            // origin then only has to reach the right and bottom of the area: with MaxU 128, an
            // area ending at 100 matches and one ending at 200 does not.
            if ((clamp & 0xF) == 5 && s->m_region.MinU() == 0 && s->m_region.MinV() == 0) {
                const GSVector4i want{0, 0, area.right, area.bottom};
                const GSVector4i c{0, 0, std::min(s->m_region.HasX() ? s->m_region.MaxU() : tw, area.right),
                                   std::min(s->m_region.HasY() ? s->m_region.MaxV() : th, area.bottom)};
                if (c != want) return false;
            } else if (s->m_region != region) {
                return false;
            }
        }
        return s->m_lod == want_lod;
    };
    const auto search_page = [&](u32 page) -> Source* {
        for (Source* s : m_source_pages[page & 511])
            if (matches(s)) {
                MoveSourceToFront(s, page);
                return s;
            }
        return nullptr;
    };

    Source* found = nullptr;
    const u32 base_page = bp / 32;
    const int minx = region.HasX() ? region.MinU() : 0, miny = region.HasY() ? region.MinV() : 0;
    // A region that starts away from the origin may begin in another page than the base, so the
    // list of that page is searched first. Page numbers wrap at 512, and the base page remains the
    // fallback.
    if (minx != 0 || miny != 0) {
        const u32 page = (BlockNumber(bp, bw, psm, minx, miny) / 32) % 512;
        if (page != base_page && !m_source_pages[page].empty()) found = search_page(page);
    }
    if (!found) found = search_page(base_page);
    // The target may end before the blocks this area needs. The cached source is then dropped, so
    // that the lookup below can choose again, perhaps merging several targets.
    if (found && found->m_from_target && TextureInsideRtLevel() >= 2 &&
        GSLocalMemory::GetEndBlockAddressPageRounded(bp, bw, psm, area) > found->m_from_target->m_end_block) {
        RemoveSource(found);
        found = nullptr;
    }
    if (found) return FinishSource(found, tex0, texa, area, gpu_clut, region);

    Target* dst = nullptr;
    int x = 0, y = 0;
    bool outside = false;
    if (GSConfig.UserHacks_CPU_FB_Conversion || psm != PSMT4) {
        TargetMatch m = MatchTextureTargets(tex0, texa, clamp, area, lod, possible_shuffle, linear, frame, req_color,
                                            req_alpha, gpu_clut, region);
        // The match may move the region into the target's coordinates, so every later step has to
        // use the returned one.
        region = m.region;
        if (m.created) return FinishSource(m.created, tex0, texa, area, gpu_clut, region);
        if (m.found || m.merge) dst = m.target;
        x = m.x;
        y = m.y;
        outside = m.outside;
        // A merge result must come with a target, because its scale sets the scale of the merged
        // texture.
        if (m.merge) {
            if (Source* merged = MergeTargetsToSource(tex0, texa, region, dst->m_scale))
                return FinishSource(merged, tex0, texa, area, gpu_clut, region);
            // Without a merged texture the candidate is used as it is.
            x = y = 0;
        }

        if (!dst && !GSConfig.UserHacks_DisableDepthSupport && !outside && depth_search) {
            const GSVector4i R = TextureBlockRect(psm, region, area);
            // The corners are inclusive, hence the minus one on right and bottom; the exclusive
            // corner could already lie in the next block.
            const u32 s = BlockAddress(bp, bw, psm, R.left, R.top);
            const u32 en = BlockAddress(bp, bw, psm, R.right - 1, R.bottom - 1);
            for (auto it = m_dst[DepthStencil].begin(); it != m_dst[DepthStencil].end();) {
                Target* t = *it;
                ++it;
                if (t->m_age > 1 || !t->m_used || !t->m_dirty.empty() || !GSHasSharedBits(psm, t->Format())) continue;
                // Block addresses wrap at 0x4000. A target from 0x3F00 whose end is stored as
                // 0x0100 is treated as ending at 0x4100, which keeps the comparison below in
                // order.
                const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
                if (t->Tbp() > s || en > tend) continue;
                Source* ds;
                if (e.bitsPerPixel <= 8) {
                    const auto& te = psm_of(t->Format());
                    if (psm == PSMT8 && !possible_shuffle &&
                        !(te.bitsPerPixel == 32 && t->m_valid_rgb && t->m_valid_alpha_low && t->m_valid_alpha_high))
                        continue;
                    ds = LookupDepthSource(false, tex0, texa, clamp, R, possible_shuffle, linear, frame, req_color,
                                           req_alpha, true);
                } else {
                    // Setting these two format bits turns a colour format into the depth format of
                    // the same size: 0x00 becomes 0x30 and 0x02 becomes 0x32.
                    ds = LookupDepthSource(false, tex0 | (u64{0x30} << 20), texa, clamp, R, possible_shuffle, linear,
                                           frame, req_color, req_alpha, false);
                }
                if (ds) {
                    // A depth answer is returned directly and not through FinishSource, so the
                    // palette is attached here.
                    if (psm == PSMT8H) AttachPaletteToSource(ds, entries, true, true);
                    return ds;
                }
            }
        }
    }

    GSVector4i warea = area;
    u64 wtex0 = tex0;
    // A 16-bit texture of a possible shuffle with no target is handled as 32-bit data. A page is
    // 64x64 in 16 bits but 64x32 in 32 bits, so at equal buffer width the height halves: rows 0 to
    // 448 become 0 to 224. In the other case the width is halved.
    if (possible_shuffle && !dst && e.bitsPerPixel == 16) {
        const u32 fbw = static_cast<u32>(frame >> 16) & 0x3F;
        if (fbw <= 14 && fbw == bw) {
            warea.top /= 2;
            warea.bottom /= 2;
            if (region.HasY()) region.SetY(region.MinV() / 2, region.MaxV() / 2);
        } else {
            warea.left /= 2;
            warea.right /= 2;
            if (region.HasX()) region.SetX(region.MinU() / 2, region.MaxU() / 2);
        }
        // The frame register counts its base in pages, and 32 blocks make a page. If the draw
        // reads the buffer it writes, a target is created for it; otherwise only the texture's
        // format field changes to 32 bits.
        if (bp == static_cast<u32>(frame & 0x1FF) * 32) {
            const u64 ttex0 = MakeTex0(bp, fbw <= 14 ? fbw : fbw / 2, PSMCT32);
            const GSVector2i size{warea.right, warea.bottom};
            dst = CreateTarget(ttex0, size, size, m_renderer.GetUpscaleMultiplier(),
                               e.isDepth ? DepthStencil : RenderTarget, true, 0, false, true, false, warea, nullptr);
        } else {
            wtex0 = (wtex0 & ~(u64{0x3F} << 20)) | (u64{PSMCT32} << 20);
        }
    }
    Source* src = CreateSource(wtex0, texa, clamp, dst, x, y, lod, warea, gpu_clut, region, psm != PSMT8 && outside);
    if (!src) return nullptr;
    return FinishSource(src, wtex0, texa, warea, gpu_clut, region);
}

// The order matters: scale and alpha come from the target first, then its pending writes and the
// region, then the palette, and Update runs last so that it works with the final state.
GSTextureCache::Source* GSTextureCache::FinishSource(Source* s, u64 tex0, u64 texa, const GSVector4i& area,
                                                     GSTexture* gpu_clut, SourceRegion region) {
    const u32 psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = psm_of(psm);
    const int tw = 1 << ((tex0 >> 26) & 0xF), th = 1 << ((tex0 >> 30) & 0xF);
    Target* t = s->m_from_target;
    if (!s->m_palette && s->m_target && t) {
        if (s->m_target_direct) s->m_scale = t->m_scale;
        SetAlphaFromTarget(s, t, texa);
    }
    if (t && s->m_target_direct) {
        const int x = region.HasX() ? region.MinU() : 0, y = region.HasY() ? region.MinV() : 0;
        // Pending writes are applied only when they touch the texels being read, which spares an
        // upload for changes elsewhere in the target.
        if (!t->m_dirty.empty() && intersects(t->TotalDirtyRect(), {x, y, area.right, area.bottom})) t->Update();
        if (s->m_region.HasEither()) {
            const int mx = region.HasX() ? region.MaxU() : tw, my = region.HasY() ? region.MaxV() : th;
            if (t->Tbp() == s->Tbp()) {
                s->m_region.SetX(0, mx);
                s->m_region.SetY(0, my);
            } else if (t->Tbp() < s->Tbp()) {
                // The texture starts inside the target, so the position of its first texel becomes
                // the region's origin. With an origin at 64, MaxU 256 and a width of 128, the
                // region spans 64 to 192.
                const GSVector4i o = TranslateRectToTarget(t, s->Tbp(), s->Format(), s->Bw(), {0, 0, 1, 1}, false);
                s->m_region.SetX(o.left, o.left + std::min(mx, tw));
                s->m_region.SetY(o.top, o.top + std::min(my, th));
            }
        }
    }
    if (e.paletteSize != 0) {
        const u16 entries = static_cast<u16>(e.paletteSize);
        if (!gpu_clut) {
            // A source without a palette texture is left alone here; one with indices gets a new
            // palette only if the CLUT has changed.
            if (s->m_palette &&
                (!s->m_palette_obj || !same_clut(*s->m_palette_obj, m_renderer.Memory().clut().Table32(), entries)))
                AttachPaletteToSource(s, entries, true, true);
        } else {
            // The contents of a GPU palette are not read back, so the alpha range is widened to 0
            // to 255 and marked as not known.
            s->m_palette_obj.reset();
            s->m_palette = gpu_clut;
            s->m_valid_alpha_minmax = false;
            s->m_alpha_min = 0;
            s->m_alpha_max = 255;
        }
    }
    s->Update(area, 0);
    return s;
}
