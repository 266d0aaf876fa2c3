// Target records: creation at the renderer's scale, their GPU memory, destruction.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include <cmath>

// Builds a target around a GPU surface and keeps the cache's target memory total in step with it.
// Creation allocates the scaled surface, fills the record, links it into the list for its type and
// then counts the bytes; the destructor subtracts them and recycles the surface. A null return
// leaves neither a record nor a counted surface behind.
GSTextureCache::Target* GSTextureCache::Target::Create(GSTextureCache& cache, u64 tex0, int width, int height,
                                                       float scale, int type, bool clear) {
    GSDevice& dev = cache.Device();
    // Rounding up keeps a fractional last pixel: 33 at scale 1.5 needs 50.
    const int w = static_cast<int>(std::ceil(static_cast<float>(width) * scale));
    const int h = static_cast<int>(std::ceil(static_cast<float>(height) * scale));
    // Draws that blend in the shader or test destination alpha read their colour target where they draw.
    const u8 colour_type = GSTexture::RenderTarget | (dev.Features().texture_barrier ? GSTexture::Feedback : 0);
    GSTexture* texture = type == RenderTarget
                             ? dev.FetchSurface(colour_type, w, h, 1, GSTexture::Format::Color, clear, true)
                             : dev.FetchSurface(dev.GetDepthStencilType(), w, h, 1, GSTexture::Format::DepthStencil,
                                                clear, true);
    if (!texture) return nullptr;

    Target* t = new Target(cache);
    t->m_texture = texture;
    t->m_TEX0 = tex0;
    t->m_unscaled_width = width;
    t->m_unscaled_height = height;
    t->m_scale = scale;
    t->m_end_block = Tbp0(tex0);
    const u32 psm = Psm(tex0);
    t->m_32_bits_fmt = GSLocalMemory::m_psm[psm].texelBits != 16;
    t->m_type = type;
    // 24-bit formats store no alpha, so the range is fixed at 128.
    if ((psm & 0xF) == 1) t->m_alpha_max = t->m_alpha_min = 128;
    t->m_downscaled = scale == 1.0f && cache.Renderer().GetUpscaleMultiplier() > 1.0f;
    t->m_used = type == RenderTarget;

    // The bytes are not counted yet, so the texture is detached before the delete; otherwise the
    // destructor would subtract them and recycle the surface twice.
    if (!cache.m_dst[type].InsertFront(t)) {
        // the list is at its limit; the target never existed
        t->m_texture = nullptr;
        dev.Recycle(texture);
        delete t;
        return nullptr;
    }
    cache.m_target_memory_usage += TextureBytes(texture);
    return t;
}

GSTextureCache::Target::~Target() {
    m_cache.m_target_memory_usage -= TextureBytes(m_texture);
    m_cache.Device().Recycle(m_texture);
}

GSVector4i GSTextureCache::Target::DirtyTotal() const {
    GSVector4i total{};
    bool any = false;
    for (const GSDirtyRect& d : m_dirty) {
        // The first rectangle is taken as it is, since a union with the zero start value would
        // stretch the result to the origin.
        total = any ? total.runion(d.rect) : d.rect;
        any = true;
    }
    if (!any) return {};
    total.left = std::max(total.left, 0);
    total.top = std::max(total.top, 0);
    total.right = std::min(total.right, m_valid.width());
    total.bottom = std::min(total.bottom, m_valid.height());
    return total;
}
