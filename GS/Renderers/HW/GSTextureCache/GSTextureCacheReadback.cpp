// Targets written back into local memory: converted to the GS pixel format and stored in the target's
// own layout, keeping the channels the target does not hold.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "common/Console.h"

#include <cstring>

namespace {

// Copies the pixels of a target from the GPU into GS local memory. Read picks a conversion from
// the target's type and format, brings the pixels into a download texture that is kept between
// calls, maps it, and merges each pixel into memory under a mask of the channels the target holds.
// ReadbackAll applies this to both target lists, using the area drawn since the last read. A
// failure before the mapping succeeds leaves local memory unchanged.
GSVector4i intersect(const GSVector4i& a, const GSVector4i& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

} // namespace

void GSTextureCache::ReadbackAll() {
    for (GSFastList<Target*>& list : m_dst)
        for (Target* t : list) Read(t, t->m_drawn_since_read);
}

void GSTextureCache::Read(Target* t, const GSVector4i& rect) {
    // Where a target is dirty, local memory holds the newer data, and writing back would overwrite
    // it. Any overlap skips the whole read, not just the dirty part.
    if (!t->m_dirty.empty() && !intersect(t->TotalDirtyRect(), rect).empty()) return;
    if (rect.left == rect.right || rect.top == rect.bottom) return;
    const u32 psm = t->Format();
    bool bits16;
    switch (psm) {
    case PSMCT32: case PSMCT24: case PSMZ32: case PSMZ24: bits16 = false; break;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: bits16 = true; break;
    default: return;
    }
    const bool depth = t->m_type == DepthStencil;
    // The mask uses the 32-bit pixel layout even for 16-bit targets. Colour with only the low
    // alpha half gives 0x0FFFFFFF.
    u32 mask = 0;
    if (t->m_valid_rgb) mask |= 0x00FFFFFF;
    if (t->m_valid_alpha_low) mask |= 0x0F000000;
    if (t->m_valid_alpha_high) mask |= 0xF0000000;
    if (mask == 0) return;

    ShaderConvert shader;
    GSTexture::Format format;
    std::unique_ptr<GSDownloadTexture>* dl;
    if (bits16) {
        shader = depth ? ShaderConvert::DEPTH32_TO_16_BITS : ShaderConvert::RGB5A1_TO_16_BITS;
        format = GSTexture::Format::UInt16;
        dl = &m_uint16_download;
    } else if (depth) {
        shader = ShaderConvert::DEPTH32_TO_32_BITS;
        format = GSTexture::Format::UInt32;
        dl = &m_uint32_download;
    } else {
        // Alpha kept scaled in the texture has to be converted back before it reaches local
        // memory.
        shader = t->m_rt_alpha_scale ? ShaderConvert::RTA_DECORRECTION : ShaderConvert::COPY;
        format = GSTexture::Format::Color;
        dl = &m_color_download;
    }
    const int w = rect.width(), h = rect.height();
    if (w <= 0 || h <= 0) return;
    GSDevice& dev = Device();
    // The download texture only grows, in each dimension separately: a 640x448 one asked for
    // 512x512 is replaced by 640x512.
    if (!*dl || static_cast<int>((*dl)->GetWidth()) < w || static_cast<int>((*dl)->GetHeight()) < h) {
        const u32 nw = *dl ? std::max<u32>((*dl)->GetWidth(), static_cast<u32>(w)) : static_cast<u32>(w);
        const u32 nh = *dl ? std::max<u32>((*dl)->GetHeight(), static_cast<u32>(h)) : static_cast<u32>(h);
        dl->reset(dev.CreateDownloadTexture(nw, nh, format));
        if (!*dl) return;
    }
    const GSVector4i to{0, 0, w, h};
    // A direct copy needs native scale and no conversion. Everything else is first drawn into a
    // temporary of w by h GS pixels.
    if (shader == ShaderConvert::COPY && !depth && t->m_scale == 1.0f) {
        (*dl)->CopyFromTexture(to, t->m_texture, rect, 0);
    } else {
        GSTexture* tmp = dev.CreateRenderTarget(w, h, format, false);
        if (!tmp) {
            LogError("Failed to allocate temporary %dx%d target for read.", w, h);
            return;
        }
        const float tw = static_cast<float>(t->m_texture->GetWidth()), th = static_cast<float>(t->m_texture->GetHeight());
        // The rectangle is in GS pixels, so it is scaled to texels and divided by the texture
        // size. At scale 2 in a 1280-wide texture, left 64 becomes 0.1.
        const GSVector4 src(rect.left * t->m_scale / tw, rect.top * t->m_scale / th, rect.right * t->m_scale / tw,
                            rect.bottom * t->m_scale / th);
        dev.StretchRect(t->m_texture, src, tmp, GSVector4(0, 0, w, h), ShaderConvertRequest::Make(shader, 0xF), false);
        (*dl)->CopyFromTexture(to, tmp, to, 0);
        dev.Recycle(tmp);
    }
    (*dl)->Flush();
    if (!(*dl)->Map(to)) return;
    const u8* bits = (*dl)->GetMapPointer();
    const u32 pitch = (*dl)->GetMapPitch();
    GSLocalMemory& mem = m_renderer.Memory();
    // A 16-bit pixel's top bit is its alpha: it stays as it is in memory unless the target holds alpha.
    const u16 mask16 = static_cast<u16>(((mask & 0x00FFFFFF) ? 0x7FFF : 0) | ((mask & 0xFF000000) ? 0x8000 : 0));
    for (int y = rect.top; y < rect.bottom; ++y) {
        const u8* row = bits + static_cast<size_t>(y - rect.top) * pitch;
        for (int x = rect.left; x < rect.right; ++x) {
            // Neighbouring pixels are not neighbours in GS memory, so each address is computed
            // separately. The masks below wrap it at the end of memory, in units of the pixel
            // size.
            const u32 addr = GSLocalMemory::PixelAddress(psm, x, y, t->Tbp(), t->Bw());
            if (bits16) {
                u16 v;
                std::memcpy(&v, row + (x - rect.left) * 2, 2);
                u16& out = mem.vm16()[addr & (GSLocalMemory::kSize / 2 - 1)];
                out = static_cast<u16>((out & ~mask16) | (v & mask16));
            } else {
                u32 v;
                std::memcpy(&v, row + (x - rect.left) * 4, 4);
                u32& out = mem.vm32()[addr & (GSLocalMemory::kSize / 4 - 1)];
                // With mask 0x00FFFFFF, 0x80112233 in memory and 0xFF445566 read back give
                // 0x80445566.
                out = (out & ~mask) | (v & mask);
            }
        }
    }
    (*dl)->Unmap();
}
