// New targets for draws: made at the renderer's scale, told what local memory holds for them (from the
// renderer's clears and the recent transfers), with the channels the draw and that memory make valid.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSUtil/GSUtil.h"

namespace {

using tc_rect::intersect;

constexpr u32 kClearRecord = 3;
// The largest distance in draws, counted back from the newest transfer, at which a record still
// counts for preloading.
constexpr u64 kPreloadRecordDraws = 500;
// The alpha search stops at this distance, so a record 100 draws old is the last one accepted.
constexpr u64 kAlphaRecordDraws = 101;

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

struct Record {
    u32 bp, bw, psm;
};

// Unpacks the destination half of the transfer register: base in bits 32 to 45, width in 48 to 53,
// format in 56 to 61. The value 0x000A0C0000000000 gives base 0xC00, width 10 and format 0.
Record record_of(const GSTransferLogEntry& r) {
    return {static_cast<u32>(r.blit >> 32) & 0x3FFF, static_cast<u32>(r.blit >> 48) & 0x3F,
            static_cast<u32>(r.blit >> 56) & 0x3F};
}

// Rounds outward to whole pages, whose sides are powers of two. With 64x32 pages {10, 40, 100, 70}
// becomes {0, 32, 128, 96}.
GSVector4i align_to_pages(const GSVector4i& r, u32 psm) {
    const int pw = static_cast<int>(psm_of(psm).pageSize[0]), ph = static_cast<int>(psm_of(psm).pageSize[1]);
    return {r.left & ~(pw - 1), r.top & ~(ph - 1), (r.right + pw - 1) & ~(pw - 1), (r.bottom + ph - 1) & ~(ph - 1)};
}

} // namespace

// Memory is looked at before overlapping targets, because the second step takes the found result
// of the first. The return value is true when the transfers found were nothing but clears.
bool GSTextureCache::PreloadTarget(u64 tex0, const GSVector2i& size, const GSVector2i& valid_size, bool is_frame,
                                   bool preload, bool preserve, const GSVector4i& draw_rect, Target* t, Source* src) {
    bool found = false;
    const bool clears_only =
        PreloadFromMemory(tex0, size, valid_size, is_frame, preload, preserve, draw_rect, t, &found);
    PreloadOverlaps(tex0, valid_size, preload, preserve, found, draw_rect, t, src);
    return clears_only;
}

// Marks as dirty what local memory holds for a new target. A frame or preload request dirties the
// whole size at once; otherwise recent transfers are searched and their areas joined. It returns
// true when clears account for everything found.
bool GSTextureCache::PreloadFromMemory(u64 tex0, const GSVector2i& size, const GSVector2i& valid_size, bool is_frame,
                                       bool preload, bool preserve, const GSVector4i& draw_rect, Target* t,
                                       bool* found_out) {
    const u32 B = Tbp0(tex0), W = Tbw(tex0), P = Psm(tex0);
    const GSLocalMemory::psm_t& e = psm_of(P);
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    // A buffer width of 0 is usable just for a size that fits in one page.
    if ((W == 0 && (size.x > pw || size.y > ph)) || (GSConfig.UserHacks_DisableDepthSupport && e.isDepth)) return false;

    const GSVector4i R0{0, 0, size.x, size.y};
    const u32 E = GSLocalMemory::GetEndBlockAddressPageRounded(B, W, P, R0);
    const u32 C = GSGetChannelMask(P);
    const bool L = e.texelBits >= 16;
    const GSVector4i vr{0, 0, valid_size.x, valid_size.y};
    // The valid area is set before dirt is added, since AddDirtyRect compares rectangles within
    // it.
    t->m_valid = t->m_valid == GSVector4i{} ? vr : t->m_valid.runion(vr);
    t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);

    std::vector<GSTransferLogEntry>& records = m_renderer.TransferRecords();
    bool& found = *found_out;
    if (is_frame || preload) {
        const u64 dc = m_renderer.DrawCount();
        for (size_t i = records.size(); i-- > 0;) {
            // Only records from the current draw and the one before it count: at draw 10, a record
            // from draw 9 is examined and one from draw 8 ends the search.
            if (records[i].draw + 1 < dc) break;
            const Record r = record_of(records[i]);
            if (records[i].kind == kClearRecord && r.bp == B && r.bw == W) {
                // The clear is used up here, so it cannot match a later target.
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                found = true;
                break;
            }
        }
        // Added whether or not a clear was found. If one was, CreateTarget drops this dirt again
        // for a target that is not a frame.
        t->AddDirtyRect(R0, P, W, C, L);
        return found;
    }
    // A draw that covers the whole valid area and need not preserve it would overwrite whatever
    // was loaded.
    if ((!preserve && draw_rect == vr) || records.empty()) return false;

    bool clears_only = false;
    GSVector4i U{};
    const u64 newest = records.back().draw;
    for (size_t i = records.size(); i-- > 0;) {
        if (newest - records[i].draw > kPreloadRecordDraws) break;
        const Record r = record_of(records[i]);
        const GSVector4i rr = records[i].rect;
        // A record matters if its block range meets the target's range and both formats lay out
        // their blocks alike.
        const u32 rend = GSLocalMemory::GetEndBlockAddressPageRounded(r.bp, r.bw, r.psm, rr);
        if (!(rend >= B && GSLocalMemory::GetStartBlockAddress(r.bp, r.bw, r.psm, rr) <= E &&
              GSHasSameBlockLayout(r.psm, P)))
            continue;
        GSVector4i T;
        if (PageTranslationFits(r.bp, r.bw, r.psm, rr, B, P, std::max(W, 1u))) {
            // Depth and colour formats order the blocks within a page differently, so between the
            // two kinds just whole pages correspond. That is why the other branch drops the low
            // five bits of the base (0x1234 becomes 0x1220) and widens the rectangle to pages.
            if (psm_of(r.psm).isDepth == e.isDepth)
                T = TranslateRectToTarget(t, r.bp, r.psm, r.bw, rr, true);
            else
                T = TranslateRectToTarget(t, r.bp & 0x3FE0, r.psm, r.bw, align_to_pages(rr, r.psm), true);
        } else if (r.bp == B) {
            // The base is the same, so the rectangle is taken as it stands.
            T = rr;
        } else {
            SurfaceOffsetQuery q;
            q.a = {r.psm, r.bp, r.bw, rr};
            q.b = {P, B, W, R0};
            T = FindSurfaceOffset(q).b2a_offset;
        }
        U = U.empty() ? T : U.runion(T);
        // True as long as each matching record is a clear: clear, upload, clear gives true, false,
        // false. It reads found and must therefore run before found is set.
        clears_only = (found ? clears_only : true) && records[i].kind == kClearRecord;
        found = true;
        // This transfer spans the target's whole block range, so older records are hidden beneath
        // it and the walk ends.
        if (rend >= E && r.bp <= B) {
            if (r.bp == B && r.bw == W && r.psm == P) t->ExtendValidRect(rr, true);
            // A record that matches the range exactly has served its purpose and is removed.
            if (rend == E && r.bp == B) records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        if (intersect(U, R0) == R0) break;
    }
    const GSVector4i Uc = intersect(U, R0);
    // With preserve the whole size is loaded; otherwise just the part the transfers cover.
    if (!Uc.empty()) t->AddDirtyRect(preserve ? R0 : Uc, P, W, C, L);
    return found && clears_only;
}

// Builds a target, preloads it, derives the valid channels from the draw and the dirt, then
// absorbs the targets it contains. It returns null for a size without area or when the target
// cannot be made.
GSTextureCache::Target* GSTextureCache::CreateTarget(u64 tex0, const GSVector2i& size, const GSVector2i& valid_size,
                                                     float scale, int type, bool used, u32 fbmask, bool is_frame,
                                                     bool preload, bool preserve, const GSVector4i& draw_rect,
                                                     Source* src) {
    if (size.x <= 0 || size.y <= 0) return nullptr;
    Target* t = Target::Create(*this, tex0, size.x, size.y, scale, type, true);
    if (!t) return nullptr;
    const bool loaded = PreloadTarget(tex0, size, valid_size, is_frame, preload, preserve, draw_rect, t, src);
    t->m_is_frame = is_frame;
    t->m_used |= used;
    const u32 psm = t->Format();
    const GSLocalMemory::psm_t& e = psm_of(psm);
    if (!is_frame) {
        // The bits the draw really writes. For a format that stores all 32 bits, fbmask 0xFF000000
        // leaves 0x00FFFFFF: RGB becomes valid by the draw and alpha does not.
        const u32 w = e.storedBitsMask & ~fbmask;
        const u32 dirty = t->DirtyChannels();
        t->m_valid_rgb = (w & 0x00FFFFFF) != 0 || e.isDepth || (dirty & 7) != 0;
        // Looks in the list of the other type for a target at the same base and pixel size. The
        // mark lets MatchTextureTargets later refill a colour target from the depth that replaced
        // it.
        for (Target* o : m_dst[1 - type])
            if (o->Tbp() == t->Tbp() && psm_of(o->Format()).bitsPerPixel == e.bitsPerPixel) {
                if (t->m_valid_rgb && !o->m_valid_rgb) o->m_was_overwritten = true;
                break;
            }
        if ((w & 0xFF000000) != 0 && e.texelBits != 24) {
            t->m_valid_alpha_high = (w & 0xF0000000) != 0;
            // A 16-bit texel has no separate alpha halves, so both flags follow the same test.
            t->m_valid_alpha_low = e.texelBits == 16 ? t->m_valid_alpha_high : (w & 0x0F000000) != 0;
        } else if ((dirty & 8) != 0 && e.texelBits != 24) {
            // Alpha that comes from memory counts as fully valid, except in a preload without a
            // clear, where the transfer records are consulted.
            if (!preload || loaded) {
                t->m_valid_alpha_low = t->m_valid_alpha_high = true;
            } else {
                // The newest upload into the target's memory says which alpha halves local memory holds.
                const std::vector<GSTransferLogEntry>& records = m_renderer.TransferRecords();
                const u64 reference = records.empty() ? 0 : records.back().draw;
                const u32 tend = GSLocalMemory::GetEndBlockAddressPageRounded(t->Tbp(), t->Bw(), psm,
                                                                             {0, 0, size.x, size.y});
                for (size_t i = records.size(); i-- > 0;) {
                    if (reference - records[i].draw >= kAlphaRecordDraws) break;
                    const Record r = record_of(records[i]);
                    if (r.bp != t->Tbp() || !GSHasSameBlockLayout(r.psm, psm)) continue;
                    // An upload of another width is accepted if it fills its rows completely and
                    // reaches the end of the target.
                    if (r.bw != t->Bw() &&
                        !(GSLocalMemory::GetEndBlockAddressPageRounded(r.bp, r.bw, r.psm, records[i].rect) >= tend &&
                          records[i].rect.right == static_cast<int>(r.bw) * 64))
                        continue;
                    // PSMT4HL fills just the low alpha half and PSMT4HH just the high half; an
                    // upload in another format makes both valid.
                    if (r.psm != PSMT4HL) t->m_valid_alpha_high = true;
                    if (r.psm != PSMT4HH) t->m_valid_alpha_low = true;
                    break;
                }
            }
        }
        // After clears alone nothing needs loading. This comes last in the block because the
        // channel tests above rely on the dirt.
        if (loaded) t->m_dirty.clear();
    }
    t->m_readbacks_since_draw = 0;
    const s64 dc = static_cast<s64>(m_renderer.DrawCount());
    // Dirty and depth targets are dated one draw ahead. A clean colour target with alpha gets the
    // current draw and changes to scaled alpha at once. MatchTextureTargets compares these numbers
    // to prefer the newer target.
    if (!t->m_dirty.empty() || e.isDepth) {
        t->m_last_draw = dc + 1;
    } else if (type == RenderTarget && (GSGetChannelMask(psm) & 8) != 0) {
        t->m_last_draw = dc;
        t->ScaleAlpha();
    } else {
        t->m_last_draw = dc + 1;
    }
    AbsorbContainedTargets(t, src);
    return t;
}
