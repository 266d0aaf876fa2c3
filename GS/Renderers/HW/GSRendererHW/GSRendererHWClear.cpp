// Draws that only clear: one colour (and one depth) over the whole of their targets become device clears,
// and a clear of a frame and a depth buffer sharing one base with one value is drawn once, as colour.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>
#include <bit>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

bool covers(const GSVector4i& r, const GSVector4i& v) {
    return r.left <= v.left && r.top <= v.top && r.right >= v.right && r.bottom >= v.bottom;
}

} // namespace

// Accepts only a sprite draw with constant RGBA and Z. When it returns false, the registers and
// depth_off are as they were.
bool GSRendererHW::MergeFrameDepthSameBase(bool& depth_off) {
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf;
    if (m_vt.prim_class != 3 || gs_bits(frame, 0, 9) != gs_bits(zbuf, 0, 9) || ((zbuf >> 32) & 1)) return false;
    if ((m_vt.eq & 0xFFFF) != 0xFFFF || !m_vt.equal(GSVertexTrace::kEqZ) || m_index.tail < 2) return false;
    // ZBUF stores just the low four bits of its format, so 0x30 completes the code: 1 becomes
    // 0x31, the 24-bit depth format.
    const u32 fpsm = gs_bits(frame, 24, 6), zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    if (psm_of(fpsm).texelBits != psm_of(zpsm).texelBits || psm_of(fpsm).texelBits != 32) return false;
    const GSVertex& v = m_vertex.buff[m_index.buff[1]];
    // Packed as a 32-bit pixel lies in memory: R 0x11, G 0x22, B 0x33, A 0x44 give 0x44332211,
    // which Z must equal.
    const u32 colour = u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24;
    if (colour != v.Z) return false;
    // Both write the same words: the colour write alone does it.
    m_draw_regs.zbuf |= u64{1} << 32;
    depth_off = true;
    return true;
}

// On success one write is masked in its register and its flag set, while the other flag is
// cleared. On false, neither registers nor flags have changed.
bool GSRendererHW::DropDuplicateFrameDepthWrite(bool& colour_off, bool& depth_off) {
    u64& frame = m_draw_regs.frame;
    u64& zbuf = m_draw_regs.zbuf;
    if (gs_bits(frame, 0, 9) != gs_bits(zbuf, 0, 9) || ((zbuf >> 32) & 1) || m_index.tail == 0) return false;
    const u32 fpsm = gs_bits(frame, 24, 6), zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    const u32 fbmsk = gs_bits(frame, 32, 32);
    enum class Drop { None, Colour, Depth };
    const Drop drop = [&] {
        // The colour reaches bits the depth buffer holds: one of the two writes is the one that counts.
        const u32 written = GSGetChannelMaskFromFrame(fpsm, fbmsk);
        if ((written & GSGetChannelMask(zpsm)) == 0) return Drop::Depth;
        const u32 colour = GetClearColour(), z = DepthVertex().Z;
        const GSLocalMemory::psm_t &fe = psm_of(fpsm), &ze = psm_of(zpsm);
        // ORing the coordinates tests both at once: a corner at (32, 0) gives 32, off the 64-pixel
        // grid, so both writes stay unless both values are zero and the formats differ in bits per
        // pixel.
        if ((colour != 0 || z != 0 || fe.bitsPerPixel == ze.bitsPerPixel) && ((m_r.left | m_r.top) & 63) != 0)
            return Drop::None;
        bool deep = false;
        // Tbp() counts blocks while ZBP counts pages of 32 blocks, so page 70 is compared as 2240.
        for (GSTextureCache::Target* t : m_tc->Targets(GSTextureCache::DepthStencil))
            if (t->Tbp() == gs_bits(zbuf, 0, 9) * 32 && t->m_valid.bottom >= m_r.bottom) deep = true;
        // Masked bits do not count: a 32-bit frame with FBMSK 0xFF000000 changes 24 bits, fewer
        // than a 32-bit depth buffer holds, so the colour write is dropped.
        const u32 colour_bits = static_cast<u32>(std::popcount(fe.storedBitsMask & ~fbmsk));
        return deep || colour_bits < ze.bitsPerPixel ? Drop::Colour : Drop::Depth;
    }();
    if (drop == Drop::None) return false;
    if (drop == Drop::Colour) {
        frame |= u64{0xFFFFFFFFu} << 32;
        colour_off = true;
        depth_off = false;
    } else {
        zbuf |= u64{1} << 32;
        colour_off = false;
        depth_off = true;
    }
    return true;
}

// Every check comes before the first clear, so a false return leaves both targets untouched for a
// normal draw.
bool GSRendererHW::ClearTargetsDirectly(GSTextureCache::Target* rt, GSTextureCache::Target* ds) {
    const u64 prim = m_prev_env.PRIM, test = m_draw_regs.test, frame = m_draw_regs.frame;
    if (m_vt.prim_class != 3 || m_texture_needed || ((prim >> 5) & 1) || (m_vt.eq & 0xFFFF) != 0xFFFF ||
        !m_vt.equal(GSVertexTrace::kEqZ) || m_index.tail < 2)
        return false;
    if ((test & 1) || ((test >> 14) & 1) || (((prim >> 6) & 1) && !IsOpaque())) return false;
    const u32 fpsm = gs_bits(frame, 24, 6);
    const u32 cls = psm_of(fpsm).formatClass;
    if (rt) {
        // A device clear fills the whole texture, so a draw over the top half of the valid area
        // must not become one: the lower half would be lost.
        if (gs_bits(frame, 32, 32) != 0 || !covers(m_r, rt->m_valid)) return false;
        // Dithering would change a 16-bit colour pixel by pixel.
        if ((m_prev_env.DTHE & 1) && GSConfig.dithering_ps2 != 0 && cls == 2 && m_prev_env.DIMX != 0) return false;
    }
    const bool zwrite = !((m_draw_regs.zbuf >> 32) & 1) && ((test >> 16) & 1);
    if (ds && zwrite && (gs_bits(test, 17, 2) != 1 || !covers(m_r, ds->m_valid))) return false;
    if (!rt && !(ds && zwrite)) return false;
    const GSVertex& v = m_vertex.buff[m_index.buff[1]];
    if (rt) {
        u32 colour = u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24;
        if (m_context->FBA & 1) colour |= 0x80000000u;
        // A 16-bit frame keeps five bits per colour and one of alpha: 0xFF123456 becomes
        // 0x80103050.
        if (cls == 2) colour &= 0x80F8F8F8u;
        if (cls == 1) colour = (colour & 0xFFFFFFu) | 0x80000000u;
        Device().ClearRenderTarget(rt->m_texture, colour);
        // Pending updates are older than this clear and would overwrite it if applied later.
        rt->m_dirty.clear();
        if (cls != 1) {
            const int a = static_cast<int>(colour >> 24);
            rt->m_alpha_min = rt->m_alpha_max = cls == 2 ? (a & 0x80) : a;
            rt->m_alpha_range = false;
        }
    }
    if (ds && zwrite) {
        const u32 zcls = psm_of(gs_bits(m_draw_regs.zbuf, 24, 6) | 0x30).formatClass;
        const u32 zmax = zcls <= 2 ? 0xFFFFFFFFu >> (8 * zcls) : 0xFFFFFFFFu;
        // Depth is scaled by 2^-32 whatever the format, so a 24-bit buffer's largest value,
        // 0xFFFFFF, clears to about 0.0039, not 1.
        Device().ClearDepth(ds->m_texture, static_cast<float>(std::min(v.Z, zmax)) * 0x1p-32f);
        ds->m_dirty.clear();
    }
    return true;
}
