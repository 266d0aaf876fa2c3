// Sources made from a target's GPU texture: sampled in place (with or without a texel offset), copied
// through a conversion shader, or converted into 8-bit palette indices.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRects.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <cmath>

namespace {

using tc_rect::intersects;

} // namespace

// Derives the alpha range a shader can see from the target's range and TEXA. It reads
// m_32_bits_fmt from the source, so the caller must copy that flag first.
void GSTextureCache::SetAlphaFromTarget(Source* s, const Target* t, u64 texa) {
    const int ta0 = static_cast<int>(texa & 0xFF), ta1 = static_cast<int>((texa >> 32) & 0xFF);
    const bool aem = (texa >> 15) & 1;
    s->m_valid_alpha_minmax = true;
    // 24-bit formats store no alpha: each texel gets TA0, or 0 for black texels when AEM is set.
    if ((s->Format() & 0xF) == 1) {
        s->m_alpha_min = static_cast<u8>(aem ? 0 : ta0);
        s->m_alpha_max = static_cast<u8>(ta0);
        return;
    }
    int lo = t->m_alpha_min, hi = t->m_alpha_max;
    if (!s->m_32_bits_fmt) {
        // A 16-bit view holds one alpha bit, bit 7 of the 8-bit alpha, which TEXA expands.
        if ((t->m_alpha_min ^ t->m_alpha_max) & 0x80) {
            lo = std::min(ta0, ta1);
            hi = std::max(ta0, ta1);
        } else {
            lo = hi = t->m_alpha_max < 128 ? ta0 : ta1;
        }
        // AEM turns black texels with a clear alpha bit fully transparent, so 0 becomes possible
        // whatever TA0 is.
        if (aem) lo = 0;
    }
    s->m_alpha_min = static_cast<u8>(std::clamp(lo, 0, 255));
    s->m_alpha_max = static_cast<u8>(std::clamp(hi, 0, 255));
}

// Takes over src: it ends up registered, or deleted with a null return. An offset read shares the
// target's texture and shifts the region. Otherwise a colour target is still shared, while a depth
// target or an index conversion gets a texture of its own.
GSTextureCache::Source* GSTextureCache::CreateSourceFromTarget(Source* src, Target* t, int x, int y, int width,
                                                               int height, int levels, const GSVector4i& area) {
    const u64 tex0 = src->m_TEX0;
    const u32 psm = Psm(tex0), bp = Tbp0(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const GSLocalMemory::psm_t& te = GSLocalMemory::m_psm[t->Format()];
    const bool indexed_ok = psm == PSMT8 && m_renderer.CanUseTargetAsIndexed(t->m_TEX0, t->m_texture);
    bool detached = false;
    src->m_target = true;
    // These links are how later passes find the source: RemoveSourcesOfTarget compares the
    // pointer, and InvalidateSourcesInPage uses the target's base and the end block.
    src->m_from_target = t;
    src->m_from_target_TEX0 = t->m_TEX0;
    src->m_end_block = t->m_end_block;
    src->m_32_bits_fmt = t->m_32_bits_fmt;

    if ((x != 0 || y != 0) && !(psm == PSMT8 && !indexed_ok)) {
        // Sampled in place at the texel offset.
        width += x;
        height += y;
        // Update is skipped when the dirty area lies outside the texels read.
        if (!t->m_dirty.empty() && intersects(t->TotalDirtyRect(), {x, y, width, height})) t->Update();
        if (!(indexed_ok && m_renderer.DrawWritesBufferAt(bp, false))) {
            const SourceRegion asked = src->m_region;
            src->m_region.SetX(x, x < 0 ? asked.MaxU() + x : width);
            src->m_region.SetY(y, y < 0 ? asked.MaxV() + y : height);
        }
        src->m_target_direct = true;
        // The target keeps ownership; the shared flag stops ReplaceSourceTexture from recycling
        // the texture or subtracting its bytes.
        src->m_shared_texture = true;
        src->m_texture = t->m_texture;
        src->m_unscaled_width = t->m_unscaled_width;
        src->m_unscaled_height = t->m_unscaled_height;
        src->m_scale = t->m_scale;
        // When the draw also writes the target it samples, the source must not outlive its use in
        // the map.
        detached = indexed_ok || m_renderer.DrawWritesBufferAt(t->Tbp(), false);
        SetAlphaFromTarget(src, t, src->m_TEXA);
        if (e.paletteSize != 0) AttachPaletteToSource(src, static_cast<u16>(e.paletteSize), true, true);
    } else {
        const GSTexture::Format tfmt = t->m_texture->GetFormat();
        // COPY does double duty: it names the shader and, further down, selects sharing the
        // texture over making a copy. Choosing an index shader therefore also rules out sharing.
        ShaderConvert shader = tfmt == GSTexture::Format::Color ? ShaderConvert::COPY : ShaderConvert::DEPTH32_TO_RGBA8;
        const bool indexed = psm == PSMT8 && !indexed_ok;
        if (indexed) shader = te.bitsPerPixel == 16 ? ShaderConvert::RGB5A1_TO_8I : ShaderConvert::RGBA_TO_8I;
        src->m_unscaled_width = std::min(width, t->m_unscaled_width);
        src->m_unscaled_height = std::min(height, t->m_unscaled_height);
        src->m_region_rect = t->m_valid;
        if (!t->m_dirty.empty() && intersects(t->TotalDirtyRect(), area)) t->Update();
        SetAlphaFromTarget(src, t, src->m_TEXA);

        int tex_w, tex_h;
        if (indexed) {
            // A different base converts the whole target, and the offset is applied later through
            // the region. An 8-bit page is 128x64 against 64x32 for 32-bit and 64x64 for 16-bit,
            // so a 640x448 target becomes 1280x896 or 1280x448.
            if (bp != t->Tbp()) {
                src->m_unscaled_width = 2 * t->m_unscaled_width;
                src->m_unscaled_height = te.bitsPerPixel == 32 ? t->m_unscaled_height * 2 : t->m_unscaled_height;
            } else {
                src->m_unscaled_width = width;
                src->m_unscaled_height = height;
            }
            tex_w = src->m_unscaled_width;
            tex_h = src->m_unscaled_height;
            src->m_scale = 1.0f;
        } else {
            // Rounding up keeps a partly covered last pixel: 33 at scale 1.5 gives 50. The cap
            // keeps the read inside the target's texture.
            tex_w = std::min(static_cast<int>(std::ceil(src->m_unscaled_width * t->m_scale)), t->m_texture->GetWidth());
            tex_h = std::min(static_cast<int>(std::ceil(src->m_unscaled_height * t->m_scale)), t->m_texture->GetHeight());
            src->m_scale = t->m_scale;
        }

        // An empty size fails this test too, so it ends up in the copy branch even for a colour
        // target.
        if (shader == ShaderConvert::COPY && tex_w > 0 && tex_h > 0) {
            // A colour target read as colour: its own texture, limited by the region where it is larger.
            src->m_target_direct = true;
            src->m_shared_texture = true;
            src->m_texture = t->m_texture;
            src->m_scale = t->m_scale;
            src->m_unscaled_width = t->m_unscaled_width;
            src->m_unscaled_height = t->m_unscaled_height;
            // A region is needed on an axis just where the texture extends past the part asked
            // for.
            if (tex_w != t->m_texture->GetWidth())
                src->m_region.SetX(src->m_region.HasX() ? src->m_region.MinU() : 0, width);
            if (tex_h != t->m_texture->GetHeight())
                src->m_region.SetY(src->m_region.HasY() ? src->m_region.MinV() : 0, height);
            detached = indexed_ok || m_renderer.DrawWritesBufferAt(t->Tbp(), false);
        } else {
            const bool empty = tex_w <= 0 || tex_h <= 0;
            // The copy is sampled as colour (or as indices), whatever the target's own format.
            const GSTexture::Format fmt = indexed ? GSTexture::Format::UNorm8 : GSTexture::Format::Color;
            // Nothing is drawn into an empty copy, so it is made at least 1x1 and cleared, which
            // avoids sampling leftover contents.
            GSTexture* copy = Device().FetchSurface(GSTexture::RenderTarget, std::max(tex_w, 1), std::max(tex_h, 1), 1,
                                                    fmt, empty, true);
            if (!copy) {
                LogError("Failed to allocate %dx%d texture for target copy to source", tex_w, tex_h);
                // The source is not registered yet, so a plain delete is enough.
                delete src;
                return nullptr;
            }
            src->m_texture = copy;
            m_target_memory_usage += TextureBytes(copy);
            if (!empty && !indexed) {
                const float w = static_cast<float>(t->m_texture->GetWidth()), h = static_cast<float>(t->m_texture->GetHeight());
                // The source rectangle is a fraction of the texture, the destination is in pixels.
                Device().StretchRect(t->m_texture, GSVector4(0.0f, 0.0f, tex_w / w, tex_h / h), copy,
                                     GSVector4(0.0f, 0.0f, static_cast<float>(tex_w), static_cast<float>(tex_h)),
                                     ShaderConvertRequest::Make(shader, 0xF), false);
            } else if (!empty) {
                // Indices come from unscaled alpha; a target whose scaling cannot be undone stays as it is.
                t->ReplaceTextureWithCopy();
                // Widths here are in texels. At the target's base the texture's own buffer width
                // counts 64 each; elsewhere the target's width is doubled for 8-bit pages, so 10
                // gives 1280. The minimum of 1 guards against a zero width.
                const u32 dbw = std::max(bp == t->Tbp() ? Tbw(tex0) : t->Bw(), 1u) * (bp == t->Tbp() ? 64 : 128);
                const u32 sbw = std::max(t->Bw() * 64, 64u);
                GSTexture* read = t->m_texture;
                float read_scale = t->m_scale;
                GSTexture* scratch = nullptr;
                // The indices depend on exact texel positions, so an upscaled target is first
                // reduced to native size. If no scratch surface can be had, the conversion reads
                // the scaled texture and is told its scale.
                if (!GSConfig.UserHacks_NativePaletteDraw && t->m_scale > 1.0f) {
                    scratch = Device().FetchSurface(t->m_texture->GetType(), t->m_unscaled_width, t->m_unscaled_height,
                                                    1, t->m_texture->GetFormat(), false, true);
                    if (scratch) {
                        const GSVector4 d(0.0f, 0.0f, static_cast<float>(t->m_unscaled_width),
                                          static_cast<float>(t->m_unscaled_height));
                        if (GSConfig.UserHacks_native_scaling)
                            Device().FilteredDownsampleTexture(t->m_texture, scratch, static_cast<u32>(t->m_scale),
                                                               GSVector2i{0, 0}, d);
                        else
                            Device().StretchRectWholeSource(t->m_texture, scratch, d, 0, 32, 32);
                        read = scratch;
                        read_scale = 1.0f;
                    }
                }
                Device().ConvertToIndexedTexture(read, read_scale, static_cast<u32>(x), static_cast<u32>(y), sbw,
                                                 t->Format(), copy, dbw, psm);
                Device().Recycle(scratch);
                // The offset is in target texels and must be turned into index texels: x doubles
                // for both depths, y for 32-bit alone. With x 16, y 8 and width 256 on a 32-bit
                // target, U runs from 32 to 288 and V starts at 16.
                const int y2 = te.bitsPerPixel == 32 ? 2 * y : y;
                src->m_region.SetX(2 * x, width + 2 * x);
                src->m_region.SetY(y2, height + y2);
                // CreateSource passes 2 or more levels just when hardware mipmapping is on and a
                // lod range was given.
                if (!GSConfig.UserHacks_NativePaletteDraw && levels >= 2 &&
                    (width / 2 > t->m_valid.right || height / 2 > t->m_valid.bottom))
                    detached = true;
            }
        }
        if (e.paletteSize != 0) AttachPaletteToSource(src, static_cast<u16>(e.paletteSize), true, true);
        // Stored on the target, not the source, so each non-offset source made from the target
        // overwrites it; differing buffer widths or a width of 1024 or more reset it to 0.
        t->m_hpo_value =
            Tbw(tex0) == t->Bw() && width < 1024 ? m_renderer.GetHalfPixelOffsetValue() : 0.0f;
    }

    return RegisterSource(src, detached);
}
