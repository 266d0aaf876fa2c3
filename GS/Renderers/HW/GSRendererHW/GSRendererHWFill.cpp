// Constant fills: draws that write one value over their rectangle, and the value they write.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

namespace {

// Decides from registers and traced vertices whether a draw lays one value over its area, and
// works out that value as the frame's format keeps it. Classification weighs tests, fog, blending
// and the write mask; the colour comes from one vertex, then goes through a zeroing blend, FBA and
// the format's precision.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// The blend gives zero colour: only the source alpha is left of it.
bool blend_gives_zero(u64 alpha) {
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    return d == 2 && ((a == 2 && b == 2) || (c == 2 && gs_bits(alpha, 32, 8) == 0));
}

} // namespace

// Returns 0 for no constant fill, 1 when the source reaches every stored bit unchanged, and 2 when
// a blend or a write mask still shapes the result.
u8 GSRendererHW::ClassifyConstantFill() {
    const u64 prim = m_prev_env.PRIM, test = m_draw_regs.test;
    const u32 cls = m_vt.prim_class;
    if (cls == 2) {
        if ((prim & 7) != 3 || m_index.tail == 0 || m_index.tail % 6 != 0 || !TrianglesFormQuads()) return 0;
    } else if (cls != 3) {
        return 0;
    }
    if (((prim >> 4) & 1) || (m_prev_env.SCANMSK & 2) || (test & 1) || ((test >> 14) & 1)) return 0;
    if (((test >> 16) & 1) && gs_bits(test, 17, 2) != 1) return 0;
    // Two indices here mean one sprite, which is flat and takes its second vertex's colour, so
    // differing vertex colours do no harm.
    if ((m_vt.eq & GSVertexTrace::kEqColor) != GSVertexTrace::kEqColor && m_index.tail != 2) return 0;
    if (((prim >> 5) & 1) && m_vt.min.p.f != 255.0f) return 0;
    if ((prim >> 6) & 1) {
        const u64 alpha = m_context->ALPHA;
        const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
        const u32 fix = gs_bits(alpha, 32, 8);
        // The blend is (A - B) * C / 128 + D; with FIX at 128, (Cs - Cd) * 1 + Cd is Cs again.
        const bool keeps_source = (a == b && d == 0) || (c == 2 && fix == 0 && d == 0) ||
                                  (a == 0 && c == 2 && b == d && fix == 128);
        if (!keeps_source) return 2;
    }
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    return (gs_bits(m_draw_regs.frame, 32, 32) & psm_of(fpsm).storedBitsMask) == 0 ? 1 : 2;
}

u32 GSRendererHW::GetClearColour() const {
    if (m_index.tail == 0) return 0;
    // The provoking vertex of the first primitive.
    const u32 k = m_vt.prim_class == 2 ? 2 : (m_vt.prim_class >= 1 && m_index.tail > 1 ? 1 : 0);
    const GSVertex& v = m_vertex.buff[m_index.buff[k]];
    u32 colour = u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24;
    if (((m_prev_env.PRIM >> 6) & 1) && blend_gives_zero(m_context->ALPHA)) colour &= 0xFF000000u;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 cls = psm_of(fpsm).formatClass;
    if (cls == 1) return colour & 0xFFFFFFu;
    if (m_context->FBA & 1) colour |= 0x80000000u;
    // Five bits a channel and one of alpha survive: 0x40123456 becomes 0x00103050.
    if (cls == 2) colour &= 0x80F8F8F8u;
    return colour;
}
