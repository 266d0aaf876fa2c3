// What the current draw does to its buffers: whether it changes the frame, whether its depth test needs
// the depth buffer, what its blend reads of the source, and whether it writes a buffer a texture reads.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSUtil/GSUtil.h"

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// The colour bits of a frame format (the 16-bit formats keep five of each eight).
u32 colour_mask_of(u32 fpsm) { return psm_of(fpsm).formatClass == 2 ? 0x00F8F8F8u : 0x00FFFFFFu; }

// Largest value a depth format holds: class 0 gives 0xFFFFFFFF, class 1 0xFFFFFF and class 2
// 0xFFFF. Higher classes skip the shift, which would otherwise reach 24 bits and more.
u32 depth_max_of(u32 zpsm) {
    const u32 cls = psm_of(zpsm | 0x30).formatClass;
    return cls <= 2 ? 0xFFFFFFFFu >> (8 * cls) : 0xFFFFFFFFu;
}

// Selectors of the GS blend (A - B) * C + D. For a, b and d, 0 is the source colour, 1 the
// destination and 2 zero; for c, 0 is source alpha, 1 destination alpha and 2 the constant fix.
struct Blend {
    u32 a, b, c, d, fix;
};
Blend blend_of(u64 alpha) {
    return {gs_bits(alpha, 0, 2), gs_bits(alpha, 2, 2), gs_bits(alpha, 4, 2), gs_bits(alpha, 6, 2),
            gs_bits(alpha, 32, 8)};
}

} // namespace

int GSRendererHW::DrawAlphaMax() {
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    return m_alpha.max;
}

// A flat sprite takes its depth from its second vertex, hence index 1 for class 3. With no indices
// it falls back to the first vertex in the buffer, so callers that need a real primitive check
// m_index.tail first.
const GSVertex& GSRendererHW::DepthVertex() const {
    const u32 k = m_vt.prim_class == 3 && m_index.tail > 1 ? 1 : 0;
    return m_vertex.buff[m_index.tail ? m_index.buff[k] : 0];
}

bool GSRendererHW::DrawChangesFrame() {
    const u64 test = m_draw_regs.test;
    // An alpha test that never passes and keeps only depth.
    if ((test & 0x300F) == 0x2001) return false;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 written = psm_of(fpsm).storedBitsMask & ~gs_bits(m_draw_regs.frame, 32, 32);
    // Blending affects colour only, so written alpha bits count as a change whatever the blend
    // does.
    if (written & 0xFF000000u) return true;
    if (written == 0) return false;
    if (!((m_prev_env.PRIM >> 6) & 1)) return true;
    const Blend b = blend_of(m_context->ALPHA);
    // From here D is the destination, and the frame changes only if (A - B) * C can be non-zero.
    // With A source, B destination and a fixed factor of 0, the result is the destination itself
    // and the draw changes nothing. Destination alpha as factor is not known here and counts as a
    // change.
    if (b.d != 1) return true;
    if (b.a == b.b) return false;
    if (b.c == 1) return true;
    if (b.c == 2) return b.fix != 0;
    if (b.c == 0) return DrawAlphaMax() != 0;
    return false;
}

// Equal Z on all vertices is required for the last case, since one vertex then speaks for the
// whole draw: 0xFFFFFF in a 24-bit buffer passes GEQUAL against any stored value.
bool GSRendererHW::DepthTestIndependentOfBuffer() {
    const u64 test = m_draw_regs.test;
    const u32 ztst = gs_bits(test, 17, 2);
    if (!((test >> 16) & 1) || !(ztst & 2)) return true;
    // GEQUAL against a value at the format's top passes whatever the buffer holds.
    return ztst == 2 && m_vt.equal(GSVertexTrace::kEqZ) && m_index.tail &&
           DepthVertex().Z >= depth_max_of(gs_bits(m_draw_regs.zbuf, 24, 6));
}

bool GSRendererHW::BlendWritesColour() const {
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 mask = colour_mask_of(fpsm);
    // Only bits the format keeps are compared: on a 16-bit frame a mask of 0xF8F8F8 already blocks
    // all colour.
    return ((m_prev_env.PRIM >> 6) & 1) && (gs_bits(m_draw_regs.frame, 32, 32) & mask) != mask;
}

bool GSRendererHW::BlendUsesSourceColour() {
    if (!BlendWritesColour()) return false;
    const Blend b = blend_of(m_context->ALPHA);
    // With a zero product only D is left, so the source colour matters just when D selects it.
    const bool zero_factor = b.a == b.b || (b.c == 2 && b.fix == 0) || (b.c == 0 && DrawAlphaMax() == 0);
    if (zero_factor) return b.d == 0;
    return b.a == 0 || b.b == 0 || b.d == 0;
}

bool GSRendererHW::BlendReadsSourceAlpha() {
    if (!BlendWritesColour()) return false;
    const Blend b = blend_of(m_context->ALPHA);
    if (b.c != 0 || b.a == b.b) return false;
    // If the draw's alpha is at most 0, the factor is a known zero and need not be read.
    return DrawAlphaMax() != 0;
}

bool GSRendererHW::DrawWritesTextureChannels() {
    // With the destination alpha test on, the shortcut is skipped and the frame's mask alone
    // decides.
    if (!((m_draw_regs.test >> 14) & 1) && !DrawChangesFrame()) return false;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6), tpsm = gs_bits(m_draw_regs.tex0, 20, 6);
    const u32 written = GSGetChannelMaskFromFrame(fpsm, gs_bits(m_draw_regs.frame, 32, 32));
    return (written & GSGetChannelMask(tpsm)) != 0;
}

// Compares base blocks and shared channels of the texture with those of the frame and depth
// buffers. A frame match counts if colour may change, a depth match unless dz rules it out or the
// caller ignores depth.
bool GSRendererHW::DrawWritesBufferAt(u32 base, bool ignore_depth) {
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf, test = m_draw_regs.test;
    const u32 tmask = GSGetChannelMask(gs_bits(m_draw_regs.tex0, 20, 6));
    const u32 fpsm = gs_bits(frame, 24, 6), zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    const bool f = gs_bits(frame, 0, 9) * 32 == base && (GSGetChannelMask(fpsm) & tmask) != 0;
    const bool z = gs_bits(zbuf, 0, 9) * 32 == base && (GSGetChannelMask(zpsm) & tmask) != 0;
    if (!f && !z) return false;
    const bool nc = !((test >> 14) & 1) && !DrawChangesFrame();
    const u32 ztst = gs_bits(test, 17, 2);
    bool dz;
    // Depth is not written here, yet a test that really compares with the buffer still counts as
    // using it, as long as the draw changes colour.
    if (!((test >> 16) & 1) || ((zbuf >> 32) & 1)) {
        dz = true;
        const bool passes_all = ztst == 2 && m_vt.equal(GSVertexTrace::kEqZ) && m_index.tail &&
                                m_vertex.buff[m_index.buff[0]].Z >= depth_max_of(zpsm);
        if ((ztst & 2) && !passes_all && !nc) dz = false;
    } else {
        // Depth is written here. It is discounted only for an untextured draw that shares its base
        // with the frame and leaves no stored frame bit masked.
        dz = !nc && gs_bits(frame, 0, 9) == gs_bits(zbuf, 0, 9) && !((m_prev_env.PRIM >> 4) & 1) &&
             (gs_bits(frame, 32, 32) & psm_of(fpsm).storedBitsMask) == 0;
    }
    if (f && !nc) return true;
    return z && !dz && !ignore_depth;
}
