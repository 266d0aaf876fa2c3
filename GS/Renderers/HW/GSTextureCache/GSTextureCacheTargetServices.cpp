// Small services the renderer asks of targets and sources: the texture that holds a palette the GS reads
// from a target, and a source's texture written back into local memory.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"

#include <cstring>

// Finds the render target whose texture can serve as a palette, and copies a source's pixels from
// the GPU back into GS memory. The lookup can change the target it settles on, swapping its
// texture for a native-size one or a copy, so the texture pointer is read afresh after each step.
// Offset and scale are written only when a texture is returned. The write-back goes through one
// download buffer that is kept between calls.
GSTexture* GSTextureCache::GetTargetTexture(u32 cbp, u32 cpsm, u32 cbw, GSVector2i* offset, float* scale,
                                            const GSVector2i& size) {
    for (Target* t : m_dst[RenderTarget]) {
        if (!t->m_used) continue;
        GSVector2i off{};
        if (t->Tbp() == cbp) {
            // At an exact base the format must match, while a width of 0 accepts a target of any
            // width.
            if (t->Format() != cpsm || (cbw != 0 && t->Bw() != cbw)) continue;
            if (GSConfig.UserHacks_native_scaling && t->m_scale > 1.0f) {
                // The palette is read at the GS's own resolution.
                GSTexture* tex = Device().FetchSurfaceLikeSized(t->m_texture, t->m_unscaled_width,
                                                                t->m_unscaled_height, false, true);
                if (!tex) return nullptr;
                Device().StretchRectWholeToWhole(t->m_texture, tex, 0, 32, 32);
                m_target_memory_usage += TextureBytes(tex);
                m_target_memory_usage -= TextureBytes(t->m_texture);
                Device().Recycle(t->m_texture);
                // Sources may share the texture just recycled. They are found by comparing with
                // the old pointer, so this loop has to run before the target takes the new one.
                for (Source* s : m_sources)
                    if (s->m_from_target == t && s->m_texture == t->m_texture) s->m_texture = tex;
                t->m_texture = tex;
                t->m_scale = 1.0f;
                t->m_downscaled = true;
            }
        } else if (t->Tbp() < cbp) {
            // A palette that starts inside a target is considered only in mode 2, and only if the
            // target reaches its first block.
            if (GSConfig.UserHacks_GPUTargetCLUTMode != 2 || t->m_end_block < cbp) continue;
            const SurfaceOffset so = FindSurfaceOffsetInTarget(cbp, cbw, cpsm, {0, 0, size.x, size.y}, t);
            if (!so.is_valid) continue;
            off = {so.b2a_offset.left, so.b2a_offset.top};
        } else {
            continue;
        }
        const GSVector4i want{off.x, off.y, off.x + size.x, off.y + size.y};
        bool dirty = false;
        for (size_t i = 0; i < t->m_dirty.size() && !dirty; ++i)
            dirty = tc_rect::intersects(
                t->m_dirty.GetDirtyRect(i, static_cast<u32>(t->m_TEX0), {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, false), want);
        // Pending writes over the palette's area make this texture stale, so the search moves on
        // to the next target.
        if (dirty) continue;
        // A palette read from storage whose alpha is still halved would come out with the wrong alpha.
        t->ReplaceTextureWithCopy();
        if (t->m_rt_alpha_scale) return nullptr;
        m_renderer.TargetTextureRead(t->m_texture, t->m_last_draw);
        *offset = off;
        *scale = t->m_scale;
        return t->m_texture;
    }
    return nullptr;
}

void GSTextureCache::WriteSourceToLocalMemory(Source* s, const GSVector4i& rect) {
    if (!s->m_texture) return;
    // Beyond its texture a source holds nothing, and the readback buffer grows no larger than the texture.
    const GSVector4i r = tc_rect::intersect(rect, {0, 0, s->m_texture->GetWidth(), s->m_texture->GetHeight()});
    if (r.empty()) return;
    const int w = r.width(), h = r.height();
    std::unique_ptr<GSDownloadTexture>& dl = m_color_download;
    if (!dl || static_cast<int>(dl->GetWidth()) < w || static_cast<int>(dl->GetHeight()) < h) {
        // Each side keeps the larger of old and new, so a 256x64 buffer asked for 64x128 becomes
        // 256x128 and still fits earlier requests.
        const u32 nw = dl ? std::max<u32>(dl->GetWidth(), static_cast<u32>(w)) : static_cast<u32>(w);
        const u32 nh = dl ? std::max<u32>(dl->GetHeight(), static_cast<u32>(h)) : static_cast<u32>(h);
        dl.reset(Device().CreateDownloadTexture(nw, nh, GSTexture::Format::Color));
        if (!dl) return;
    }
    const GSVector4i to{0, 0, w, h};
    dl->CopyFromTexture(to, s->m_texture, r, 0);
    // The copy has to finish before the buffer is mapped and read.
    dl->Flush();
    if (!dl->Map(to)) return;
    const u8* bits = dl->GetMapPointer();
    const u32 pitch = dl->GetMapPitch();
    u32* vm = m_renderer.Memory().vm32();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            u32 v;
            // The copy was placed at 0,0, so the buffer is indexed relative to the rectangle's
            // corner, while the memory address uses the source's own coordinates.
            std::memcpy(&v, bits + static_cast<size_t>(y - r.top) * pitch + static_cast<size_t>(x - r.left) * 4, 4);
            // The mask wraps addresses that run past the end of local memory back to its start.
            vm[GSLocalMemory::PixelAddress(s->Format(), x, y, s->Tbp(), s->Bw()) & (GSLocalMemory::kSize / 4 - 1)] = v;
        }
    dl->Unmap();
}
