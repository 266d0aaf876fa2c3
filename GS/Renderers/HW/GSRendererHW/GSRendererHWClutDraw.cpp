// Draws into the memory a palette is loaded from: told apart so that they can be drawn on the CPU into local
// memory, where the next palette load reads them.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// The colour bits a frame format stores, without alpha; 16-bit formats keep the top five bits of
// each channel.
u32 colour_bits_of(u32 fpsm) { return psm_of(fpsm).formatClass == 2 ? 0xF8F8F8u : 0xFFFFFFu; }

} // namespace

bool GSRendererHW::IsClutDrawForCPU() {
    if (m_channel_shuffle.active || m_shuffle.kind || (m_draw_regs.test & 1)) return false;
    const u64 frame = m_draw_regs.frame;
    const u32 fpsm = gs_bits(frame, 24, 6), fbmsk = gs_bits(frame, 32, 32);
    // With blending on, the draw passes only if FBMSK protects all stored colour bits, as
    // 0x00FFFFFF does; one writable colour bit rejects it.
    if (((m_prev_env.PRIM >> 6) & 1) && (fbmsk & colour_bits_of(fpsm)) != colour_bits_of(fpsm)) return false;
    if (gs_bits(frame, 16, 6) != 1 || gs_bits(m_context->TEX1, 2, 3) != 0 || !((m_draw_regs.zbuf >> 32) & 1) ||
        !m_vt.equal(GSVertexTrace::kEqZ))
        return false;
    // Points and lines are accepted here without comparing the palette's base; only sprites go on
    // to that check.
    if (m_vt.prim_class <= 1) return true;
    if (m_vt.prim_class != 3) return false;
    // The palette's base in the frame's page or the next one.
    const u32 cbp = m_mem.clut().GetCLUTCBP(), fbp = gs_bits(frame, 0, 9) * 32;
    // Both bases count blocks, 32 to a page: frame page 10 starts at 320 and accepts palette bases
    // 320 to 383.
    return cbp >= fbp && cbp < fbp + 64;
}

int GSRendererHW::DecideClutDraw() {
    if (m_channel_shuffle.active || m_shuffle.kind) return 0;
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf, test = m_draw_regs.test, tex0 = m_draw_regs.tex0;
    const u32 fpsm = gs_bits(frame, 24, 6), fbw = gs_bits(frame, 16, 6), fbp = gs_bits(frame, 0, 9);
    const u32 cls = m_vt.prim_class;
    if (!((zbuf >> 32) & 1) && cls != 0) {
        const bool never = (test & 1) && gs_bits(test, 1, 3) == 0;
        const u32 afail = gs_bits(test, 12, 2);
        // An unmasked depth buffer is tolerated only when the alpha test always fails and its fail
        // mode writes no depth. Mode 1 writes the frame alone; mode 3 also leaves out alpha in
        // PSMCT32, which would leave palette entries incomplete.
        if (!(never && (afail == 1 || (afail == 3 && fpsm != PSMCT32)))) return 0;
    }
    if (!m_vt.equal(GSVertexTrace::kEqZ) || gs_bits(m_context->TEX1, 2, 3) != 0) return 0;
    const u64 pmode = PrivReg(0x00);
    const bool shown1 = (pmode & 1) && gs_bits(PrivReg(0x70), 0, 9) == fbp;
    const bool shown2 = (pmode & 2) && gs_bits(PrivReg(0x90), 0, 9) == fbp;
    if (shown1 || shown2) return 0;
    const bool tme = (m_prev_env.PRIM >> 4) & 1;
    const u32 tbp = gs_bits(tex0, 0, 14), tbw = gs_bits(tex0, 14, 6), tpsm = gs_bits(tex0, 20, 6);
    if (tme) {
        const bool displayed = ((pmode & 1) && gs_bits(PrivReg(0x70), 0, 9) * 32 == tbp) ||
                               ((pmode & 2) && gs_bits(PrivReg(0x90), 0, 9) * 32 == tbp);
        if (displayed && !(m_mem.clut().GetWriteState() & 2)) return 0;
        if ((fbw != 1 && tbw == fbw) || psm_of(tpsm).paletteSize != 0) return 0;
    }
    // The palette's format has the frame's bits per pixel.
    const u32 cpsm = gs_bits(tex0, 51, 4);
    if (psm_of(cpsm).bitsPerPixel != psm_of(fpsm).bitsPerPixel) return 0;
    const GSLocalMemory::psm_t& fe = psm_of(fpsm);
    const float pw = static_cast<float>(fe.pageSize[0]), ph = static_cast<float>(fe.pageSize[1]);
    if (m_vt.min.p.x < 0 || m_vt.min.p.y < 0 || m_vt.min.p.x > pw || m_vt.min.p.y > ph) return 0;
    // A point covers the pixel at its own coordinate, so points at x 0 to 15 have a maximum of 15
    // and need one more to give the width 16 accepted below.
    const int extra = cls == 0 ? 1 : 0;
    const int max_x = static_cast<int>(m_vt.max.p.x) + extra;
    if (max_x != 8 && max_x != 16 && max_x != 32 && max_x != 64) return 0;
    const float w = m_vt.max.p.x - m_vt.min.p.x, h = m_vt.max.p.y - m_vt.min.p.y;
    // Eight points in a row span only 7, so that is enough width even when the height is zero.
    if (!(w >= 7 || h >= 1)) return 0;
    // A draw exactly one page wide may have any height; a narrower one must be no taller than a
    // page.
    if (!(w == pw || (h <= ph && w < pw))) return 0;
    if (!tme) return 1;
    const GSVector4i region = GetTextureMinMax(tex0, m_draw_regs.clamp, m_vt.filter.linear, true);
    if (WasUploadedThisDraw(region)) return 1;
    // The texture as a target holds it: local memory is brought up to date first.
    const u64 bitbltbuf = u64{tbp} | u64{tbw} << 16 | u64{tpsm} << 24;
    // The texture's base, width and format sit in the source fields of BITBLTBUF, as for a
    // transfer out of local memory. This comes last, so a rejected draw never asks for it.
    InvalidateLocalMem(bitbltbuf, region, false);
    return 1;
}
