// Writes into local memory behind the cache's back: the sources that read the written blocks.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSUtil/GSUtil.h"

// Drops or downgrades cached sources and targets once memory they depend on has been overwritten.
// InvalidateVideoMem turns a write into a block span, removes the sources that read it and, when
// asked, hands the span to InvalidateTargetsForWrite, which records a dirty rectangle or destroys
// a target left with nothing of use. InvalidateTargetAt and InvalidateRange handle one base and a
// span of blocks by clearing validity flags per channel group, and delete the target when too
// little survives. A target's sources are removed before the target itself, since they refer back
// to it.
void GSTextureCache::InvalidateVideoMem(u32 bp, u32 bw, u32 psm, const GSVector4i& rect, bool target,
                                        const Target* keep) {
    const u32 start = GSLocalMemory::GetStartBlockAddress(bp, bw, psm, rect);
    // An empty rectangle makes the span empty, so the page walk below runs zero times.
    const u32 end = rect.empty() ? start : GSLocalMemory::GetEndBlockAddressPageRounded(bp, bw, psm, rect);
    const auto remove_overlapping = [&](u32 page, bool shared_at_base_only) {
        // The mask wraps pages past the end of memory: 0x4000 blocks are 512 pages of 32, so page
        // 513 uses list 1.
        GSFastList<Source*>& list = m_source_pages[page & 511];
        for (auto it = list.begin(); it != list.end();) {
            Source* s = *it;
            // The iterator moves on first, because RemoveSource may take away the entry it stood
            // on.
            ++it;
            bool remove;
            // A source made from a target is matched by that target's exact base; one loaded from
            // memory must overlap the half-open span from start to end.
            if (s->m_target) remove = Tbp0(s->m_from_target_TEX0) == bp && GSHasSharedBits(psm, Psm(s->m_from_target_TEX0));
            else if (shared_at_base_only) remove = s->Tbp() == bp && GSHasSharedBits(psm, s->Format());
            else remove = GSHasSharedBits(psm, s->Format()) && s->Tbp() < end && start < s->m_end_block;
            if (remove) RemoveSource(s);
        }
    };
    if (!target) {
        // The page count rounds up: start 64 and end 130 give (66 + 31) / 32 = 3 pages, numbers 2
        // to 4.
        for (u32 page = start / 32, n = 0; n < (end - start + 31) / 32; ++page, ++n) remove_overlapping(page, false);
        // Wide buffers get one more page looked at, where only sources based exactly at bp go.
        // With bp 0 and bw 16 that is block 256, page 8.
        if (bw >= 16 && bp + bw * 16 < 0x4000) remove_overlapping((bp + bw * 16) / 32, true);
    }

    bool found = false;
    GSPageRange::ForEach(bp, std::max(bw, 1u), psm, rect,
                         [&](u32 page) { InvalidateSourcesInPage(page, bp, bw, psm, rect, &found); });
    if (target) InvalidateTargetsForWrite(bp, bw, psm, rect, start, end, keep);
}

// Targets outside the span are left alone, and so is keep. For the others the outcome depends on
// whether the write shares bits with the target's format, and then on whether base, layout and
// width agree, which decides if the rectangle can be used as it is or must be translated.
void GSTextureCache::InvalidateTargetsForWrite(u32 bp, u32 bw, u32 psm, const GSVector4i& rect, u32 start,
                                               u32 end, const Target* keep) {
    const u32 wmask = GSGetChannelMask(psm);
    const GSLocalMemory::psm_t& we = GSLocalMemory::m_psm[psm & 63];
    // Each target takes the write on its own, so the lists are walked in slot order.
    for (GSFastList<Target*>& list : m_dst) {
        list.ForEachUnordered([&](u16 index, Target* t) {
            if (t == keep) return;
            // An end below the base means the target runs past the end of memory. Base 0x3F00 with
            // end 0x00FF is compared as ending at 0x40FF.
            const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
            if (t->Tbp() > std::max(end, bp) || tend < bp) return;
            const u32 tpsm = t->Format();
            // With exactly one dirty entry covering everything the target holds, nothing of it is worth keeping.
            const auto worthless = [&](u32 channels, bool alpha_only_over_32) {
                if (t->m_dirty.size() != 1) return false;
                const GSDirtyRect& e = t->m_dirty.front();
                const GSVector4i er = e.rect;
                const bool covers_valid = er.left <= t->m_valid.left && er.top <= t->m_valid.top &&
                                          er.right >= t->m_valid.right && er.bottom >= t->m_valid.bottom;
                if ((e.channel_mask & channels) == channels && covers_valid) {
                    // An alpha-only write that covers a 32-bit target still leaves its colour
                    // usable, so just the alpha flags fall and the target lives on.
                    if (alpha_only_over_32) {
                        t->m_valid_alpha_low = t->m_valid_alpha_high = false;
                        return false;
                    }
                    return true;
                }
                const GSVector4i& dr = t->m_drawn_since_read;
                // For an overwritten target it is enough that the entry covers what was drawn
                // since the last readback, whatever its channels.
                return t->m_was_overwritten && er.left <= dr.left && er.top <= dr.top && er.right >= dr.right &&
                       er.bottom >= dr.bottom;
            };
            // After this t is gone, so each caller makes it the last step of its branch.
            const auto destroy = [&] {
                RemoveSourcesOfTarget(t);
                list.EraseIndex(index);
                delete t;
            };
            if (GSHasSharedBits(psm, tpsm)) {
                const u32 tbw = std::max(t->Bw(), 1u);
                if (bp == t->Tbp() && GSHasSameBlockLayout(psm, tpsm) && std::max(bw, 1u) == tbw) {
                    if (t->m_type == DepthStencil && m_temporary_z && m_temporary_z_info.base == t->Tbp())
                        FreeTemporaryDepth();
                    // A small depth write, at most half a page each way (32x16 for a 64x32 page),
                    // goes through translation even though base and layout match.
                    if (we.isDepth && rect.width() <= static_cast<int>(we.pageSize[0]) / 2 &&
                        rect.height() <= static_cast<int>(we.pageSize[1]) / 2)
                        AddDirtyRectTranslated(bp, psm, bw, t, rect);
                    else
                        t->AddDirtyRect(rect, psm, bw, wmask, false);
                    // Here the entry must cover all channels of the target's format, so a
                    // colour-only write over a 32-bit target does not pass the first test. The
                    // translated case below asks only for the channels written.
                    if (worthless(GSGetChannelMask(tpsm), false)) destroy();
                } else if (t->Overlaps(bp, bw, psm, rect)) {
                    AddDirtyRectTranslated(bp, psm, bw, t, rect);
                    if (worthless(wmask, wmask == 8 && tpsm == PSMCT32)) destroy();
                }
            } else if (wmask == 8 && GSGetChannelMask(tpsm) == 7 && t->Overlaps(bp, bw, psm, rect)) {
                // The write touches just the alpha bits above a 24-bit target. PSMT4HL fills the
                // low half and PSMT4HH the high half, so each spares the other flag; other alpha
                // formats clear both.
                if (psm != PSMT4HL) t->m_valid_alpha_high = false;
                if (psm != PSMT4HH) t->m_valid_alpha_low = false;
            }
        });
    }
}

// Handles the first target that matches and returns, so the loop never continues after the erase.
void GSTextureCache::InvalidateTargetAt(int type, u32 bp, u32 psm, u32 fbmsk, bool only_if_dirty) {
    GSFastList<Target*>& list = m_dst[type];
    for (auto it = list.begin(); it != list.end(); ++it) {
        Target* t = *it;
        if (t->Tbp() != bp || (only_if_dirty && t->m_dirty.empty())) continue;
        const u32 tb = GSLocalMemory::m_psm[psm & 63].texelBits;
        // A channel group survives only if the write cannot reach any of its bits. In a 32-bit
        // format fbmsk 0x0F000000 keeps the low alpha half alone, while a 24-bit write keeps both
        // halves whatever the mask.
        const bool keep_low = t->m_valid_alpha_low && (tb == 24 || (tb == 32 && (fbmsk & 0x0F000000) == 0x0F000000));
        const bool keep_high = t->m_valid_alpha_high && (tb == 24 || (tb == 32 && (fbmsk & 0xF0000000) == 0xF0000000));
        const bool keep_rgb = t->m_valid_rgb && tb >= 24 && (fbmsk & 0x00FFFFFF) == 0x00FFFFFF;
        // Depth is held to a stricter rule: it stays only with a 24-bit format and its colour bits
        // kept.
        if ((keep_low || keep_high || keep_rgb) &&
            (type == RenderTarget || (GSLocalMemory::m_psm[t->Format()].texelBits == 24 && keep_rgb))) {
            t->m_valid_alpha_low = keep_low;
            t->m_valid_alpha_high = keep_high;
            t->m_valid_rgb = keep_rgb;
            return;
        }
        RemoveSourcesOfTarget(t);
        // The counterpart in the other list is matched by base and pixel size while t can still be
        // read, and is no longer counted as overwritten.
        for (Target* o : m_dst[1 - type])
            if (o->Tbp() == bp && GSLocalMemory::m_psm[o->Format()].bitsPerPixel ==
                                      GSLocalMemory::m_psm[t->Format()].bitsPerPixel) {
                o->m_was_overwritten = false;
                break;
            }
        list.EraseIndex(it.Index());
        delete t;
        return;
    }
}

void GSTextureCache::InvalidateRange(u32 first, u32 last, u32 psm, u32 bw, u32 fbmsk, bool colour_clear) {
    const GSLocalMemory::psm_t& we = GSLocalMemory::m_psm[psm & 63];
    const u32 written = GSGetChannelMaskFromFrame(psm, fbmsk);
    // The written blocks as whole page rows of the writer's layout.
    const int pw = static_cast<int>(we.pageSize[0]), ph = static_cast<int>(we.pageSize[1]);
    const int pages = static_cast<int>((last - first) / 32 + 1);
    const int per_row = std::max(static_cast<int>(std::max(bw, 1u) * 64) / pw, 1);
    // last is inclusive. Blocks 0 to 320 are 11 pages; at bw 10 with 64x32 pages that makes two
    // rows, so 640x64, rounding the partly filled row up.
    const GSVector4i written_rect{0, 0, std::min(pages, per_row) * pw, (pages + per_row - 1) / per_row * ph};
    for (int type = RenderTarget; type <= (colour_clear ? RenderTarget : DepthStencil); ++type) {
        GSFastList<Target*>& list = m_dst[type];
        for (auto it = list.begin(); it != list.end();) {
            Target* t = *it;
            const u16 index = it.Index();
            // Index and iterator are settled before t can be erased. The partner deleted further
            // down sits in the other list, so this walk is not disturbed.
            ++it;
            const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
            if (!(t->Tbp() == first || (t->Tbp() <= last && tend >= first))) continue;
            if (colour_clear && t->Tbp() == first) continue;
            const GSLocalMemory::psm_t& te = GSLocalMemory::m_psm[t->Format()];
            const bool depth = type == DepthStencil;
            enum class Next { Stay, Validity, Decide, Depth } next = Next::Stay;
            if (depth && GSHasSameBlockLayout(psm, t->Format()) && std::max(bw, 1u) == std::max(t->Bw(), 1u)) {
                next = Next::Depth;
            } else {
                const bool inside = t->Tbp() >= first && last >= tend;
                bool meets = false;
                const u32 row_blocks = std::max(t->Bw(), 1u) * 32;
                // Translation is tried only when the bases differ by a part of a page row. At a
                // target width of 10 a row is 320 blocks: a distance of 64 is tested, 640 is not.
                if (!(t->Tbp() == first || inside) && ((first > t->Tbp() ? first - t->Tbp() : t->Tbp() - first) % row_blocks) != 0) {
                    const GSVector4i wr = TranslateRectToTarget(t, first, psm, bw, written_rect, true);
                    meets = !wr.empty() && wr.rintersects(t->m_valid) && !wr.rintersects(t->TotalDirtyRect());
                }
                if (t->Tbp() == first || inside || meets) {
                    if (!depth) {
                        RemoveSourcesOfTarget(t);
                        // A target that is merely met loses its sources but keeps its validity
                        // flags.
                        next = t->Tbp() == first || inside ? Next::Validity : Next::Decide;
                    } else {
                        next = Next::Depth;
                    }
                } else if (std::max(bw, 1u) == std::max(t->Bw(), 1u) && we.bitsPerPixel == te.bitsPerPixel) {
                    const GSVector4i wr = TranslateRectToTarget(t, first, psm, bw, written_rect, true);
                    if (!wr.empty()) t->AddDirtyRect(wr, t->Format(), t->Bw(), written, false);
                    continue;
                } else {
                    continue;
                }
            }
            if (next == Next::Depth) {
                const GSVector4i even{t->m_valid.left, t->m_valid.top, t->m_valid.right & ~1, t->m_valid.bottom & ~1};
                const u32 even_end = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), even);
                // A depth buffer survives only if its valid area, rounded down to even sizes, ends
                // at or before the first written block. It is then cut to that area, and the end
                // block has to follow m_valid.
                if (t->Tbp() >= first || first >= t->m_end_block || even_end > first) {
                    RemoveSourcesOfTarget(t);
                    next = Next::Validity;
                } else {
                    t->m_valid = even;
                    t->ClipDrawnRect(even);
                    t->m_end_block = even_end;
                    continue;
                }
            }
            if (next == Next::Validity) {
                const bool same_bpp = te.bitsPerPixel == we.bitsPerPixel;
                // One masked bit in a group is enough to keep it here, provided the pixel sizes
                // match; a 24-bit write keeps alpha regardless.
                const bool alpha_kept = same_bpp && ((fbmsk & 0xFF000000) != 0 || we.texelBits == 24);
                const bool rgb_kept = same_bpp && (fbmsk & 0x00FFFFFF) != 0;
                if (!alpha_kept) t->m_valid_alpha_low = t->m_valid_alpha_high = false;
                if (!rgb_kept) t->m_valid_rgb = false;
                t->m_was_overwritten = false;
            }
            const bool any = t->m_valid_rgb || t->m_valid_alpha_low || t->m_valid_alpha_high;
            // Depth that gets this far is destroyed whatever its flags say; colour goes only when
            // no channel group is valid.
            if (depth || !any) {
                for (auto ot = m_dst[1 - type].begin(); ot != m_dst[1 - type].end(); ++ot) {
                    Target* o = *ot;
                    if (o->Tbp() != t->Tbp() || GSLocalMemory::m_psm[o->Format()].bitsPerPixel != te.bitsPerPixel)
                        continue;
                    // A partner with the same channels and an older last draw goes too, except
                    // that next to 24-bit depth it loses only its colour flag.
                    if (o->m_last_draw < t->m_last_draw && GSGetChannelMask(o->Format()) == GSGetChannelMask(t->Format())) {
                        if (depth && te.texelBits == 24) {
                            o->m_valid_rgb = false;
                        } else {
                            RemoveSourcesOfTarget(o);
                            m_dst[1 - type].EraseIndex(ot.Index());
                            delete o;
                        }
                    } else {
                        o->m_was_overwritten = false;
                    }
                    break;
                }
                RemoveSourcesOfTarget(t);
                list.EraseIndex(index);
                delete t;
                continue;
            }
            // A surviving target takes the clear as a dirty entry over its whole valid area, and
            // the channels written count as valid again.
            if (colour_clear && GSHasSameBlockLayout(psm, t->Format())) {
                t->AddDirtyRect(t->m_valid, t->Format(), t->Bw(), written, false);
                if (written & 7) t->m_valid_rgb = true;
                if (written & 8) t->m_valid_alpha_low = t->m_valid_alpha_high = true;
            }
        }
    }
}
