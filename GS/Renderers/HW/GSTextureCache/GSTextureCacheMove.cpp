// Local-to-local moves done on the GPU, from target to target, when the source area lives in a target; the
// renderer moves local memory itself when the cache declines. Every refusal comes before the first change.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"
#include "GS/Renderers/HW/GSTextureCache/GSHalfPixelMoves.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <algorithm>
#include <cmath>

namespace {

using tc_rect::contains;
using tc_rect::intersects;

constexpr u32 kNoBlock = 0xFFFFFFFF;
// Greatest bottom row, dy + h in unscaled pixels, that a move may reach unless the destination's
// texture is already tall enough.
constexpr int kMaxMoveHeight = 1280;
constexpr u32 kSizeRecordAge = 10;

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

bool depth_like(const GSTexture* t) {
    return t->IsDepthStencil() || t->GetFormat() == GSTexture::Format::DepthColor;
}

int round64(int v) { return (v + 63) & ~63; }

} // namespace

bool GSTextureCache::HoldsTarget(const Target* t) {
    for (Target* o : m_dst[t->m_type])
        if (o == t) return true;
    return false;
}

void GSTextureCache::Target::RefreshIfDirty(const GSVector4i& rect) {
    m_age = 0;
    for (const GSDirtyRect& d : m_dirty) {
        const GSLocalMemory::psm_t& de = psm_of(d.psm);
        const GSLocalMemory::psm_t& te = psm_of(Format());
        // Scales a dirty rectangle to this target's pixels by the ratio of block sizes. A PSMCT16
        // block is 16 pixels wide and a PSMCT32 block 8, so x from 0 to 64 in 16-bit pixels
        // becomes 0 to 32 in a 32-bit target.
        const GSVector4i r = d.psm == Format()
                                 ? d.rect
                                 : GSVector4i{d.rect.left * static_cast<int>(te.blockSize[0]) / static_cast<int>(de.blockSize[0]),
                                              d.rect.top * static_cast<int>(te.blockSize[1]) / static_cast<int>(de.blockSize[1]),
                                              d.rect.right * static_cast<int>(te.blockSize[0]) / static_cast<int>(de.blockSize[0]),
                                              d.rect.bottom * static_cast<int>(te.blockSize[1]) / static_cast<int>(de.blockSize[1])};
        if (intersects(r, rect)) {
            Update();
            return;
        }
    }
}

// Copies n pages in page order, not as one rectangle: a page sits at column page % width and row
// page / width, with each target's own width. Page 5 is at column 1, row 1 in a target 4 pages
// wide, and at column 1, row 2 in one 2 pages wide.
void GSTextureCache::CopyPages(Target* src, u32 sbw, u32 spage, Target* dst, u32 dbw, u32 dpage, u32 n,
                               ShaderConvert shader) {
    const GSLocalMemory::psm_t& e = psm_of(dst->Format());
    const float pw = static_cast<float>(e.pageSize[0]), ph = static_cast<float>(e.pageSize[1]);
    const u32 sw = std::max(sbw, 1u), dw = std::max(dbw, 1u);
    std::vector<GSDevice::MultiStretchRect> rects(n);
    for (u32 i = 0; i < n; ++i) {
        const float sx = static_cast<float>((spage + i) % sw) * pw, sy = static_cast<float>((spage + i) / sw) * ph;
        const float dx = static_cast<float>((dpage + i) % dw) * pw, dy = static_cast<float>((dpage + i) / dw) * ph;
        GSDevice::MultiStretchRect& r = rects[i];
        // Source rectangles are fractions of the unscaled target size and so need no scale;
        // destination rectangles are in texels and need m_scale.
        r.src_rect = GSVector4(sx / src->m_unscaled_width, sy / src->m_unscaled_height, (sx + pw) / src->m_unscaled_width,
                               (sy + ph) / src->m_unscaled_height);
        r.dst_rect = GSVector4(dx * dst->m_scale, dy * dst->m_scale, (dx + pw) * dst->m_scale, (dy + ph) * dst->m_scale);
        r.src = src->m_texture;
        r.linear = 0;
        r.wmask = 0xF;
    }
    const u8 mask = shader == ShaderConvert::DEPTH32_TO_RGB8 ? 0x7 : shader == ShaderConvert::RTA_CORRECTION ? 0 : 0xF;
    Device().DrawMultiStretchRects(rects.data(), n, dst->m_texture, ShaderConvertRequest::Make(shader, mask));
}

// Treats the move as a run of consecutive pages, which fits Move()'s use, where both buffers have
// width 1. The source and destination runs must each lie inside one target of exactly this format;
// those targets may be wider than the game's buffers.
bool GSTextureCache::PageMove(u32 sbp, u32 dbp, u32 bw, u32 psm, int sx, int sy, int dx, int dy, int w, int h) {
    const GSLocalMemory::psm_t& e = psm_of(psm);
    if (!GSLocalMemory::IsPageAligned(psm, {sx, sy, sx + w, sy + h}) ||
        !GSLocalMemory::IsPageAligned(psm, {dx, dy, dx + w, dy + h}))
        return false;
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    const u32 n = bw * static_cast<u32>(h / ph);
    const u32 spage = bw * static_cast<u32>(sy / ph) + static_cast<u32>(sx / pw);
    const u32 dpage = bw * static_cast<u32>(dy / ph) + static_cast<u32>(dx / pw);
    // Last block of each run, at 32 blocks to a page: three pages starting at page 2 end at block
    // 5 * 32 - 1 = 159 from the base.
    const u32 s_last = sbp + (n + spage) * 32 - 1, d_last = dbp + (n + dpage) * 32 - 1;
    Target *st = nullptr, *dt = nullptr;
    for (GSFastList<Target*>& list : m_dst)
        for (Target* t : list) {
            if (t->Format() != psm) continue;
            // Block addresses wrap at 0x4000, so a target whose end is below its base runs past
            // the top of memory; adding 0x4000 makes the range comparable.
            const u32 tend = t->m_end_block < t->Tbp() ? t->m_end_block + 0x4000 : t->m_end_block;
            if (t->Tbp() <= sbp && s_last <= tend) st = t;
            if (t->Tbp() <= dbp && d_last <= tend) dt = t;
            if (st && dt) break;
        }
    // The low five bits of the distance are blocks inside a page. A target that does not start a
    // whole number of pages before the run cannot be copied page by page.
    if (!st || !dt || ((sbp - st->Tbp()) & 31) != 0 || ((dbp - dt->Tbp()) & 31) != 0) return false;
    CopyPages(st, st->Bw(), spage + (sbp - st->Tbp()) / 32, dt, dt->Bw(), dpage + (dbp - dt->Tbp()) / 32, n,
              ShaderConvert::COPY);
    return true;
}

// Moves 16-bit pixels inside a 32-bit target. A PSMCT16 block is 16 pixels wide over a PSMCT32
// block of 8; its left half holds the red and green bits and its right half the blue and alpha
// bits, so a step of 8 pixels becomes a copy between channels. HalfPixelMoves() works out the
// pieces and the renderer draws them.
bool GSTextureCache::ShuffleMove(u32 bp, u32 bw, u32 psm, int sx, int sy, int dx, int dy, int w, int h) {
    if (psm != PSMCT16) return false;
    for (Target* t : m_dst[RenderTarget]) {
        if (t->Format() != PSMCT32 || !t->Overlaps(bp, bw, psm, {sx, sy, sx + w, sy + h})) continue;
        const SurfaceOffset so = FindSurfaceOffsetInTarget(bp, bw, psm, {sx, sy, sx + w, sy + h}, t);
        if (!so.is_valid) continue;
        // With sx = 0 and dx = 8, red and green go to blue and alpha. Another distance or a change
        // of row ends the search without trying further targets.
        if (sy != dy || std::abs(dx - sx) != 8) return false;
        // The pixels written too must be the target's own, not newer in local memory.
        const int left = std::min(sx, dx), right = std::max(sx, dx) + w;
        if (!FindSurfaceOffsetInTarget(bp, bw, psm, {left, sy, right, sy + h}, t).is_valid) return false;
        const std::optional<std::vector<GSChannelMove>> moves =
            HalfPixelMoves(bp, bw, sx, dx, sy, w, h, t->Tbp(), t->Bw(), t->m_valid);
        if (!moves) return false;
        t->ReplaceTextureWithCopy();
        if (!m_renderer.DrawChannelShuffle(t->m_texture, t->m_scale, *moves)) return false;
        // Halves moved across a block edge write blue and alpha whichever way the move goes.
        if (std::any_of(moves->begin(), moves->end(), [](const GSChannelMove& m) { return !m.to_red_green; })) {
            // Alpha now holds moved pixel bits that nothing here has measured, so its range opens
            // to the full 0 to 255.
            t->m_alpha_max = 255;
            t->m_alpha_min = 0;
            t->m_alpha_range = true;
        }
        return true;
    }
    return false;
}

// Tries the two special cases first, then finds both targets, creates the destination if it is
// missing, grows it, copies, and last updates what the cache knows of it. SX, SY, DX and DY stay
// as the game gave them; sx, sy, dx and dy are shifted to the targets' own origins on the way.
bool GSTextureCache::Move(u32 SBP, u32 SBW, u32 SPSM, int SX, int SY, u32 DBP, u32 DBW, u32 DPSM, int DX, int DY,
                          int w, int h) {
    const GSLocalMemory::psm_t& se = psm_of(SPSM);
    const GSLocalMemory::psm_t& de = psm_of(DPSM);
    if (SBP == DBP && SPSM == DPSM && !se.isDepth && ShuffleMove(SBP, SBW, SPSM, SX, SY, DX, DY, w, h)) return true;
    if (SBW == 1 && DBW == 1 && SPSM == DPSM && PageMove(SBP, DBP, 1, SPSM, SX, SY, DX, DY, w, h)) return true;
    if (se.bitsPerPixel != de.bitsPerPixel) return false;
    // Indexed formats are refused unless both sides are PSMT8H, whose index lies in the alpha byte
    // of a 32-bit pixel.
    if (!((SPSM == PSMT8H && DPSM == PSMT8H) || (se.paletteSize == 0 && de.paletteSize == 0))) return false;
    if (w <= 0 || h <= 0) return false;

    int sx = SX, sy = SY, dx = DX, dy = DY;
    u32 sbase = SBP, dbase = DBP;
    bool resize = false;
    // The previous move left the addresses at which a following piece would start. When they
    // match, this piece is placed relative to the earlier targets' bases, so it extends them
    // instead of looking for targets at its own base.
    if (SBP == m_move.next_src && DBP == m_move.next_dst) {
        const GSVector4i valid{0, 0, static_cast<int>(SBW) * 64, DY + h};
        const u32 end = GSLocalMemory::GetEndBlockAddress(m_move.src_base, SBW, SPSM, valid);
        const GSVector4i r = TranslateRect(m_move.src_base, end, SBW, SPSM, valid, SBP, SPSM, SBW,
                                           {SX, SY, SX + w, SY + h}, false);
        sx = r.left;
        sy = r.top;
        // The destination shifts by the same distance as the source: if the source translates from
        // y = 0 to y = 32, dy becomes DY + 32.
        dx = DX + sx - SX;
        dy = DY + sy - SY;
        sbase = m_move.src_base;
        dbase = m_move.dst_base;
        resize = true;
    }
    // The expectation serves one move. Clearing it here means a refusal further down leaves no
    // stale one behind; a successful move may set a new one near the end.
    m_move = {};

    Target* src = FindTargetByRange(sbase, SBW, se.isDepth ? DepthStencil : RenderTarget, sbase);
    Target* dst = FindTargetByRange(dbase, DBW, de.isDepth ? DepthStencil : RenderTarget, dbase);
    if (SPSM == PSMT8H && (!dst || psm_of(dst->Format()).bitsPerPixel != 32)) return false;
    // The destination row lies below the target at the shared base, so a target is looked up at
    // that row's own address. With dy = 448, pages 32 high and DBW = 10, the base advances by 14 *
    // 10 * 32 = 4480 blocks and dy restarts at 0.
    if (dst && dbase == sbase && dy > dst->m_unscaled_height) {
        dbase = sbase + static_cast<u32>(dy / static_cast<int>(psm_of(dst->Format()).pageSize[1])) * DBW * 32;
        dst = FindTargetByRange(dbase, DBW, de.isDepth ? DepthStencil : RenderTarget, dbase);
        dy = 0;
    }
    if (!src) return false;

    // Every refusal that does not depend on the device comes before the destination is made or changed.
    if (src->Tbp() != sbase) {
        // Translating a one-pixel rectangle gives the position of sbase inside a target that
        // starts elsewhere; the source position is then counted from that target's origin.
        const GSVector4i o = TranslateRectToTarget(src, sbase, SPSM, SBW, {0, 0, 1, 1}, false);
        sx += o.left;
        sy += o.top;
    }
    const int ssx = static_cast<int>(sx * src->m_scale), ssy = static_cast<int>(sy * src->m_scale);
    const int sw = static_cast<int>(w * src->m_scale), sh = static_cast<int>(h * src->m_scale);
    if (ssx < 0 || ssy < 0 || ssx + sw > src->m_texture->GetWidth() || ssy + sh > src->m_texture->GetHeight())
        return false;
    if (dst && dst->m_scale != src->m_scale) return false;
    // Without a resize the width is not grown later, so a move past the right edge of the texture
    // has to be refused here.
    if (dst && !resize && dst->Tbp() == dbase &&
        static_cast<int>((dx + w) * src->m_scale) > dst->m_texture->GetWidth())
        return false;
    const int need_rows = dy + h;
    if (need_rows > kMaxMoveHeight && (!dst || static_cast<int>((dy + h) * dst->m_scale) > dst->m_texture->GetHeight()))
        return false;
    const bool at_origin = dx == 0 && dy == 0;
    GSVector2i size;
    if (!dst) {
        // A missing destination is made when the width fits DBW (65 pixels need 2 units of 64) and
        // the move starts at the origin or keeps its place in a buffer of equal width. Other moves
        // need a recent size record for that base, width and format.
        if (!((w + 63) / 64 <= static_cast<int>(DBW) && (at_origin || (dx == sx && dy == sy && src->Bw() == DBW)))) {
            // Same packing as the low 26 bits of TEX0: base in bits 0 to 13, width in 14 to 19,
            // format in 20 to 25.
            const u32 key = (dbase & 0x3FFF) | ((DBW & 0x3F) << 14) | ((DPSM & 0x3F) << 20);
            bool recent = false;
            for (const TargetSize& s : m_target_sizes)
                if (s.key == key) {
                    recent = s.age <= kSizeRecordAge;
                    break;
                }
            if (!recent) return false;
        }
        size = at_origin ? GetTargetSize(dbase, DBW, DPSM, round64(w), h, true)
                         : GSVector2i{src->m_valid.right, src->m_valid.bottom};
        const u64 tex0 = MakeTex0(dbase, DBW, DPSM);
        dst = LookupTarget(tex0, size, src->m_scale, de.isDepth ? DepthStencil : RenderTarget, true, 0,
                           GSConfig.preload_frame_with_gs_data, true, true, {}, false, false, false, nullptr, nullptr,
                           -1);
        if (dst) {
            // A found target that was overwritten, or is too narrow for the move, takes the move's
            // layout: w = 640 with pages 64 wide needs 10, more than a width of 8.
            if (dst->m_was_overwritten || round64(w) / static_cast<int>(de.pageSize[0]) > static_cast<int>(dst->Bw()))
                dst->m_TEX0 = tex0;
        } else {
            dst = Target::Create(*this, tex0, size.x, size.y, src->m_scale, de.isDepth ? DepthStencil : RenderTarget,
                                 true);
            if (!dst) return false;
        }
        // Loading the destination settles the targets it overlaps, which may have been the source.
        if (!HoldsTarget(src)) return false;
        resize = true;
        dst->ExtendValidRect({dx, dy, dx + w, dy + h}, true);
        dst->m_hpo_value = src->m_hpo_value;
        if (dst->m_scale != src->m_scale) return false;
    }
    if (dst->Tbp() != dbase) {
        const GSVector4i o = TranslateRectToTarget(dst, dbase, DPSM, DBW, {0, 0, 1, 1}, false);
        dx += o.left;
        dy += o.top;
        resize = true;
    }
    if (resize) {
        const GSVector2i s = GetTargetSize(dbase, DBW, DPSM, round64(dx + w), dy + h, true);
        // Taking the larger of the present and the wanted size means this step can grow the target
        // but not shrink it.
        dst->ResizeTexture(std::max(dst->m_unscaled_width, s.x), std::max(dst->m_unscaled_height, s.y));
    }
    src->RefreshIfDirty({sx, sy, sx + w, sy + h});
    // Pending local memory is loaded before the copy; loaded afterwards, the older data would
    // cover the moved pixels.
    dst->Update();
    // The other type's target at the destination goes, unless it is the source being moved.
    if (!(src->m_type != dst->m_type && src->Tbp() == dst->Tbp())) InvalidateTargetAt(1 - dst->m_type, dst->Tbp(), 0, 0, false);

    const float scale = src->m_scale;
    GSVector4i drect{static_cast<int>(dx * scale), static_cast<int>(dy * scale), static_cast<int>((dx + w) * scale),
                     static_cast<int>((dy + h) * scale)};
    if (drect.right > dst->m_texture->GetWidth()) return false;
    // Height can still be grown, in whole blocks: dy + h = 450 with blocks 8 high gives 457 / 8 *
    // 8 = 456 rows.
    if (drect.bottom > dst->m_texture->GetHeight()) {
        if (dy + h > kMaxMoveHeight) return false;
        const int bh = static_cast<int>(de.blockSize[1]);
        const int rows = (dy + h + bh - 1) / bh * bh;
        GetTargetSize(dbase, DBW, DPSM, 0, rows, true);
        if (!dst->ResizeTexture(dst->m_unscaled_width, rows, false)) return false;
        if (drect.bottom > dst->m_texture->GetHeight()) return false;
    }

    const bool covers = contains({dx, dy, dx + w, dy + h}, dst->m_valid);
    bool take_scaled = src->m_rt_alpha_scale;
    // m_rt_alpha_scale describes the whole texture, so the source's state is passed on just when
    // the move replaces everything valid in a color destination. Otherwise both textures are
    // replaced and the flag ends up false. This has to come before the texture sizes are read
    // below, since m_texture may change here.
    if (dst->m_type == DepthStencil || !covers) {
        src->ReplaceTextureWithCopy();
        dst->ReplaceTextureWithCopy();
        take_scaled = false;
    }

    GSDevice& dev = Device();
    const float stw = static_cast<float>(src->m_texture->GetWidth()), sth = static_cast<float>(src->m_texture->GetHeight());
    const GSVector4 snorm(ssx / stw, ssy / sth, (ssx + sw) / stw, (ssy + sh) / sth);
    const GSVector4 dfl(drect.left, drect.top, drect.right, drect.bottom);
    const GSVector4i srect{ssx, ssy, ssx + sw, ssy + sh};
    const bool alpha_only = SPSM == PSMT8H;
    // An overlapping move inside one texture could read texels it has already written, so it goes
    // through a temporary. Two renderer codes take that way for any move within one target.
    if (src == dst && (intersects(srect, drect) || m_renderer.RendererCode() == 3 || m_renderer.RendererCode() == 15)) {
        GSTexture* tmp = dev.FetchSurfaceCopyOf(src->m_texture, false, true);
        if (!tmp) {
            LogError("(HW Move) Failed to allocate temporary %dx%d texture on HW move", w, h);
            return false;
        }
        // The temporary holds the pixels at their source position, which is why snorm and srect
        // serve for both steps.
        if (depth_like(tmp)) {
            dev.StretchRectAutoShader(src->m_texture, snorm, tmp, GSVector4(srect.left, srect.top, srect.right, srect.bottom), 0, 32, 32);
            dev.StretchRectAutoShader(tmp, snorm, dst->m_texture, dfl, 0, 32, 32);
        } else if (alpha_only) {
            dev.StretchRectMasked(src->m_texture, snorm, tmp, GSVector4(srect.left, srect.top, srect.right, srect.bottom),
                                  false, false, false, true, 32, 32);
            dev.StretchRectMasked(tmp, snorm, dst->m_texture, dfl, false, false, false, true, 32, 32);
        } else {
            dev.CopyRect(src->m_texture, tmp, srect, static_cast<u32>(srect.left), static_cast<u32>(srect.top));
            dev.CopyRect(tmp, dst->m_texture, srect, static_cast<u32>(drect.left), static_cast<u32>(drect.top));
        }
        dev.Recycle(tmp);
    } else if (alpha_only) {
        dev.StretchRectMasked(src->m_texture, snorm, dst->m_texture, dfl, false, false, false, true, 32, 32);
    } else if (src->m_type == dst->m_type) {
        if (depth_like(src->m_texture)) dev.StretchRectAutoShader(src->m_texture, snorm, dst->m_texture, dfl, 0, 32, 32);
        else dev.CopyRect(src->m_texture, dst->m_texture, srect, static_cast<u32>(drect.left), static_cast<u32>(drect.top));
    } else {
        // Color and depth texels differ in format, so a shader picked by the destination's bit
        // depth converts between them.
        dev.StretchRectAutoShader(src->m_texture, snorm, dst->m_texture, dfl, 0, de.texelBits == 16 ? 16 : 32,
                                  de.texelBits);
    }

    const u32 mask = GSGetChannelMask(DPSM);
    if (mask & 7) dst->m_valid_rgb |= src->m_valid_rgb;
    if (mask & 8) {
        if (DPSM != PSMT4HH) dst->m_valid_alpha_low |= src->m_valid_alpha_low;
        if (DPSM != PSMT4HL) dst->m_valid_alpha_high |= src->m_valid_alpha_high;
        dst->m_alpha_max = src->m_alpha_max;
        dst->m_alpha_min = src->m_alpha_min;
        dst->m_alpha_range |= src->m_alpha_range;
    }

    // Where the game's next piece of the same copy starts, and the targets this one landed in.
    const u32 aligned = GSLocalMemory::IsPageAlignedMask(src->Format(), {sx, sy, sx + w, sy + h});
    const int pw = static_cast<int>(se.pageSize[0]), ph = static_cast<int>(se.pageSize[1]);
    const bool x_edges = (aligned & 0x0F0F) == 0x0F0F, y_edges = (aligned & 0xF0F0) == 0xF0F0;
    // A move bounded by page edges may be one piece of a larger copy. A single page is expected to
    // go on 32 blocks later (SBP 0x1000 gives 0x1020), a column one page wide with the column to
    // its right, and a row one page high with the row below.
    if (x_edges || y_edges) {
        if (w == pw && h == ph) {
            m_move.next_src = SBP + 32;
            m_move.next_dst = DBP + 32;
        } else if (w == pw) {
            m_move.next_src = GSLocalMemory::GetStartBlockAddress(src->Tbp(), src->Bw(), src->Format(), {sx + w, 0, sx + 2 * w, h});
            m_move.next_dst = GSLocalMemory::GetStartBlockAddress(dst->Tbp(), dst->Bw(), dst->Format(), {dx + w, 0, dx + 2 * w, h});
        } else if (h == ph) {
            m_move.next_src = GSLocalMemory::GetStartBlockAddress(src->Tbp(), src->Bw(), src->Format(), {0, sy + h, w, sy + 2 * h});
            m_move.next_dst = GSLocalMemory::GetStartBlockAddress(dst->Tbp(), dst->Bw(), dst->Format(), {0, dy + h, w, dy + 2 * h});
        }
        if (m_move.next_src != kNoBlock) {
            const u32 end = src->m_end_block < src->Tbp() ? src->m_end_block + 0x4000 : src->m_end_block;
            // The expectation is kept if the next piece still begins inside the source target, and
            // dropped otherwise. The two bases are where the next call will anchor that piece.
            if (m_move.next_src >= src->Tbp() && m_move.next_src < end) {
                m_move.src_base = src->Tbp();
                m_move.dst_base = dst->Tbp();
            } else {
                m_move = {};
            }
        }
    }

    dst->ExtendValidRect({dx, dy, dx + w, dy + h}, true);
    dst->ExtendDrawnRect({dx, dy, dx + w, dy + h}, true);
    dst->m_rt_alpha_scale = take_scaled;
    // Uses the game's own base and rectangle, because dx and dy may by now count from the target's
    // base instead of DBP.
    InvalidateVideoMem(DBP, DBW, DPSM, {DX, DY, DX + w, DY + h}, true, dst);
    AbsorbContainedTargets(dst, nullptr);
    return true;
}
