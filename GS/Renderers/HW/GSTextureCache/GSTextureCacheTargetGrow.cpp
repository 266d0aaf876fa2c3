// Targets that grow when a texture reads beyond them, and colour targets refilled from the depth target
// that holds their memory.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSUtil/GSUtil.h"

#include <cmath>

// Makes a target cover a texture that reads past its edge. The added strips are marked dirty, so
// the next Update loads them from local memory.
void GSTextureCache::ExtendTarget(Target* t, const GSVector4i& rect, u32 /*bp*/, u32 /*psm*/, u32 /*bw*/) {
    const GSVector4i v = t->m_valid;
    // Growth applies to a target whose valid area already reaches its right and bottom edges.
    if (v.right < t->m_unscaled_width || v.bottom < t->m_unscaled_height) return;
    const int gx = std::max(rect.right - v.right, 0), gy = std::max(rect.bottom - v.bottom, 0);
    // An overhang below two texels on both axes is ignored.
    if (gx < 2 && gy < 2) return;
    // The two strips do not overlap. For valid {0, 0, 640, 448} and a read up to 704x512 they are
    // {0, 448, 704, 512} and {640, 0, 704, 448}. If one axis does not grow, its strip is empty and
    // AddDirtyRect ignores it.
    t->AddDirtyRect({v.left, v.bottom, v.right + gx, v.bottom + gy}, t->Format(), t->Bw(), 0xF, false);
    t->AddDirtyRect({v.right, v.top, v.right + gx, v.bottom}, t->Format(), t->Bw(), 0xF, false);
    const GSVector4i grown{v.left, v.top, v.right + gx, v.bottom + gy};
    if (v == GSVector4i{}) t->m_valid = grown;
    else if (gx > 2 || gy >= 3) t->m_valid = v.runion(grown);
    t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);
    GetTargetSize(t->Tbp(), t->Bw(), t->Format(), grown.right, grown.bottom, true);
    // The maximum keeps the target from shrinking on either axis.
    t->ResizeTexture(std::max(t->m_unscaled_width, grown.right), std::max(t->m_unscaled_height, grown.bottom));
}

// Rebuilds the colour of c from depth target d at the same memory while keeping c's alpha. It
// returns false before anything has changed if a larger texture is needed and cannot be had.
bool GSTextureCache::CopyDepthToColorTarget(Target* c, Target* d) {
    GSDevice& dev = Device();
    const GSVector2i size{std::max(c->m_unscaled_width, d->m_valid.right),
                          std::max(c->m_unscaled_height, d->m_valid.bottom)};
    GSTexture* tex = c->m_texture;
    const bool grows = size.x != c->m_unscaled_width || size.y != c->m_unscaled_height;
    // On growth the old texture stays in c for now, since its alpha is still to be copied.
    if (grows) {
        tex = dev.FetchSurfaceLikeSized(c->m_texture, static_cast<int>(std::ceil(size.x * c->m_scale)),
                                        static_cast<int>(std::ceil(size.y * c->m_scale)), false, true);
        if (!tex) return false;
        m_target_memory_usage += TextureBytes(tex);
        m_target_memory_usage -= TextureBytes(c->m_texture);
        GetTargetSize(c->Tbp(), c->Bw(), c->Format(), size.x, size.y, true);
    }
    // The depth target's area no longer comes from local memory in RGB.
    const GSVector4i dsize{0, 0, d->m_unscaled_width, d->m_unscaled_height};
    // Dirt under the depth target loses its RGB bits: mask 15 becomes 8 and stays for alpha, while
    // mask 7 becomes 0 and is erased. Going backwards keeps the remaining indices right.
    for (size_t i = c->m_dirty.size(); i-- > 0;) {
        GSDirtyRect& e = c->m_dirty[i];
        if (c->m_dirty.GetDirtyRect(i, static_cast<u32>(c->m_TEX0), dsize, false).empty()) continue;
        e.channel_mask &= ~7u;
        if (e.channel_mask == 0) c->m_dirty.erase(c->m_dirty.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The depth texture is the source of the copy, so its own dirt must be loaded first.
    d->Update();
    if (d->m_texture->GetState() == GSTexture::State::Cleared) {
        // A cleared depth target has no pixels to copy; its clear value is turned into a 32-bit
        // integer, so 0.5 becomes 0x80000000.
        dev.ClearRenderTarget(tex, static_cast<u32>(static_cast<double>(d->m_texture->GetClearDepth()) * 4294967296.0));
    } else if (d->m_texture->GetState() != GSTexture::State::Invalidated) {
        const int w = std::min(d->m_unscaled_width, size.x), h = std::min(d->m_unscaled_height, size.y);
        dev.StretchRectAutoShader(
            d->m_texture, GSVector4(0.0f, 0.0f, w / static_cast<float>(d->m_unscaled_width), h / static_cast<float>(d->m_unscaled_height)),
            tex, GSVector4(0.0f, 0.0f, w * c->m_scale, h * c->m_scale), 0, 32, 24);
    }
    if (grows) {
        // The new texture got no alpha from the old one yet, so alpha alone is copied at its old
        // pixel size. Without growth it is already in place.
        if (c->m_valid_alpha_low || c->m_valid_alpha_high) {
            const float ow = static_cast<float>(c->m_texture->GetWidth()), oh = static_cast<float>(c->m_texture->GetHeight());
            dev.StretchRectMasked(c->m_texture, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), tex, GSVector4(0.0f, 0.0f, ow, oh),
                                  false, false, false, true, 32, 32);
        }
        dev.Recycle(c->m_texture);
        c->m_texture = tex;
    }
    c->m_unscaled_width = size.x;
    c->m_unscaled_height = size.y;
    c->m_valid_rgb = true;
    c->m_32_bits_fmt = true;
    return true;
}
