// The texture a draw samples: its mip levels, the region its coordinates reach, and the look-up in the cache.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the draw's registers and vertex bounds into a request to the texture cache. LookUpSource
// picks mip levels through MipLevels, moves m_draw_regs and the coordinates in m_vt to the first
// of them, lets EstimateTextureRegion narrow the clamp, then derives the region and asks the
// cache. DecideTextureChannels works out the colour and alpha needs in the form LookUpSource
// takes. UploadMipLevels has to come after LookUpSource, as it counts on from the state left in
// m_lod, m_draw_regs and m_vt.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

} // namespace

// Both levels returned lie within 0 to MXL. K decides for UV coordinates or when LCM is set;
// otherwise the given LOD range does.
GSVector2i GSRendererHW::MipLevels(float lod_min, float lod_max, u64 tex1, bool fst) {
    const int mxl = std::min(static_cast<int>(gs_bits(tex1, 2, 3)), 6);
    const bool lcm = tex1 & 1;
    // K is a signed 12-bit number with four fraction bits. Shifting it to the top of 16 bits and
    // back extends the sign, so 0xFF8 becomes -8, which is -0.5.
    const int k = static_cast<int>(static_cast<s16>(static_cast<u16>(gs_bits(tex1, 32, 12) << 4)) >> 4);
    int first, last;
    if (lod_min >= static_cast<float>(mxl)) {
        first = last = mxl;
    } else if (fst || lcm) {
        // One level of detail, K; filtered between levels it reaches the levels on both sides of K.
        const u32 mmin = gs_bits(tex1, 6, 3);
        const bool between = mmin == 3 || mmin == 5;
        // K = 24 is 1.5: filtering between levels gives 1 and (24 + 15) >> 4 = 2, the nearest
        // level alone gives (24 + 8) >> 4 = 2. A whole K such as 32 gives 2 for both ends.
        first = std::max(between ? k >> 4 : (k + 8) >> 4, 0);
        last = std::max(between ? (k + 15) >> 4 : first, 0);
    } else {
        if ((tex1 >> 6) & 1) {
            first = static_cast<int>(std::floor(lod_min));
        } else {
            // The small additions tip a LOD just under the half up to the next level: for 0.43 to
            // 1.2 the bias applies and 0.5025 rounds to 1, where 0.4925 would round to 0.
            const float bias = std::ceil(lod_min) < lod_max ? 0.01f : 0.0f;
            first = static_cast<int>(std::round(lod_min + 0.0625f + bias));
        }
        last = static_cast<int>(std::ceil(lod_max));
        first = std::max(first, 0);
        last = std::max(last, 0);
    }
    return {std::min(first, mxl), std::min(last, mxl)};
}

bool GSRendererHW::EstimateTextureRegion(u64& clamp, u64 tex0, bool fst, float max_u, float max_v, bool linear,
                                         int level) {
    const u32 wms = gs_bits(clamp, 0, 2), wmt = gs_bits(clamp, 2, 2);
    const u32 tw = gs_bits(tex0, 26, 4), th = gs_bits(tex0, 30, 4);
    if (!(fst || (wms == 1 && wmt == 1)) || tw < 9 || th < 9) return false;
    if ((clamp & 0xA) != 0 || max_u >= 512.0f || max_v >= 512.0f) return false;
    const float h = linear ? 0.5f : 0.0f;
    // At level 0 a linear draw reaching 300.7 gives 301; the half texel covers the neighbour that
    // filtering reads.
    const u64 maxu = static_cast<u64>(static_cast<int>(max_u + h) >> level) & 0x3FF;
    const u64 maxv = static_cast<u64>(static_cast<int>(max_v + h) >> level) & 0x3FF;
    // Region clamp on both axes from 0 to what the coordinates reach.
    clamp = (clamp & ~u64{0xFFFFFFFFFFF}) | 2 | 2 << 2 | maxu << 14 | maxv << 34;
    return true;
}

void GSRendererHW::DecideTextureChannels(bool& colour, bool& alpha) {
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame, test = m_draw_regs.test;
    const u32 tpsm = gs_bits(tex0, 20, 6), fpsm = gs_bits(frame, 24, 6);
    if (m_channel_shuffle.active) {
        const u32 code = ChannelShuffleCode();
        colour = code != 4;
        alpha = code == 4;
        return;
    }
    const u32 fbmsk = gs_bits(frame, 32, 32);
    const u32 cmask = psm_of(fpsm).formatClass == 2 ? 0x00F8F8F8u : 0x00FFFFFFu;
    const bool colour_writable = (fbmsk & cmask) != cmask;
    const bool abe = (m_prev_env.PRIM >> 6) & 1;
    const u32 tfx = gs_bits(tex0, 35, 2);
    const GSLocalMemory::psm_t& te = psm_of(tpsm);
    // Texels of alpha 0 where AEM makes black transparent: the colour decides the alpha then.
    const bool alpha_from_aem = ((m_draw_regs.texa >> 15) & 1) && te.paletteSize == 0 && te.bitsPerPixel <= 24 &&
                                abe && colour_writable && gs_bits(m_context->ALPHA, 4, 2) == 0;
    const int vmax_a = m_vt.max.c.a;
    // Black vertices cancel the texture's colour under modulate, and under the highlight modes too
    // if the vertex alpha they add is 0. Decal (1) ignores the vertex colour, so it is left out.
    if (tfx != 1 && m_vt.max.c.r == 0 && m_vt.max.c.g == 0 && m_vt.max.c.b == 0 && (tfx == 0 || vmax_a == 0)) {
        colour = alpha_from_aem;
    } else {
        colour = ((!abe || te.bitsPerPixel < 16 || (colour_writable && BlendUsesSourceColour())) &&
                  (m_texture_shuffle || colour_writable)) ||
                 alpha_from_aem;
    }
    const bool tcc = (tex0 >> 34) & 1;
    alpha = false;
    // With modulate and a vertex alpha of 0 the product is 0 whatever the texel holds, so the
    // texture's alpha is not needed.
    if (GSGetChannelMask(tpsm) == 8 || (tcc && (vmax_a != 0 || tfx != 0))) {
        const bool alpha_writable = (fbmsk & psm_of(fpsm).storedBitsMask & 0xFF000000u) !=
                                    (psm_of(fpsm).storedBitsMask & 0xFF000000u);
        alpha = (abe && colour_writable && BlendReadsSourceAlpha()) || ((test & 1) && gs_bits(test, 1, 3) >= 2) ||
                m_texture_shuffle || alpha_writable;
    }
}

// Call it once per draw: it rewrites m_draw_regs and scales m_vt in place, so a second call would
// scale them again.
GSTextureCache::Source* GSRendererHW::LookUpSource(bool need_colour, bool need_alpha, GSVector4i& region) {
    const bool linear = m_vt.filter.linear;
    const bool fst = (m_prev_env.PRIM >> 8) & 1;
    int level = 0;
    m_lod = {};
    const bool mipmapped = IsMipMapActive();
    if (mipmapped) {
        const GSVector2i levels = MipLevels(m_vt.lod_min, m_vt.lod_max, m_context->TEX1, fst);
        m_lod = levels;
        level = levels.x;
        if (level > 0) {
            // The draw samples its first level only: that level's texture, clamp and coordinates.
            m_draw_regs.tex0 = GetTex0ForMipLevel(level);
            u64& c = m_draw_regs.clamp;
            const u64 minu = gs_bits(c, 4, 10) >> level, maxu = gs_bits(c, 14, 10) >> level;
            const u64 minv = gs_bits(c, 24, 10) >> level, maxv = gs_bits(c, 34, 10) >> level;
            c = (c & ~(u64{0xFFFFFFFFF} << 4)) | minu << 4 | maxu << 14 | minv << 24 | maxv << 34;
            const float f = std::ldexp(1.0f, -level);
            m_vt.min.t.x *= f;
            m_vt.min.t.y *= f;
            m_vt.max.t.x *= f;
            m_vt.max.t.y *= f;
        }
    }
    if (GSConfig.UserHacks_EstimateTextureRegion)
        EstimateTextureRegion(m_draw_regs.clamp, m_draw_regs.tex0, fst, m_vt.max.t.x, m_vt.max.t.y, linear, level);
    const u32 tpsm = gs_bits(m_draw_regs.tex0, 20, 6);
    // Computed after the level and clamp are settled, since the region is in the chosen level's
    // texels.
    region = GetTextureMinMax(m_draw_regs.tex0, m_draw_regs.clamp, linear, true);
    const u64 frame = m_draw_regs.frame;
    need_alpha = need_alpha && (GSGetChannelMask(tpsm) & 8) != 0;
    if (psm_of(tpsm).isDepth)
        return m_tc->LookupDepthSource(true, m_draw_regs.tex0, m_draw_regs.texa, m_draw_regs.clamp, region, false,
                                       linear, frame, need_colour, need_alpha, false);
    // The levels the source's texture holds: all up to MXL when the GPU samples them, else the first alone.
    const int mxl = std::min(static_cast<int>(gs_bits(m_context->TEX1, 2, 3)), 6);
    const GSVector2i range{m_lod.x, GSConfig.hw_mipmap ? std::max(mxl, m_lod.x) : m_lod.x};
    const bool levels = mipmapped && (GSConfig.TriFilter == 2 || GSConfig.hw_mipmap);
    return m_tc->LookupSource(false, m_draw_regs.tex0, m_draw_regs.texa, m_draw_regs.clamp, region,
                              levels ? &range : nullptr, false, linear, frame, need_colour, need_alpha);
}

void GSRendererHW::UploadMipLevels(GSTextureCache::Source* src) {
    const u32 tpsm = gs_bits(m_draw_regs.tex0, 20, 6);
    if (!src || !GSConfig.hw_mipmap || !IsMipMapActive() || src->m_palette || src->m_target || psm_of(tpsm).isDepth)
        return;
    // GetTextureMinMax is not handed the coordinates, so the loop halves those in m_vt for it;
    // these copies undo that for the rest of the draw.
    const GSVertexTrace::Vertex min = m_vt.min, max = m_vt.max;
    const bool linear = m_vt.filter.linear;
    for (int level = m_lod.x + 1; level <= m_lod.y; ++level) {
        // The level's texture, clamp and coordinates, each level half the one before.
        const u64 tex0 = GetTex0ForMipLevel(level);
        // Layers count from the first level: with m_lod {2, 4}, levels 3 and 4 go to layers 1 and
        // 2.
        const int shift = level - m_lod.x;
        const u64 c = m_draw_regs.clamp;
        const u64 minu = gs_bits(c, 4, 10) >> shift, maxu = gs_bits(c, 14, 10) >> shift;
        const u64 minv = gs_bits(c, 24, 10) >> shift, maxv = gs_bits(c, 34, 10) >> shift;
        const u64 clamp = (c & ~(u64{0xFFFFFFFFF} << 4)) | minu << 4 | maxu << 14 | minv << 24 | maxv << 34;
        m_vt.min.t.x *= 0.5f;
        m_vt.min.t.y *= 0.5f;
        m_vt.max.t.x *= 0.5f;
        m_vt.max.t.y *= 0.5f;
        src->UpdateLayer(tex0, GetTextureMinMax(tex0, clamp, linear, true), shift);
    }
    m_vt.min = min;
    m_vt.max = max;
}
