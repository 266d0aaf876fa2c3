// Small sprites drawn on the CPU straight into local memory (for games that read the result back at
// once): texture fetch, modulation, the GS blend, clamping and FBMSK on 32-bit pixels.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr u32 kPrimTriStrip = 4, kPrimSprite = 6;

// Channel 0 is the lowest byte and 3 the alpha: channel(0x80402010, 1) is 0x20.
u32 channel(u32 c, int i) { return (c >> (8 * i)) & 0xFF; }

} // namespace

// Tests only, changing nothing: it admits the draws that the plain loop of RenderSpriteOnCPU can
// reproduce, which has one colour, no depth test and one texel per pixel.
bool GSRendererHW::IsCPUSpriteCandidate() {
    const GSVector4i& r = m_r;
    const int w = r.width(), h = r.height();
    if ((r.left & 1) || (r.top & 1) || (w & 1) || (h & 1) || w > 64 || h > 64) return false;
    const u64 prim = m_prev_env.PRIM;
    const u32 type = prim & 7;
    const bool tme = (prim >> 4) & 1, fst = (prim >> 8) & 1;
    // A strip's vertices may differ in colour, Q or Z, and the CPU loop interpolates none of them,
    // so they must be equal. A sprite is flat in these already.
    if (type != kPrimSprite) {
        if (((prim >> 3) & 1) && !m_vt.equal(GSVertexTrace::kEqColor)) return false;
        if (tme && !fst && !m_vt.equal(GSVertexTrace::kEqQ)) return false;
        if (!m_vt.equal(GSVertexTrace::kEqZ)) return false;
    }
    const u32 cls = m_vt.prim_class;
    // Exactly one rectangle: a strip of four vertices or a sprite of two.
    if (!((cls == 2 && type == kPrimTriStrip && m_vertex.tail == 4) || (cls == 3 && type == kPrimSprite && m_vertex.tail == 2)))
        return false;
    const u64 test = m_draw_regs.test;
    const bool zte = (test >> 16) & 1, ate = test & 1;
    const u32 ztst = gs_bits(test, 17, 2);
    // Depth tests 2 and 3 compare with the depth buffer, which the CPU loop doesn't read.
    if (zte && ztst >= 2) return false;
    const bool depth_alone = (zte && ztst == 1) || (ate && gs_bits(test, 1, 3) == 0 && gs_bits(test, 12, 2) != 2) || !zte ||
                             ((m_draw_regs.zbuf >> 32) & 1);
    if (!depth_alone || gs_bits(m_draw_regs.frame, 24, 6) != PSMCT32) return false;
    if (!tme) return true;
    const u64 tex0 = m_draw_regs.tex0;
    if (gs_bits(tex0, 20, 6) != PSMCT32 || IsMipMapDraw()) return false;
    const float tw = static_cast<float>(1u << std::min(gs_bits(tex0, 26, 4), 10u));
    const float th = static_cast<float>(1u << std::min(gs_bits(tex0, 30, 4), 10u));
    const float du = m_vt.max.t.x - m_vt.min.t.x, dv = m_vt.max.t.y - m_vt.min.t.y;
    // The texture must start near its origin and map one texel to one pixel, within 1. Coordinates
    // 0.5 to 31.5 on a 32-texel texture span 31: a 32-pixel sprite passes, a 64-pixel one fails.
    return std::fabs(m_vt.min.t.x) <= 1.0f && std::fabs(m_vt.min.t.y) <= 1.0f && std::fabs(du - tw) <= 1.0f &&
           std::fabs(dv - th) <= 1.0f && std::fabs(du - static_cast<float>(w)) <= 1.0f &&
           std::fabs(dv - static_cast<float>(h)) <= 1.0f;
}

// Expects a draw that IsCPUSpriteCandidate accepts. The order matters: the texture's newest texels
// go to memory before the loop reads them, and the cache hears of the written rectangle only after
// the loop has written it.
void GSRendererHW::RenderSpriteOnCPU() {
    const u64 prim = m_prev_env.PRIM;
    const bool tme = (prim >> 4) & 1, abe = (prim >> 6) & 1;
    u32 colour = 0;
    // The last index picks the vertex whose colour serves the whole sprite; without indices the
    // colour stays 0.
    if (m_index.tail) {
        const GSVertex& v = m_vertex.buff[m_index.buff[m_index.tail - 1]];
        colour = u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24;
    }
    const int w = m_r.width() % 4096, h = m_r.height() % 4096;
    const int x0 = m_r.left % 2048, y0 = m_r.top % 2048;
    // Rounds down to an even texel: 3.7 / 2 truncates to 1 and gives 2. The mask keeps the result
    // between 0 and 2046.
    const int tx0 = (2 * static_cast<int>(m_vt.min.t.x / 2.0f)) & 0x7FE;
    const int ty0 = (2 * static_cast<int>(m_vt.min.t.y / 2.0f)) & 0x7FE;
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    const u32 tbp = gs_bits(tex0, 0, 14), tbw = gs_bits(tex0, 14, 6);
    const u32 fbp = gs_bits(frame, 0, 9) * 32, fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    // The texels come from local memory: what targets hold of them goes there first.
    if (tme) m_tc->InvalidateLocalMem(tbp, tbw, gs_bits(tex0, 20, 6), {tx0, ty0, tx0 + w, ty0 + h}, false);
    const u32 fbmsk = gs_bits(frame, 32, 32);
    const u32 colour_bits = GSLocalMemory::m_psm[fpsm].formatClass == 2 ? 0x00F8F8F8u : 0x00FFFFFFu;
    // With all colour bits masked the blend can't show, and since alpha is never blended here, it
    // is skipped. In a 16-bit format only the top five bits of each channel count.
    const bool blend = abe && (fbmsk & colour_bits) != colour_bits;
    // Without a mask or a blend the old pixel has no effect, so its read is saved and 0 stands in
    // for it.
    const bool read_cd = fbmsk != 0 || blend;
    const u64 alpha = m_context->ALPHA;
    const u32 sel_a = gs_bits(alpha, 0, 2), sel_b = gs_bits(alpha, 2, 2), sel_c = gs_bits(alpha, 4, 2),
              sel_d = gs_bits(alpha, 6, 2), fix = gs_bits(alpha, 32, 8);
    const bool modulate = gs_bits(tex0, 35, 2) == 0, tcc = (tex0 >> 34) & 1;
    const bool cclamp = m_prev_env.COLCLAMP & 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            u32 cs = colour;
            if (tme) {
                const u32 t = m_mem.ReadPixelOf(PSMCT32, tx0 + x, ty0 + y, tbp, tbw);
                cs = t;
                if (modulate) {
                    cs = 0;
                    // A vertex value of 128 means 1.0: 200 * 160 >> 7 is 250, while 200 * 255 >> 7
                    // is 398 and saturates to 255.
                    for (int i = 0; i < 4; ++i) cs |= std::min<u32>((channel(t, i) * channel(colour, i)) >> 7, 255) << (8 * i);
                }
                // With TCC at 0 the texture's alpha is not used and the vertex alpha takes its
                // place.
                if (!tcc) cs = (cs & 0x00FFFFFFu) | (colour & 0xFF000000u);
            }
            const int px = x0 + x, py = y0 + y;
            const u32 cd = read_cd ? m_mem.ReadPixelOf(fpsm, px, py, fbp, fbw) : 0;
            u32 out = cs;
            if (blend) {
                const u32 pick[3] = {cs, cd, 0};
                const u32 c = sel_c == 0 ? channel(cs, 3) : sel_c == 1 ? channel(cd, 3) : fix;
                out = cs & 0xFF000000u;
                for (int i = 0; i < 3; ++i) {
                    // Selector 3 means zero, like 2, and must not index the three-entry array.
                    const int a = sel_a < 3 ? static_cast<int>(channel(pick[sel_a], i)) : 0;
                    const int b = sel_b < 3 ? static_cast<int>(channel(pick[sel_b], i)) : 0;
                    const int d = sel_d < 3 ? static_cast<int>(channel(pick[sel_d], i)) : 0;
                    // The factor counts 128 as 1.0: Cs 200, Cd 100 and C 64 in (Cs - Cd) * C + Cd
                    // give 100 + (6400 >> 7) = 150. The difference can be negative, hence signed
                    // arithmetic.
                    int v = d + (((a - b) * static_cast<int>(c)) >> 7);
                    // Without COLCLAMP the value wraps to eight bits: 300 becomes 44 and -1
                    // becomes 255.
                    v = cclamp ? std::clamp(v, 0, 255) : (v & 0xFF);
                    out |= static_cast<u32>(v) << (8 * i);
                }
            }
            // Bits set in FBMSK keep the frame's old value, in alpha as well as colour.
            out = (out & ~fbmsk) | (cd & fbmsk);
            m_mem.WritePixelOf(fpsm, px, py, out, fbp, fbw);
        }
    }
    // Targets over the frame would otherwise go on showing their old pixels.
    m_tc->InvalidateVideoMem(fbp, fbw, fpsm, m_r, true);
}
