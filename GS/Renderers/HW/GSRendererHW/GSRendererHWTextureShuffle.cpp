// Draws that move the 16-bit halves of 32-bit pixels: 16-bit sprites (or quads) into a 16-bit frame whose
// texels lie 8 pixels from the pixels they are drawn over, recognised before the texture is looked up and
// judged again once it is known.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>
#include <cmath>

namespace {

// Compares the pixel a sprite starts at with the texel it reads there, and takes a distance of 8
// within each 16 as the sign of a shuffle. DetectTextureShuffle runs first, from registers and
// vertices alone, and records in m_texture_shuffle_rule whether the stronger test matched.
// ReviseTextureShuffle reads that flag once the source is known, so both calls must concern the
// same draw.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

constexpr u32 kRegionRepeat = 3;

// A mask of the form 2^k - 1.
bool low_bits_mask(u32 v) { return (v & (v + 1)) == 0; }

} // namespace

// Rounds to whole pixels and texels: an X 120 sixteenths past the offset is 7.5 and gives 8. U
// adds 9 instead of 8, so 119 gives 8 too.
GSRendererHW::SpriteTexels GSRendererHW::SpriteTexelEdges(const GSVertex& a, const GSVertex& b) const {
    const u32 ofx = gs_bits(m_context->XYOFFSET, 0, 16);
    SpriteTexels s;
    s.x0 = (static_cast<int>(a.X) - static_cast<int>(ofx) + 8) >> 4;
    s.x1 = (static_cast<int>(b.X) - static_cast<int>(ofx) + 8) >> 4;
    if ((m_prev_env.PRIM >> 8) & 1) {
        s.u0 = (static_cast<int>(a.U) + 9) >> 4;
        s.u1 = (static_cast<int>(b.U) + 9) >> 4;
    } else {
        const float tw = std::ldexp(1.0f, static_cast<int>(std::min(gs_bits(m_draw_regs.tex0, 26, 4), 10u)));
        float u0 = a.S / b.Q * tw, u1 = b.S / b.Q * tw;
        // The larger edge is pushed up before truncation, so 15.5 gives 16. A sprite's Q is its
        // second vertex's, hence b.Q for both edges.
        if (u0 > u1) u0 += 0.6f;
        else u1 += 0.6f;
        s.u0 = static_cast<int>(std::clamp(u0, 1.0f, 2048.0f));
        s.u1 = static_cast<int>(std::clamp(u1, 1.0f, 2048.0f));
    }
    return s;
}

// The flag is cleared before any early return, so a draw that fails here does not inherit the last
// draw's answer.
bool GSRendererHW::DetectTextureShuffle(bool colour_off) {
    m_texture_shuffle_rule = false;
    if (colour_off || !m_texture_needed) return false;
    return DetectSixteenBitShuffle() || IsEightBitRegionCopy();
}

bool GSRendererHW::DetectSixteenBitShuffle() {
    const u64 frame = m_draw_regs.frame, tex0 = m_draw_regs.tex0, clamp = m_draw_regs.clamp;
    const u32 tpsm = gs_bits(tex0, 20, 6), fpsm = gs_bits(frame, 24, 6);
    const u32 aligned = GSLocalMemory::IsPageAlignedMask(tpsm, m_r);
    const u32 cls = m_vt.prim_class;
    const u32 n = m_index.tail;
    if (!(aligned & 0xF0) && !(aligned & 0xF000)) return false;
    if (!((m_draw_regs.zbuf >> 32) & 1) || psm_of(fpsm).bitsPerPixel != 16 || psm_of(tpsm).bitsPerPixel > 16)
        return false;
    const bool sprites = cls == 3 && n >= 2;
    if (!sprites && !(cls == 2 && n % 6 == 0 && n >= 12 && TrianglesFormQuads())) return false;
    const GSVertex* a = nullptr;
    const GSVertex* b = nullptr;
    if (sprites) {
        a = &m_vertex.buff[m_index.buff[0]];
        b = &m_vertex.buff[m_index.buff[1]];
    } else if (!FetchPrimitiveVertices(m_vertex.buff.data(), m_index.buff.data(), a, b)) {
        return false;
    }
    const u32 fbmsk = gs_bits(frame, 32, 32);
    const u32 wms = gs_bits(clamp, 0, 2), wmt = gs_bits(clamp, 2, 2);
    const bool tex16 = psm_of(tpsm).bitsPerPixel == 16;
    const bool region = (wms & 2) || (wmt & 2);
    bool shuffle = false;
    bool decided = false;
    // TBW counts 64-pixel units and a sprite has two indices, so a 640-pixel texture (TBW 10)
    // needs 20 indices, one sprite per unit. FBP counts pages of 32 blocks, hence the product
    // compared with TBP.
    if (tex16 && (n >= 2 * gs_bits(tex0, 14, 6) || gs_bits(tex0, 0, 14) == gs_bits(frame, 0, 9) * 32 || region)) {
        const SpriteTexels s = SpriteTexelEdges(*a, *b);
        // In region repeat the minimum is an AND mask on the texel position: 0x3F7 drops the bit
        // worth 8, while a plain 0x3FF merely wraps.
        const bool pattern = wms == kRegionRepeat && wmt == kRegionRepeat &&
                             (!low_bits_mask(gs_bits(clamp, 4, 10)) || !low_bits_mask(gs_bits(clamp, 24, 10)));
        // The mask also handles texels to the left: u0 = 0 over x0 = 8 gives -8 & 15 = 8.
        if (((s.u0 - s.x0) & 15) == 8 || pattern) {
            // The texels of one 16-bit pixel half sit 8 pixels off the 32-bit pixel drawn over.
            m_texture_shuffle_rule = true;
            shuffle = decided = true;
        }
    }
    // Without the stronger match, the frame must be unmasked and each sprite or quad must show the
    // 8-pixel distance; one that does not ends the search.
    if (!decided) {
        shuffle = fbmsk == 0;
        if (shuffle) {
            const u32 step = sprites ? 2 : 6;
            for (u32 i = 0; i + step <= n && shuffle; i += step) {
                const GSVertex* p = &m_vertex.buff[m_index.buff[i]];
                const GSVertex* q = &m_vertex.buff[m_index.buff[i + 1]];
                if (!sprites && !FetchPrimitiveVertices(m_vertex.buff.data(), m_index.buff.data() + i, p, q)) {
                    shuffle = false;
                    break;
                }
                const SpriteTexels s = SpriteTexelEdges(*p, *q);
                if (((s.u0 - s.x0) & 15) != 8 || s.u0 == s.x0) shuffle = false;
            }
        }
    }
    return shuffle;
}

// Can withdraw a shuffle but does not introduce one; with no source the earlier answer stands.
bool GSRendererHW::ReviseTextureShuffle(bool shuffle, const GSTextureCache::Source* src) {
    if (!shuffle || !src) return shuffle;
    const u64 frame = m_draw_regs.frame, tex0 = m_draw_regs.tex0;
    const u32 fbp = gs_bits(frame, 0, 9) * 32, fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    const u32 tbp = gs_bits(tex0, 0, 14), tpsm = gs_bits(tex0, 20, 6);
    const GSTextureCache::Target* t = src->m_from_target;
    bool overlaps = false;
    if (t) {
        const u32 start = GSLocalMemory::GetStartBlockAddress(fbp, fbw, fpsm, m_r);
        u32 end = GSLocalMemory::GetEndBlockAddress(fbp, fbw, fpsm, m_r);
        // GS memory has 0x4000 blocks and addresses wrap: a range from 0x3F00 to 0x00FF ends at
        // 0x40FF here.
        if (end < start) end += 0x4000;
        overlaps = t->Tbp() >= start && t->Tbp() <= end;
    }
    if (psm_of(tpsm).bitsPerPixel != 16 && !overlaps) return false;
    if (t && psm_of(t->Format()).bitsPerPixel != 16) return true;
    if (m_skip != 0) return true;
    const bool own = tbp == fbp;
    if (m_texture_shuffle_rule && own) return true;
    const bool src_alpha = t ? (t->m_valid_alpha_low || t->m_valid_alpha_high) : src->m_alpha_max != 0;
    // Reading from somewhere other than the frame is accepted just for an opaque, masked draw
    // without linear minification whose source has no alpha to offer.
    return m_texture_shuffle_rule && !own && IsOpaque() &&
           !((m_context->TEX1 >> 6) & 1) && !src_alpha && gs_bits(frame, 32, 32) != 0;
}
