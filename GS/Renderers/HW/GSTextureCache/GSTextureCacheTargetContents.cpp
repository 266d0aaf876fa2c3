// What a target holds: its dirty, valid and drawn rectangles, the refresh from local memory, resizing and
// alpha-scaled storage.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <cmath>
#include <limits>

namespace {

using tc_rect::contains;
using tc_rect::intersect;

// Matches just the exact value {0, 0, 0, 0}, which the valid rectangle holds until it is first
// set. A rectangle such as {64, 0, 64, 32} has no area and still fails this test.
bool all_zero(const GSVector4i& r) { return r == GSVector4i{}; }

// Rounds outward to whole blocks of the format. The masks work because block sides are powers of
// two: with 8x8 blocks {3, 5, 17, 9} becomes {0, 0, 24, 16}.
GSVector4i align_to_blocks(const GSVector4i& r, u32 psm) {
    const int bw = static_cast<int>(GSLocalMemory::m_psm[psm & 63].blockSize[0]);
    const int bh = static_cast<int>(GSLocalMemory::m_psm[psm & 63].blockSize[1]);
    return {r.left & ~(bw - 1), r.top & ~(bh - 1), (r.right + bw - 1) & ~(bw - 1), (r.bottom + bh - 1) & ~(bh - 1)};
}

// Truncates each edge toward zero, so at scale 1.5 the rectangle {1, 1, 3, 3} becomes {1, 1, 4,
// 4}.
GSVector4i scale_rect(const GSVector4i& r, float scale) {
    return {static_cast<int>(r.left * scale), static_cast<int>(r.top * scale), static_cast<int>(r.right * scale),
            static_cast<int>(r.bottom * scale)};
}

} // namespace

// Gives one bounding box around all dirty rectangles, in the target's own texels. The box can take
// in clean texels that lie between two separate entries, so being inside it does not prove that a
// texel is dirty.
GSVector4i GSTextureCache::Target::TotalDirtyRect() const {
    if (m_dirty.empty()) return {};
    // An open-ended clip area, so the per-entry query is not cut here; the cut to the target's
    // size comes last.
    const GSVector4i everything{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    // Starts inside out, with the near edges at the maximum and the far edges at 0, so that the
    // first entry replaces all four.
    GSVector4i total{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, 0};
    for (size_t i = 0; i < m_dirty.size(); ++i) {
        const GSVector4i r = m_dirty.GetDirtyRect(i, static_cast<u32>(m_TEX0), everything, true);
        total = {std::min(total.left, r.left), std::min(total.top, r.top), std::max(total.right, r.right),
                 std::max(total.bottom, r.bottom)};
    }
    // Rounding comes before clipping because rounding can step past the target. With blocks 8 high
    // and a target 420 high, a dirty bottom of 417 rounds to 424 and is then cut to 420.
    total = align_to_blocks(total, Format());
    return intersect(total, {0, 0, m_unscaled_width, m_unscaled_height});
}

// ORs the masks of all entries. A set bit says that some rectangle is dirty in that channel, not
// that the whole dirty area is; an empty list gives 0.
u32 GSTextureCache::Target::DirtyChannels() const {
    u32 mask = 0;
    for (const GSDirtyRect& d : m_dirty) mask |= d.channel_mask;
    return mask;
}

// Records that local memory is newer than the texture in an area. Entries with the same format,
// width and channels are folded into one where they cover or adjoin each other, which keeps the
// list short. The linear flag is not compared, so a merged entry carries the flag of the latest
// call.
void GSTextureCache::Target::AddDirtyRect(const GSVector4i& rect, u32 psm, u32 bw, u32 channel_mask, bool linear) {
    if (rect.empty()) return;
    GSVector4i r = rect;
    bool merged = false;
    // Walks from the back so that an erase moves just the entries already visited.
    for (size_t i = m_dirty.size(); i-- > 0;) {
        const GSDirtyRect& e = m_dirty[i];
        if (e.buffer_width != bw || e.psm != psm || e.channel_mask != channel_mask) continue;
        // An existing entry already covers the new one, so the list stays as it is. This exit also
        // skips the m_drawn_since_read step at the end.
        if (!merged && contains(e.rect, r)) return;
        // Edges are compared after cutting both to the valid area, so a difference outside it does
        // not prevent a merge. With valid {0, 0, 640, 448}, an entry {0, 0, 640, 224} and a new
        // {0, 224, 1024, 448} both span columns 0 to 640, touch at row 224 and merge into {0, 0,
        // 1024, 448}.
        const GSVector4i ec = intersect(e.rect, m_valid), rc = intersect(r, m_valid);
        // Same columns, with rows that touch or overlap at one end: the two stack into one
        // rectangle without a gap.
        const bool vertical = ec.left == rc.left && ec.right == rc.right &&
                              ((rc.top > ec.top && rc.top <= ec.bottom) || (rc.bottom >= ec.top && rc.bottom < ec.bottom));
        // The same test turned sideways: equal rows, with columns that touch or overlap at one
        // end.
        const bool horizontal = ec.top == rc.top && ec.bottom == rc.bottom &&
                                ((rc.left > ec.left && rc.left <= ec.right) ||
                                 (rc.right >= ec.left && rc.right < ec.right));
        // The last case is a new rectangle that covers the old one. Since r grows with each merge,
        // entries checked later are compared with the grown rectangle.
        if (vertical || horizontal || contains(rc, ec)) {
            // The union must be taken before the erase, because e refers to the element that is
            // about to go.
            r = r.runion(e.rect);
            m_dirty.erase(m_dirty.begin() + static_cast<std::ptrdiff_t>(i));
            merged = true;
        }
    }
    m_dirty.push_back(GSDirtyRect(r, psm, bw, channel_mask, linear));
    // Draws not yet read back lose their meaning once newer memory covers them. That needs a first
    // entry dirty in all channels of the format, a dirty box around the drawn area, and either a
    // single entry or a nonzero age.
    if (!m_drawn_since_read.empty() && m_dirty.front().channel_mask == GSGetChannelMask(Format())) {
        if (contains(TotalDirtyRect(), m_drawn_since_read) && (m_dirty.size() == 1 || m_age != 0))
            m_drawn_since_read = {};
    }
}

// Sets the valid area on first use, whatever may_grow says; afterwards it grows only with may_grow
// set.
void GSTextureCache::Target::ExtendValidRect(const GSVector4i& rect, bool may_grow) {
    const GSVector4i before = m_valid;
    if (all_zero(m_valid)) m_valid = rect;
    else if (may_grow) m_valid = m_valid.runion(rect);
    // m_end_block is derived from m_valid and has to change with it, since the overlap tests in
    // MatchTextureTargets work on block addresses.
    if (m_valid != before) m_end_block = GSLocalMemory::GetEndBlockAddress(Tbp(), Bw(), Format(), m_valid);
}

// Tracks the area drawn since the last read back. The first rectangle is cut to m_valid, so the
// valid area should be extended before this call; later ones are joined uncut, and ignored without
// may_grow.
void GSTextureCache::Target::ExtendDrawnRect(const GSVector4i& rect, bool may_grow) {
    if (!m_drawn_since_read.empty()) {
        if (may_grow) m_drawn_since_read = m_drawn_since_read.runion(rect);
    } else {
        m_drawn_since_read = intersect(rect, m_valid);
    }
}

// Shrinks the valid and drawn areas together and recomputes the end block. The dirty list is left
// alone, and a target with no valid area yet is not touched.
void GSTextureCache::Target::ClipToRect(const GSVector4i& rect) {
    if (all_zero(m_valid)) return;
    m_valid = intersect(m_valid, rect);
    m_drawn_since_read = intersect(m_drawn_since_read, rect);
    m_end_block = GSLocalMemory::GetEndBlockAddress(Tbp(), Bw(), Format(), m_valid);
}

// Cuts the drawn area alone; the valid area and end block keep their values.
void GSTextureCache::Target::ClipDrawnRect(const GSVector4i& rect) {
    m_drawn_since_read = intersect(m_drawn_since_read, rect);
}

// Adds the channels a draw can write to those already valid and takes none away. A set bit in
// frame_mask protects that bit from writing: for 32-bit texels the mask 0x0F000000 makes RGB and
// the high alpha half valid but not the low half. A 16-bit format sets all three flags whatever
// the mask.
void GSTextureCache::Target::UpdateValidChannels(u32 psm, u32 frame_mask) {
    const u32 tb = GSLocalMemory::m_psm[psm & 63].texelBits;
    m_valid_alpha_low |= tb == 16 || (tb == 32 && (frame_mask & 0x0F000000) != 0x0F000000);
    // As an unsigned value the mask is below 0xF0000000 exactly when at least one of its top four
    // bits is clear.
    m_valid_alpha_high |= tb == 16 || (tb == 32 && frame_mask < 0xF0000000);
    m_valid_rgb |= tb == 16 || (tb >= 24 && (frame_mask & 0x00FFFFFF) != 0x00FFFFFF);
}

// Replaces the texture with a same-sized copy run through a shader. Only the valid area is drawn,
// and the size is unchanged, so the memory count needs no update. On failure the old texture stays
// in place; on success pointers taken from m_texture earlier no longer belong to this target.
bool GSTextureCache::Target::CopyValidThrough(ShaderConvert shader) {
    GSDevice& dev = m_cache.Device();
    GSTexture* copy = dev.FetchSurfaceLikeSized(m_texture, m_texture->GetWidth(), m_texture->GetHeight(), false, true);
    if (!copy) return false;
    // The clip keeps the normalised source coordinates within 0 to 1 when the scaled valid area is
    // larger than the texture.
    const GSVector4i r = intersect(scale_rect(m_valid, m_scale), {0, 0, m_texture->GetWidth(), m_texture->GetHeight()});
    const float w = static_cast<float>(m_texture->GetWidth()), h = static_cast<float>(m_texture->GetHeight());
    dev.StretchRect(m_texture, GSVector4(r.left / w, r.top / h, r.right / w, r.bottom / h), copy,
                    GSVector4(r.left, r.top, r.right, r.bottom), ShaderConvertRequest::Make(shader, 0xF), false);
    // Recycled after the draw, which still reads from it.
    dev.Recycle(m_texture);
    m_texture = copy;
    return true;
}

// Switches a colour target to scaled alpha storage; depth targets and targets already switched are
// left alone.
void GSTextureCache::Target::ScaleAlpha() {
    if (m_type != RenderTarget || m_rt_alpha_scale) return;
    // Without a copy the flag stays as it was, so alpha is never scaled twice.
    if (m_alpha_max > 0 && !CopyValidThrough(ShaderConvert::RTA_CORRECTION)) return;
    // With m_alpha_max at 0 there is no alpha to convert, because 0 is the same in both scales, so
    // changing the flag is enough.
    m_rt_alpha_scale = true;
}

// Brings the dirty areas in from local memory. All entries are unpacked into one unscaled texture
// that spans the total dirty box, then drawn into the target at its scale. The early exits for
// failed allocations leave the dirty list uncleared, so a later call tries again. With
// no_alpha_scaling the call does not switch the target to scaled alpha.
void GSTextureCache::Target::Update(bool no_alpha_scaling) {
    // The age is reset even when nothing is dirty: being asked for an update counts as use.
    m_age = 0;
    if (m_dirty.empty()) return;
    // With depth support off the dirt is forgotten without being loaded.
    if (m_type == DepthStencil && GSConfig.UserHacks_DisableDepthSupport) {
        m_dirty.clear();
        return;
    }
    const GSVector4i total = TotalDirtyRect();
    // The dirt lies wholly outside the target's size, so there is nothing to load.
    if (total.empty()) {
        m_dirty.clear();
        return;
    }
    GSDevice& dev = m_cache.Device();
    GSTexture* t = dev.CreateTexture(total.width(), total.height(), 1, GSTexture::Format::Color);
    if (!t) {
        LogError("Failed to allocate %dx%d for update source", total.width(), total.height());
        return;
    }
    u8* mapped = nullptr;
    int mapped_pitch = 0;
    // If mapping fails, each rectangle goes through a staging buffer and an upload instead.
    const bool map = t->Map(mapped, mapped_pitch);
    const bool linear_ok = m_type == RenderTarget && m_scale != 1.0f && GSConfig.UserHacks_BilinearHack != 2;
    const u64 texa = u64{0x80} << 32; // TA0 0, AEM 0, TA1 0x80
    const GSLocalMemory& mem = m_cache.m_renderer.Memory();
    const GSVector4 tsize(static_cast<float>(total.width()), static_cast<float>(total.height()), 0.0f, 0.0f);
    std::vector<GSDevice::MultiStretchRect> draws;
    int amin = 255, amax = 0;
    bool alpha_written = false;
    // Alpha limits are gathered for formats of at least 16 bits per pixel, except those with a low
    // nibble of 1, the 24-bit ones, which hold no alpha.
    const bool fold_alpha_psm = GSLocalMemory::m_psm[Format()].bitsPerPixel >= 16 && (Format() & 0xF) != 1;

    for (size_t i = 0; i < m_dirty.size(); ++i) {
        // d is the part to draw, while p is the block-aligned area around it that has to be read.
        const GSVector4i d = m_dirty.GetDirtyRect(i, static_cast<u32>(m_TEX0), total, false);
        if (d.empty()) continue;
        const GSVector4i p = m_dirty.GetDirtyRect(i, static_cast<u32>(m_TEX0), total, true);
        // Rows are padded to 32 bytes: 70 texels take 280 bytes and get a pitch of 288. The 64-bit
        // type keeps the product with the height from overflowing.
        const u64 pitch = (static_cast<u64>(p.width()) * 4 + 31) & ~u64{31};
        const u64 bytes = pitch * static_cast<u64>(p.height());
        const bool want_alpha = (m_dirty[i].channel_mask & 8) && fold_alpha_psm;
        u8* staging = nullptr;
        GSAlignedBytes own;
        // Staging is needed when there is no mapping to write to, or when the pixels must be
        // scanned for alpha afterwards.
        if (!map || want_alpha) {
            if (p.height() <= 0 || p.width() <= 0 || pitch > 0x7FFFFFFF || bytes > (u64{1} << 32)) {
                LogError("Invalid %dx%d scratch layout for target update", p.width(), p.height());
                if (map) t->Unmap();
                dev.Recycle(t);
                return;
            }
            // The shared buffer serves one rectangle at a time; its contents are used up before
            // the next pass overwrites them.
            if (bytes <= kUnswizzleBufferSize) {
                staging = m_cache.UnswizzleBuffer();
            } else {
                own.reset(new (std::align_val_t(32), std::nothrow) u8[bytes]);
                if (!own) {
                    LogError("Failed to allocate %zu bytes of scratch for target update", static_cast<size_t>(bytes));
                    if (map) t->Unmap();
                    dev.Recycle(t);
                    return;
                }
                staging = own.get();
            }
            mem.ReadTexture(Format(), Tbp(), Bw(), p, staging, static_cast<int>(pitch), texa);
        }
        if (map) {
            // the block-aligned read may start above or left of the update texture; only its rows inside land
            const GSVector4i q = intersect(p, total);
            if (!q.empty()) {
                // The aligned area lies inside the update texture, so memory is unpacked straight
                // into its place there, at 4 bytes per texel.
                if (q == p) {
                    mem.ReadTexture(Format(), Tbp(), Bw(), p,
                                    mapped + (p.top - total.top) * mapped_pitch + (p.left - total.left) * 4,
                                    mapped_pitch, texa);
                } else {
                    // Pixels already unpacked for the alpha scan are reused; otherwise a temporary
                    // buffer takes the read.
                    u8* rows = staging;
                    GSAlignedBytes tmp;
                    if (!rows) {
                        tmp.reset(new (std::align_val_t(32), std::nothrow) u8[bytes]);
                        rows = tmp.get();
                        if (!rows) {
                            LogError("Failed to allocate %zu bytes of scratch for target update",
                                     static_cast<size_t>(bytes));
                            t->Unmap();
                            dev.Recycle(t);
                            return;
                        }
                        mem.ReadTexture(Format(), Tbp(), Bw(), p, rows, static_cast<int>(pitch), texa);
                    }
                    // Copies just the rows and columns inside the update texture. If it ends at
                    // row 420 and the read covers rows 416 to 424, four rows are copied.
                    for (int y = q.top; y < q.bottom; ++y)
                        std::memcpy(mapped + (y - total.top) * mapped_pitch + (q.left - total.left) * 4,
                                    rows + (y - p.top) * pitch + (q.left - p.left) * 4,
                                    static_cast<size_t>(q.width()) * 4);
                }
            }
        } else {
            // The same clipping for the unmapped case: the source pointer skips what lies above
            // and left of the update texture.
            const GSVector4i q = intersect(p, total);
            if (!q.empty())
                t->Update({q.left - total.left, q.top - total.top, q.right - total.left, q.bottom - total.top},
                          staging + (q.top - p.top) * pitch + (q.left - p.left) * 4, static_cast<int>(pitch), 0);
        }
        // staging is set here, because want_alpha forced its allocation above. The scan covers the
        // whole aligned area p, so the limits can be wider than those of d alone.
        if (want_alpha) {
            alpha_written = true;
            const u32 mm = GSFindRGBAMinMax(staging, static_cast<u32>(p.width()), static_cast<u32>(p.height()),
                                            static_cast<u32>(pitch));
            amin = std::min(amin, static_cast<int>(mm & 0xFF));
            amax = std::max(amax, static_cast<int>(mm >> 8));
        }
        // Source coordinates are fractions of the update texture, destination coordinates are
        // target pixels. With a 64x64 total and d {32, 0, 64, 64}, the source starts at 0.5 and at
        // scale 2 the destination is {64, 0, 128, 128}.
        GSDevice::MultiStretchRect r;
        r.src_rect = GSVector4((d.left - total.left) / tsize.x, (d.top - total.top) / tsize.y,
                               (d.right - total.left) / tsize.x, (d.bottom - total.top) / tsize.y);
        r.dst_rect = GSVector4(d.left * m_scale, d.top * m_scale, d.right * m_scale, d.bottom * m_scale);
        r.src = t;
        r.linear = linear_ok && (m_dirty[i].flag || GSConfig.UserHacks_BilinearHack == 1);
        // A colour target is written just in the channels that are dirty, so drawn values in the
        // others survive.
        r.wmask = m_type == RenderTarget ? static_cast<u8>(m_dirty[i].channel_mask) : 0xF;
        draws.push_back(r);
    }
    if (map) t->Unmap();

    const bool alpha_psm = GSLocalMemory::m_psm[Format()].bitsPerPixel >= 16;
    // The alpha scale must be settled before the draws, which store their alpha in the scale the
    // flag names. Scaled storage is used for alpha up to 128; a new value of 200 sends the whole
    // target back to unscaled.
    if (m_type == RenderTarget && alpha_written && alpha_psm) {
        if (amax > 128 || (Format() & 0xF) == 1) {
            // Without a copy the texture keeps its scaled alpha and says so.
            if (!m_rt_alpha_scale || m_alpha_max <= 0 || CopyValidThrough(ShaderConvert::RTA_DECORRECTION))
                m_rt_alpha_scale = false;
        } else if (!no_alpha_scaling && contains(total, m_valid)) {
            // Existing pixels are not converted on this path, so the switch needs an update box
            // that covers the whole valid area. Otherwise two scales would be mixed in one
            // texture.
            m_rt_alpha_scale = true;
        }
    }

    if (!draws.empty()) {
        ShaderConvertRequest request;
        if (m_type == RenderTarget) {
            request = ShaderConvertRequest::Make(m_rt_alpha_scale ? ShaderConvert::RTA_CORRECTION : ShaderConvert::COPY);
        } else if (m_texture->GetFormat() == GSTexture::Format::Color) {
            request = ShaderConvertRequest::Make(ShaderConvert::COPY);
        } else {
            // A real depth texture needs the colour-shaped update texels turned into depth, with
            // the shader picked by texel size.
            const u32 bits = GSLocalMemory::m_psm[Format()].texelBits;
            const ShaderConvert shader = bits == 16   ? ShaderConvert::RGB5A1_TO_DEPTH16
                                         : bits == 24 ? ShaderConvert::RGBA8_TO_DEPTH24
                                                      : ShaderConvert::RGBA8_TO_DEPTH32;
            request = ShaderConvertRequest::Make(shader, 0xF,
                                                 m_texture->GetFormat() == GSTexture::Format::DepthStencil);
        }
        GSDevice::SortMultiStretchRects(draws.data(), static_cast<u32>(draws.size()));
        dev.DrawMultiStretchRects(draws.data(), static_cast<u32>(draws.size()), m_texture, request);
    }

    if (m_type == RenderTarget && alpha_written && alpha_psm) {
        // One rectangle that equals the valid area replaces all old alpha, so its limits replace
        // the old ones. In other cases older pixels remain and the limits are widened: 64 to 128
        // joined with 0 to 32 gives 0 to 128.
        if (m_dirty.size() == 1 && total == m_valid) {
            m_alpha_min = amin;
            m_alpha_max = amax;
        } else {
            m_alpha_min = std::min(m_alpha_min, amin);
            m_alpha_max = std::max(m_alpha_max, amax);
        }
        m_alpha_range = amin != amax;
    }
    dev.Recycle(t);

    // The cache's temporary depth copy of this same base gets the refreshed area too, or it would
    // keep the old depth.
    GSTexture* tz = m_cache.m_temporary_z;
    if (m_type == DepthStencil && tz && m_cache.m_temporary_z_info.base == Tbp()) {
        // One target pixel in unscaled units, added to the right and bottom edges. At scale 2 it
        // is 0.5, so a right edge of 100 lands on pixel 201 instead of 200.
        const float inv = 1.0f / m_scale;
        const GSVector4 src((total.left) / static_cast<float>(m_unscaled_width),
                            total.top / static_cast<float>(m_unscaled_height),
                            (total.right + inv) / static_cast<float>(m_unscaled_width),
                            (total.bottom + inv) / static_cast<float>(m_unscaled_height));
        const int off = m_cache.m_temporary_z_info.offset;
        const GSVector4 dst(std::floor(total.left * m_scale), std::floor((total.top + off) * m_scale),
                            std::floor((total.right + inv) * m_scale), std::floor((total.bottom + inv + off) * m_scale));
        dev.StretchRectAutoShader(m_texture, src, tz, dst, 0, 32, 32);
    }
    m_dirty.clear();
}

// Moves the target to a texture of another size, given in unscaled texels. If no texture can be
// had it returns false with the target and the memory count unchanged.
bool GSTextureCache::Target::ResizeTexture(int new_width, int new_height, bool recycle_old, bool copy_rect,
                                           const GSVector4i& rect, bool keep_old) {
    // Rounded up so that a partly covered last pixel is kept: 641 texels at scale 1.5 need 962
    // pixels.
    const int w = static_cast<int>(std::ceil(new_width * m_scale)), h = static_cast<int>(std::ceil(new_height * m_scale));
    const int ow = m_texture->GetWidth(), oh = m_texture->GetHeight();
    if (w == ow && h == oh && !copy_rect) return true;
    GSDevice& dev = m_cache.Device();
    GSTexture* t = dev.FetchSurfaceLikeSized(m_texture, w, h, w > ow || h > oh, true);
    if (!t) {
        LogError("(ResizeTexture) Failed to allocate %dx%d texture from %dx%d texture", w, h, ow, oh);
        return false;
    }
    const bool depth_like =
        m_texture->IsDepthStencil() || m_texture->GetFormat() == GSTexture::Format::DepthColor;
    // A texture that was just cleared has no pixels worth copying; giving the new one the same
    // clear value fills the added area as well.
    if (m_texture->GetState() == GSTexture::State::Cleared) {
        if (depth_like) dev.ClearDepth(t, m_texture->GetClearDepth());
        else dev.ClearRenderTarget(t, m_texture->GetClearColor());
    } else if (m_texture->GetState() == GSTexture::State::Invalidated) {
        dev.InvalidateRenderTarget(t);
    } else {
        // With copy_rect the whole old texture is stretched into rect. Otherwise the common top
        // left part moves over one to one: going from 1280x896 to 1280x1024 copies {0, 0, 1280,
        // 896}.
        const GSVector4i r = copy_rect ? rect : GSVector4i{0, 0, std::min(w, ow), std::min(h, oh)};
        const GSVector4 d(r.left, r.top, r.right, r.bottom);
        if (depth_like) {
            const bool linear = m_downscaled && m_cache.m_renderer.GetUpscaleMultiplier() > m_scale;
            dev.StretchRectWholeSource(m_texture, t, d, linear, 32, 32);
        } else if (copy_rect) {
            dev.StretchRectWholeSource(m_texture, t, d, 0, 32, 32);
        } else {
            // Dividing by the old size makes a shrinking resize crop the picture instead of
            // squeezing it.
            dev.StretchRect(m_texture, GSVector4(0.0f, 0.0f, r.right / static_cast<float>(ow), r.bottom / static_cast<float>(oh)),
                            t, d, ShaderConvertRequest::Make(ShaderConvert::COPY, 0xF), false);
        }
    }
    // With keep_old the old texture lives on and stays in the memory count. m_texture is
    // overwritten below, so the caller must have its own pointer to it and take over its release.
    if (keep_old) {
        m_cache.m_target_memory_usage += TextureBytes(t);
    } else {
        m_cache.m_target_memory_usage += TextureBytes(t);
        // The old size is read before the texture is recycled or deleted.
        m_cache.m_target_memory_usage -= TextureBytes(m_texture);
        if (recycle_old) dev.Recycle(m_texture);
        else delete m_texture;
    }
    m_texture = t;
    m_unscaled_width = new_width;
    m_unscaled_height = new_height;
    return true;
}
