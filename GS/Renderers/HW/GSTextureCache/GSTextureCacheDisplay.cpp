// The targets the display circuits show: the colour target at the frame buffer's base or holding it, grown
// to the displayed area, or one loaded from local memory; stale targets of another width are dropped.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <cmath>

namespace {

// Bounds the height including the rows that lie above the display's base inside the target.
constexpr int kMaxDisplayHeight = 1280;
// Measured back from the newest transfer record, not from the current draw.
constexpr u64 kDisplayRecordDraws = 500;
constexpr u32 kClearRecord = 3;

} // namespace

// Replaces the target's texture by a larger one, copies the old image over and marks the added
// area dirty, so that it gets filled from local memory. The target never shrinks here, and it is
// left untouched if the texture cannot be had.
void GSTextureCache::GrowDisplayTarget(Target* t, u64 tex0, int w, int h) {
    const u32 B = Tbp0(tex0), W = Tbw(tex0);
    const int tph = static_cast<int>(GSLocalMemory::m_psm[t->Format()].pageSize[1]);
    // Rows of the target above the displayed base. A base 5120 blocks further on is 160 pages; at
    // 10 pages a row and pages 32 high that is 512 rows, which the height has to include. The test
    // for a zero width guards the division.
    const int f = t->Tbp() < B && t->Bw() != 0
                      ? static_cast<int>(static_cast<u16>((B - t->Tbp()) / 32) / t->Bw()) * tph
                      : 0;
    const int H = std::min(h + f, kMaxDisplayHeight);
    const int Wn = std::min(w, static_cast<int>(W) * 64);
    if (t->m_unscaled_height >= H && t->m_unscaled_width >= Wn) return;
    const int old_w = t->m_unscaled_width, old_h = t->m_unscaled_height;
    const GSVector2i ns{std::max(Wn, old_w), std::max(H, old_h)};
    GSDevice& dev = Device();
    GSTexture* tex = dev.FetchSurfaceLikeSized(t->m_texture, static_cast<int>(std::ceil(ns.x * t->m_scale)),
                                               static_cast<int>(std::ceil(ns.y * t->m_scale)), false, true);
    if (!tex) return;
    // The destination has the old texture's size, so the image is copied without scaling. This has
    // to come before the old texture is recycled.
    dev.StretchRectWholeSource(t->m_texture, tex, GSVector4(0, 0, t->m_texture->GetWidth(), t->m_texture->GetHeight()),
                               0, 32, 32);
    // The new size is added before the old one is taken off, and both while the old texture is
    // still held by the target.
    m_target_memory_usage += TextureBytes(tex);
    m_target_memory_usage -= TextureBytes(t->m_texture);
    dev.Recycle(t->m_texture);
    t->m_texture = tex;
    t->m_unscaled_width = ns.x;
    t->m_unscaled_height = ns.y;

    const int buffer_width = static_cast<int>(t->Bw()) * 64;
    const u32 mask = GSGetChannelMask(t->Format());
    const bool taller = ns.y > old_h;
    // Growth in both directions leaves an L shape, which takes two rectangles. From 512x448 to 512
    // rows in a buffer 640 wide, they are 512..640 over the full height and 0..512 over rows
    // 448..512.
    if (taller && old_w < buffer_width) {
        const GSVector4i right{old_w, 0, buffer_width, H}, below{0, old_h, old_w, H};
        t->AddDirtyRect(right, t->Format(), t->Bw(), mask, false);
        t->AddDirtyRect(below, t->Format(), t->Bw(), mask, false);
        t->m_valid = t->m_valid.runion(right).runion(below);
    } else {
        const GSVector4i grown{taller ? 0 : old_w, old_w < buffer_width ? 0 : old_h, buffer_width, H};
        t->m_valid = t->m_valid.runion(grown);
        t->AddDirtyRect(grown, t->Format(), t->Bw(), mask, false);
    }
    // The end block follows from the valid area, so it is computed again once that has grown.
    t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);
    GetTargetSize(t->Tbp(), t->Bw(), t->Format(), ns.x, H, true);
}

// Searches in falling order of certainty: a target at the same base, the most recently drawn one
// that contains the display, then one with equal base and width. If none can be used, a new target
// is made from local memory, which without feedback requires a recent transfer to that area.
// Returns null when there is nothing to show.
GSTextureCache::Target* GSTextureCache::LookupDisplayTarget(u64 tex0, const GSVector2i& size, float scale,
                                                            bool feedback) {
    const u32 B = Tbp0(tex0), W = Tbw(tex0), P = Psm(tex0);
    const int w = size.x, h = size.y;
    const s64 dc = static_cast<s64>(m_renderer.DrawCount());
    // Another width rules a target out only if it is more than one unit wide, has aged and has
    // dirty areas waiting.
    const auto fits = [&](const Target* t) {
        return t->Bw() == W || t->Bw() < 2 || t->m_age <= 0 || t->m_dirty.empty();
    };
    GSFastList<Target*>& list = m_dst[RenderTarget];
    Target* found = nullptr;
    // The iterator is advanced before the target is looked at, because RemoveTarget may take that
    // target out of the list.
    for (auto it = list.begin(); it != list.end() && !found;) {
        Target* t = *it;
        ++it;
        if (t->Tbp() != B || t->m_end_block < B) continue;
        if (fits(t)) {
            found = t;
        } else if (t->m_dirty.size() == 1 && t->m_dirty[0].buffer_width == W) {
            // The one pending write already uses the wanted width, so the target adopts it. The
            // low 26 bits of TEX0, which hold base, width and format, are rebuilt and the rest is
            // kept.
            t->m_TEX0 = MakeTex0(t->Tbp(), W, t->Format()) | (t->m_TEX0 & ~u64{0x3FFFFFF});
            // Only the newly written area counts as valid under the new width; the end block is
            // then derived from it.
            t->m_valid = t->TotalDirtyRect();
            t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);
            t->m_drawn_since_read = {};
            found = t;
        } else {
            LogDevWarning("Wanted %x psm %x bw %x, got %x psm %x bw %x, deleting", B, P, W, t->Tbp(), t->Format(),
                          t->Bw());
            RemoveTarget(t);
            continue;
        }
        if (w > 0 || h > 0) GrowDisplayTarget(found, tex0, w, h);
    }
    if (!found) {
        // The end of the row just below the displayed area, used to notice a display that has
        // wrapped past the top of memory.
        const u32 o = GSLocalMemory::GetEndBlockAddress(B, W, P, {0, h, w, h + 1});
        Target* cand = nullptr;
        for (auto it = list.begin(); it != list.end();) {
            Target* t = *it;
            ++it;
            const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
            // Lifts the base into the same unwrapped range as the target. For a target from 0x3E00
            // to 0x4200, a display base of 0x0100 is compared as 0x4100.
            const u32 v = o < t->Tbp() && tend > 0x4000 ? B + 0x4000 : B;
            // A display that starts exactly h rows into a target of the same width and format is
            // accepted without testing its corners.
            const bool outright = TextureInsideRtLevel() != 0 && t->Bw() == W && t->Format() == P &&
                                  B == GSLocalMemory::GetStartBlockAddress(t->Tbp(), t->Bw(), t->Format(), {0, h, w, h + 1});
            if (!(t->Tbp() <= v && v <= tend)) continue;
            if (!outright && (BlockAddress(v, W, P, 0, 0) < t->Tbp() || BlockAddress(v, W, P, w - 1, h - 1) > tend))
                continue;
            // A smaller distance to the current draw means drawn later, so the most recently drawn
            // target wins, and on a tie the one further on in the list.
            if (cand && dc - t->m_last_draw > dc - cand->m_last_draw) continue;
            if (fits(t)) {
                cand = t;
                if (w > 0 || h > 0) GrowDisplayTarget(t, tex0, w, h);
            } else {
                LogDevWarning("2 Wanted %x psm %x bw %x, got %x psm %x bw %x, deleting", B, P, W, t->Tbp(),
                              t->Format(), t->Bw());
                RemoveTarget(t);
            }
        }
        found = cand;
    }
    // Also reaches targets the first pass skipped for an end block below their base, and asks
    // nothing about their dirty areas.
    if (!found)
        for (Target* t : list)
            if (t->Tbp() == B && t->Bw() == W) {
                found = t;
                break;
            }
    if (found) {
        Target* t = ReuseTarget(scale, found, tex0, size, RenderTarget, true, 0, true,
                                GSConfig.preload_frame_with_gs_data, true, true, {}, false, false, nullptr);
        if (t) return t;
    }

    bool transfer_found = false;
    u32 transfer_psm = 0;
    std::vector<GSTransferLogEntry>& records = m_renderer.TransferRecords();
    // Without feedback a target is made only if the transfer log shows a recent write to the
    // displayed memory; otherwise the caller gets null.
    if (!feedback) {
        if (records.empty()) return nullptr;
        const u32 E = GSLocalMemory::GetEndBlockAddressPageRounded(B, W, P, {0, 0, w, h});
        const u64 newest = records.back().draw;
        size_t i = records.size();
        // Runs from the newest record to the oldest and stops at the first that overlaps the
        // display in the same block layout. Later code sees only that record's effect.
        for (;;) {
            if (i == 0) return nullptr;
            --i;
            const GSTransferLogEntry& rec = records[i];
            if (newest - rec.draw > kDisplayRecordDraws) return nullptr;
            const u32 dbp = static_cast<u32>(rec.blit >> 32) & 0x3FFF, dbw = static_cast<u32>(rec.blit >> 48) & 0x3F;
            const u32 dpsm = static_cast<u32>(rec.blit >> 56) & 0x3F;
            const u32 rend = GSLocalMemory::GetEndBlockAddressPageRounded(dbp, dbw, dpsm, rec.rect);
            if (!(rend >= B && dbp <= E && GSHasSameBlockLayout(dpsm, P))) continue;
            // A clear logged at the newest draw means the area has just been emptied, so no target
            // is made for it.
            if (rec.kind == kClearRecord && rec.draw == newest) return nullptr;
            if (rend == E && dbp == B) {
                transfer_psm = dpsm;
                transfer_found = true;
                // The record is used up here, so a later lookup does not match the same transfer
                // again.
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (rend >= E && B >= GSLocalMemory::GetStartBlockAddress(dbp, dbw, dpsm, rec.rect) &&
                       rec.rect.width() == w) {
                // The display lies within a transfer of its own width. If a target exists at the
                // transfer's base, it takes in the whole transferred area and is returned in place
                // of a new one.
                if (Target* t = FindTargetByRange(dbp, dbw, RenderTarget, dbp + 1)) {
                    t->ExtendValidRect(rec.rect, true);
                    t->ResizeTexture(w, rec.rect.bottom);
                    t->AddDirtyRect(rec.rect, dpsm, dbw, GSGetChannelMask(dpsm), false);
                    t->Update();
                    return t;
                }
            }
            break;
        }
    }
    if (w <= 0 || h <= 0) return nullptr;
    Target* t = Target::Create(*this, tex0, w, h, scale, RenderTarget, true);
    if (!t) return nullptr;
    PreloadTarget(tex0, size, size, true, GSConfig.preload_frame_with_gs_data, true, {}, t, nullptr);
    t->m_is_frame = true;
    t->m_used = true;
    t->m_readbacks_since_draw = 0;
    // Pending data sets the last draw one ahead of the current draw. A target with nothing to load
    // and an alpha channel gets the current draw and has its alpha scaled at once.
    if (!t->m_dirty.empty()) {
        t->m_last_draw = dc + 1;
    } else if (GSGetChannelMask(P) & 8) {
        t->m_last_draw = dc;
        t->ScaleAlpha();
    } else {
        t->m_last_draw = dc + 1;
    }
    AbsorbContainedTargets(t, nullptr);
    // An exactly matching transfer tells which channels hold real data: a mask of 7 validates
    // colour only, while bit 8 validates both halves of alpha.
    if (transfer_found) {
        const u32 m = GSGetChannelMask(transfer_psm);
        if (m & 7) t->m_valid_rgb = true;
        if (m & 8) t->m_valid_alpha_low = t->m_valid_alpha_high = true;
    }
    return t;
}
