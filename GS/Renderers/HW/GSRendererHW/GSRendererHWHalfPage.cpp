// Sprites of half a page each drawn as one sprite over the batch, and the half-texel shift of upscaled
// target reads that the half-pixel offset option asks for.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Replaces a batch of half-page sprites by one sprite, and separately computes the texture
// coordinate shift for reads of upscaled sources. The merge needs equal depth, since one sprite
// has one Z, and changes nothing until each pair has passed the size check. The shift is expressed
// in the units of the draw's own coordinates, 12.4 texels or S and T, and is zero where it does
// not apply.
void GSRendererHW::MergeHalfPageSprites() {
    if (!m_vt.equal(GSVertexTrace::kEqZ) || m_index.tail < 2) return;
    const GSLocalMemory::psm_t& f = GSLocalMemory::m_psm[gs_bits(m_draw_regs.frame, 24, 6)];
    const u32 hw = f.pageSize[0] / 2, hh = f.pageSize[1] / 2;
    const bool fst = (m_prev_env.PRIM >> 8) & 1;
    const u64 ctx_tex0 = m_context->TEX0;
    const float tw = static_cast<float>(1u << std::min(gs_bits(ctx_tex0, 26, 4), 10u));
    const float th = static_cast<float>(1u << std::min(gs_bits(ctx_tex0, 30, 4), 10u));
    for (u32 i = 0; i + 1 < m_index.tail; i += 2) {
        const GSVertex& a = m_vertex.buff[m_index.buff[i]];
        const GSVertex& b = m_vertex.buff[m_index.buff[i + 1]];
        u32 w = 0, h = 0;
        if (fst) {
            // UV is 12.4 fixed point: U from 0 to 512 is 32 texels, half of a 64-pixel page.
            w = static_cast<u32>(std::abs(static_cast<int>(b.U) - static_cast<int>(a.U))) / 16;
            h = static_cast<u32>(std::abs(static_cast<int>(b.V) - static_cast<int>(a.V))) / 16;
        } else {
            w = static_cast<u32>(std::fabs(b.S / b.Q - a.S / a.Q) * tw);
            h = static_cast<u32>(std::fabs(b.T / b.Q - a.T / a.Q) * th);
        }
        if (w != hw || h != hh) return;
    }
    // The traced texel bounds of the whole batch, cut to whole texels, become the single sprite's
    // source rectangle.
    const GSVector4i t{static_cast<int>(m_vt.min.t.x), static_cast<int>(m_vt.min.t.y), static_cast<int>(m_vt.max.t.x),
                       static_cast<int>(m_vt.max.t.y)};
    const u64 tex0 = m_draw_regs.tex0;
    const GSVector2i size{1 << std::min(gs_bits(tex0, 26, 4), 10u), 1 << std::min(gs_bits(tex0, 30, 4), 10u)};
    const int* s = m_context->scissor_px;
    ReplaceWithSprite(m_r, t, size, {s[0], s[1], s[2], s[3]});
}

// Gives the shift in the first two components, zero unless option 2 or 3 meets an upscaled source
// in an ordinary draw that has vertices.
GSVector4 GSRendererHW::ComputeHalfTexelShift(const GSTextureCache::Source* src) const {
    const u8 option = GSConfig.UserHacks_HalfPixelOffset;
    if ((option != 2 && option != 3) || GSConfig.upscale_multiplier == 1.0f || m_scaled_source || !src ||
        src->m_scale == 1.0f || m_shuffle.kind != kShuffleNone || m_vertex.tail == 0)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const GSVertex& v0 = m_vertex.buff[0];
    if ((m_prev_env.PRIM >> 8) & 1) {
        const bool linear = m_vt.filter.linear;
        const float scale = src->m_scale;
        float s = 0.0f;
        // The first vertex stands for the draw. Eight is half a texel; option 2 takes off half an
        // upscaled texel, so scale 4 gives 8 - 2 = 6.
        if (v0.U == 8 && !linear) s = option == 3 ? 8.0f : 8.0f - 8.0f / scale;
        else if (linear && v0.U == 16) s = option == 3 ? 16.0f : 16.0f - 16.0f / scale;
        else if (m_vt.min.p.x == -0.5f) s = 8.0f;
        return {s, s, 0.0f, 0.0f};
    }
    // One shift serves every vertex, and its size in S and T depends on Q, so Q must not vary.
    if (!m_vt.equal(GSVertexTrace::kEqQ)) return {0.0f, 0.0f, 0.0f, 0.0f};
    const u64 tex0 = m_draw_regs.tex0;
    // Half a texel before the divide by Q: with Q at 1 and a 512-wide texture, 0.5 / 512.
    return {v0.Q * 0.5f / static_cast<float>(1u << std::min(gs_bits(tex0, 26, 4), 10u)),
            v0.Q * 0.5f / static_cast<float>(1u << std::min(gs_bits(tex0, 30, 4), 10u)), 0.0f, 0.0f};
}
