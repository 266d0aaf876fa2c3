// A preloaded target settles its relation to the targets whose memory it overlaps: older ones inside it are
// copied in and destroyed, partly overlapping ones are cut back to what it does not cover, a target whose
// lower half it takes over is split. A target that would have to move without a texture to move into is
// left wholly as it was, so it never reads back at a base its texture does not match.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

namespace {

using tc_rect::contains;
using tc_rect::intersect;
using tc_rect::intersects;

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// An inverted rectangle collapses to an empty one at its left or top edge: left 10, right 4
// becomes left 10, right 10.
GSVector4i normalised(GSVector4i r) {
    r.right = std::max(r.left, r.right);
    r.bottom = std::max(r.top, r.bottom);
    r.left = std::min(r.left, r.right);
    r.top = std::min(r.top, r.bottom);
    return r;
}

GSVector4i scaled(const GSVector4i& r, float s) {
    return {static_cast<int>(r.left * s), static_cast<int>(r.top * s), static_cast<int>(r.right * s),
            static_cast<int>(r.bottom * s)};
}

} // namespace

// Shrinks a target's recorded area without touching its texture. m_end_block is worked out anew
// because the overlap tests use the range from base to end. When nothing is left the function
// stops at the zero rectangle, and the target stays in its list.
void GSTextureCache::CutTarget(Target* o, const GSVector4i& rect) {
    o->m_valid = intersect(o->m_valid, rect);
    if (o->m_valid == GSVector4i{}) return;
    o->m_valid = normalised(o->m_valid);
    o->m_drawn_since_read = intersect(o->m_drawn_since_read, o->m_valid);
    o->m_end_block = GSLocalMemory::GetEndBlockAddress(o->Tbp(), o->Bw(), o->Format(), o->m_valid);
}

// Removes the sources made from o, apart from keep, then o itself. If keep was reading o, the
// caller has to point it elsewhere first, as nothing here does so.
void GSTextureCache::DestroyTargetKeeping(Target* o, const Source* keep) {
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        Source* other = *it++;
        if (other->m_from_target == o && other != keep) RemoveSource(other);
    }
    GSFastList<Target*>& list = m_dst[o->m_type];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == o) {
            list.EraseIndex(it.Index());
            break;
        }
    delete o;
}

void GSTextureCache::DropOverlappedTarget(Target* o, Source* s) {
    if (s && s->m_target && s->m_from_target == o) {
        // The draw's texture keeps the target's texture as its own.
        s->m_texture = o->m_texture;
        s->m_from_target = nullptr;
        s->m_target_direct = false;
        s->m_shared_texture = false;
        // The texture changes owner, so its bytes move from the target total to the source total;
        // clearing o->m_texture keeps the target's destruction from taking the texture along.
        m_target_memory_usage -= TextureBytes(o->m_texture);
        m_source_memory_usage += TextureBytes(o->m_texture);
        o->m_texture = nullptr;
        DestroyTargetKeeping(o, s);
        return;
    }
    RemoveTarget(o);
}

// t begins at the middle of o. With preserve set and equal scale and type, what was drawn in o's
// lower half is passed to t, as a texture copy or as a dirty area; o is cut to its upper half in
// either case. With a valid bottom of 448, half is 224, so rows 224 to 448 of o correspond to rows
// 0 to 224 of t.
void GSTextureCache::SplitTarget(Target* t, Target* o, bool preserve) {
    const u32 P = t->Format();
    const int half = o->m_valid.bottom / 2;
    const GSVector4i upper{o->m_valid.left, o->m_valid.top, o->m_valid.right, half};
    if (preserve && o->m_scale == t->m_scale && o->m_type == t->m_type && !contains(upper, o->m_drawn_since_read)) {
        GSVector4i lh = intersect({o->m_valid.left, o->m_valid.top + half, o->m_valid.right, 2 * half},
                                  o->m_drawn_since_read);
        lh = intersect(lh, {0, 0, t->m_unscaled_width, half + t->m_unscaled_height});
        const GSVector4i ls = scaled(lh, t->m_scale);
        const GSVector4i z{lh.left, lh.top - half, lh.right, lh.bottom - half};
        if (o->m_dirty.empty() || !contains(o->TotalDirtyRect(), ls)) {
            o->Update();
            // If the incoming area covers all that is valid in t, t's pending loads would be
            // overwritten anyway and can be dropped; otherwise they are loaded first.
            if (contains(z, t->m_valid)) t->m_dirty.clear();
            else t->Update();
            t->m_valid_rgb = o->m_valid_rgb;
            t->m_valid_alpha_low = o->m_valid_alpha_low;
            t->m_valid_alpha_high = o->m_valid_alpha_high;
            t->m_alpha_max = o->m_alpha_max;
            t->m_alpha_min = o->m_alpha_min;
            t->m_rt_alpha_scale = o->m_rt_alpha_scale;
            Device().CopyRect(o->m_texture, t->m_texture, ls, 0, 0);
        } else {
            // Here the lower half is still waiting in local memory, so t receives the pending area
            // rather than stale texels.
            t->AddDirtyRect(z, P, t->Bw(), GSGetChannelMask(P), psm_of(P).texelBits >= 16);
        }
    }
    o->m_valid = intersect(o->m_valid, upper);
    o->m_drawn_since_read = intersect(o->m_drawn_since_read, upper);
    if (o->m_valid != GSVector4i{})
        o->m_end_block = GSLocalMemory::GetEndBlockAddress(o->Tbp(), o->Bw(), o->Format(), o->m_valid);
}

// Settles other targets against t by cases: a depth t against formats sharing its bits, then the
// same format at equal width, the same format at another width, and other formats. Targets that
// start before B are mostly cut at the bottom; those after it are copied in, shifted or removed. D
// is the draw's area. s may be null, and when it reads a target that goes away it is given a
// texture that stays.
void GSTextureCache::PreloadOverlaps(u64 tex0, const GSVector2i& valid_size, bool preload, bool preserve, bool found,
                                     const GSVector4i& D, Target* t, Source* s) {
    const u32 B = Tbp0(tex0), W = Tbw(tex0), P = Psm(tex0);
    const GSLocalMemory::psm_t& e = psm_of(P);
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    const GSVector4i S = t->m_valid.empty() ? GSVector4i{0, 0, valid_size.x, valid_size.y} : t->m_valid;
    // An end below the base has wrapped past the top of memory; adding 0x4000 restores the order,
    // as is done for the end of o in the loop.
    u32 Et = GSLocalMemory::GetEndBlockAddress(B, W, P, S);
    if (Et < B) Et += 0x4000;
    const auto from_o = [&](const Target* o) { return s && s->m_target && s->m_from_target == o; };
    // Blocks in a row of o's pages; a width narrower than one page (an 8-bit layout of width 1) is one page.
    const auto row_blocks = [](const Target* o) {
        // A width of 10 with pages 64 pixels wide gives 640 / 64 = 10 pages, or 320 blocks.
        return std::max(std::max(o->Bw(), 1u) * 64 / psm_of(o->Format()).pageSize[0], 1u) * 32;
    };

    for (GSFastList<Target*>& list : m_dst) {
        for (auto it = list.begin(); it != list.end();) {
            Target* o = *it;
            // Advanced before the body runs, as o may be destroyed there.
            ++it;
            if (o == t) continue;
            const u32 obase = o->Tbp();
            const u32 oend = o->m_end_block < obase ? o->m_end_block + 0x4000 : o->m_end_block;
            const u32 k = std::max(o->Bw(), 1u);
            const int oph = static_cast<int>(psm_of(o->Format()).pageSize[1]);
            const bool overlaps = BlockRangeOverlaps(obase, oend, B, W, P, S);

            if (e.isDepth) {
                if (!overlaps || !GSHasSharedBits(P, o->Format())) continue;
                // The column at which B falls in o, plus t's width, must fit in one row of o: 320
                // blocks past obase is page 10, column 0 when k = 10, and 640 pixels add 10, which
                // fits.
                if (obase < B && o->Bw() == W && ((B - obase) / 32 % k) + static_cast<u32>(S.right / 64) <= W) {
                    if (TextureInsideRtLevel() != 0 && o->Contains(B, W, P, t->m_valid) &&
                        psm_of(o->Format()).bitsPerPixel == e.bitsPerPixel) {
                        // t grows to stand for the whole of o and takes over its base. Resizing
                        // comes first, so a failure stops before the two targets' records are
                        // changed.
                        if (!t->ResizeTexture(o->m_unscaled_width, o->m_unscaled_height)) break;
                        t->m_TEX0 = MakeTex0(obase, t->Bw(), t->Format()) | (t->m_TEX0 & ~u64{0x3FFFFFF});
                        t->m_valid = o->m_valid;
                        t->m_drawn_since_read = o->m_drawn_since_read;
                        t->m_end_block = o->m_end_block;
                        t->m_valid_rgb = true;
                        o->m_valid_rgb = false;
                        o->m_was_overwritten = true;
                        Device().StretchRectAutoShader(
                            o->m_texture, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), t->m_texture,
                            GSVector4(0.0f, 0.0f, o->m_unscaled_width * t->m_scale, o->m_unscaled_height * t->m_scale), 0,
                            e.texelBits == 16 ? 16 : 32, e.texelBits);
                        break;
                    }
                    GSVector4i v = o->m_valid;
                    // Keeps the page rows of o above B: a distance of 320 blocks with k = 10 is
                    // one row, so with pages 32 high the bottom is at most 32.
                    v.bottom = std::min(v.bottom, static_cast<int>((B - obase) / 32 / k) * oph);
                    CutTarget(o, v);
                } else if (obase > B && ((obase - B) / 32) % k == 0) {
                    // A depth format without alpha leaves the top byte of the pixels alone, so a
                    // target whose alpha is valid stays and at most loses its color.
                    if (GSGetChannelMask(P) == 7 && (o->m_valid_alpha_low || o->m_valid_alpha_high)) {
                        if (psm_of(o->Format()).isDepth == e.isDepth) o->m_valid_rgb = false;
                        continue;
                    }
                    const int n = static_cast<int>((Et + 31 - obase) / 32 / k) * oph;
                    const GSVector4i sr{S.left, S.top, S.right, S.bottom & ~(ph - 1)};
                    // An overlap below 16 blocks, half a page, does not count. It is measured with
                    // t's bottom rounded down to a page row, and in signed numbers because that
                    // end may lie before obase.
                    const bool small = static_cast<int>(GSLocalMemory::GetEndBlockAddress(B, W, P, sr)) -
                                           static_cast<int>(obase) + 1 <
                                       16;
                    if (small) continue;
                    if (n >= o->m_unscaled_height) {
                        DropOverlappedTarget(o, s);
                        continue;
                    }
                    ShiftTargetDown(o, n, s);
                }
                continue;
            }

            if (o->Format() == P && overlaps) {
                if (std::max(W, 1u) == k) {
                    const u32 d = (B > obase ? B - obase : obase - B) / 32;
                    const u32 c = d % k;
                    if (c != 0 && c + static_cast<u32>(D.width() / pw) > k && !o->m_dirty.empty()) {
                        RemoveTarget(o);
                        continue;
                    }
                    // A target of 4480 blocks at base 0 is split by a B of 2240. The function then
                    // returns, so targets after this one are not examined.
                    if (B == obase + (oend - obase + 1) / 2 && W == o->Bw() && W != 0) {
                        SplitTarget(t, o, preserve);
                        return;
                    }
                    // o starts inside t, so its contents belong at the place in t that matches its
                    // address. A start 25 pages after B with k = 10 is page row 2, column 5: y =
                    // 64 and x = 320 for pages of 64 by 32.
                    if (B < obase && obase < Et) {
                        const u32 n = std::min((oend - obase + 1) / 32, (Et - obase) / 32);
                        int rows = static_cast<int>((n + k - 1) / k) * oph;
                        if (rows == 0 || n % k != 0) continue;
                        if (o->Bw() == W) rows = o->m_valid.bottom;
                        const int y = static_cast<int>(d / k) * ph, x = static_cast<int>(c) * pw;
                        // t is grown before anything is copied, so a failed resize leaves o alive
                        // and untouched.
                        if (t->m_unscaled_height < y + rows && !t->ResizeTexture(t->m_unscaled_width, y + rows)) {
                            LogDevWarning("Failed to resize target on preload? Draw %lld",
                                          static_cast<long long>(m_renderer.DrawCount()));
                            continue;
                        }
                        // Rows the draw does not touch are copied in; rows it does touch are
                        // copied just when no target was found and preloading or preserving was
                        // asked for. Both need equal scales. o is destroyed below even when
                        // nothing was copied.
                        if ((((preload || preserve) && !found) ||
                             !intersects({o->m_valid.left, y, o->m_valid.right, y + rows}, D)) &&
                            o->m_scale == t->m_scale) {
                            o->Update();
                            t->Update();
                            t->m_valid_rgb |= o->m_valid_rgb;
                            t->m_valid_alpha_low |= o->m_valid_alpha_low;
                            t->m_valid_alpha_high |= o->m_valid_alpha_high;
                            const int xs = static_cast<int>(x * t->m_scale), ys = static_cast<int>(y * t->m_scale);
                            int width = std::max(0, std::min(o->m_texture->GetWidth(), t->m_texture->GetWidth()) - xs);
                            int height = static_cast<int>(o->m_scale * rows);
                            const bool alpha = o->m_valid_alpha_low || o->m_valid_alpha_high;
                            // With color and alpha both valid the copy may replace all channels;
                            // otherwise the masked stretch writes the valid ones and leaves the
                            // rest of t as it was.
                            if (o->m_valid_rgb && alpha) {
                                width = std::min({width, t->m_texture->GetWidth() - xs, o->m_texture->GetWidth()});
                                height = std::min({height, t->m_texture->GetHeight() - ys, o->m_texture->GetHeight()});
                                if (width > 0 && height > 0)
                                    Device().CopyRect(o->m_texture, t->m_texture, {0, 0, width, height},
                                                      static_cast<u32>(xs), static_cast<u32>(ys));
                            } else if (width > 0 && height > 0) {
                                const float ow = static_cast<float>(o->m_texture->GetWidth());
                                const float oh = static_cast<float>(o->m_texture->GetHeight());
                                Device().StretchRectMasked(o->m_texture, GSVector4(0.0f, 0.0f, width / ow, height / oh),
                                                           t->m_texture, GSVector4(xs, ys, xs + width, ys + height),
                                                           o->m_valid_rgb, o->m_valid_rgb, o->m_valid_rgb, alpha, 32,
                                                           32);
                            }
                        }
                        // The draw's source has to move over to t before o is deleted, with its
                        // region shifted by o's position in t.
                        if (from_o(o)) {
                            s->m_from_target = t;
                            s->m_texture = t->m_texture;
                            if (s->m_region.HasX()) s->m_region.SetX(s->m_region.MinU() + x, s->m_region.MaxU() + x);
                            if (s->m_region.HasY()) s->m_region.SetY(s->m_region.MinV() + y, s->m_region.MaxV() + y);
                        }
                        DestroyTargetKeeping(o, s);
                    }
                    continue;
                }
                if (s && s->m_target_direct && s->m_from_target == o) continue;
                // o starts before t and ends inside it, so its rows from B on are given up. This
                // needs B to fall at the start of one of o's page rows; otherwise the age test
                // below decides.
                if (obase < B && Et >= oend) {
                    const u32 K = row_blocks(o);
                    if ((B - obase) % K == 0) {
                        GSVector4i v = intersect(o->m_valid, {0, 0, o->m_unscaled_width, static_cast<int>((B - obase) / K) * ph});
                        v = {std::max(v.left, 0), std::max(v.top, 0), std::max(v.right, 0), std::max(v.bottom, 0)};
                        o->m_valid = v;
                        if (v.empty()) RemoveTarget(o);
                        continue;
                    }
                }
                if (!preserve && o->m_age > 0) RemoveTarget(o);
                continue;
            }

            if (obase == B && o->m_end_block <= Et && !from_o(o)) {
                RemoveTarget(o);
                continue;
            }
            if (!overlaps) continue;
            const u32 K = row_blocks(o);
            // Top and bottom are both limited to the row where t starts, so an area that began
            // below it becomes empty rather than inverted.
            if (obase < B && (B - obase) % K == 0) {
                const int row = static_cast<int>((B - obase) / K) * oph;
                GSVector4i v = o->m_valid;
                v.top = std::min(v.top, row);
                v.bottom = std::min(v.bottom, row);
                CutTarget(o, v);
            } else if (obase >= B && (Et - obase) % K == 0) {
                // t covers the first n rows of o, so the rows after them move to the top of a new
                // texture and the valid area shifts up by n.
                const int n = static_cast<int>((Et - obase) / K) * oph;
                const int sw = static_cast<int>(o->m_unscaled_width * o->m_scale);
                const int sh = static_cast<int>(o->m_unscaled_height * o->m_scale);
                GSTexture* tex = Device().FetchSurfaceLikeSized(o->m_texture, sw, sh, false, true);
                if (!tex) continue;
                Device().CopyRect(o->m_texture, tex, {0, static_cast<int>(n * o->m_scale), sw, sh}, 0, 0);
                Device().Recycle(o->m_texture);
                o->m_texture = tex;
                o->m_valid.top = std::min(o->m_valid.top, o->m_valid.bottom - n);
                o->m_valid.bottom = o->m_valid.bottom - n;
                // Et may have had 0x4000 added above, so it is folded back into the 14-bit base.
                // The TEX0 bits above base, width and format are kept.
                o->m_TEX0 = MakeTex0(Et & 0x3FFF, o->Bw(), o->Format()) | (o->m_TEX0 & ~u64{0x3FFFFFF});
            }
        }
    }
}

// Drops the first n rows of o: n = 32 turns a valid bottom of 224 into 192, and the base becomes
// the address of row 32. If no rows would remain, the target is dropped instead.
void GSTextureCache::ShiftTargetDown(Target* o, int n, Source* s) {
    GSVector4i v = o->m_valid;
    const u32 base = GSLocalMemory::GetStartBlockAddress(o->Tbp(), o->Bw(), o->Format(), {0, n, v.right, v.bottom});
    v.bottom -= n;
    if (intersect(o->m_valid, v) == GSVector4i{} || v.empty()) {
        DropOverlappedTarget(o, s);
        return;
    }
    GSTexture* tex = Device().FetchSurfaceCopyOf(o->m_texture, false, true);
    if (!tex) return;
    Device().CopyRect(o->m_texture, tex,
                      {0, static_cast<int>(n * o->m_scale), o->m_texture->GetWidth(), o->m_texture->GetHeight()}, 0, 0);
    m_target_memory_usage += TextureBytes(tex);
    if (s && s->m_target && s->m_from_target == o) {
        // The draw's texture keeps what the target held before the shift (still counted with targets).
        s->m_texture = o->m_texture;
        s->m_target_direct = false;
        s->m_shared_texture = false;
    } else {
        m_target_memory_usage -= TextureBytes(o->m_texture);
        Device().Recycle(o->m_texture);
    }
    o->m_texture = tex;
    o->m_TEX0 = MakeTex0(base, o->Bw(), o->Format()) | (o->m_TEX0 & ~u64{0x3FFFFFF});
    // CutTarget() works out the end block from the base, so it has to follow the change of TEX0.
    CutTarget(o, v);
}
