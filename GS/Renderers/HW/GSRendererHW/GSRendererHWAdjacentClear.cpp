// A one-value clear of a frame and a depth buffer that lie back to back in memory, drawn once over both
// as a colour draw from the lower of the two bases.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

bool covers(const GSVector4i& r, const GSVector4i& v) {
    return r.left <= v.left && r.top <= v.top && r.right >= v.right && r.bottom >= v.bottom;
}

} // namespace

bool GSRendererHW::DropTargetInsideClear(int type, u32 bp, const GSVector4i& cleared) {
    for (GSTextureCache::Target* t : m_tc->Targets(type)) {
        if (t->Tbp() != bp) continue;
        // What it holds outside the clear lives nowhere else.
        if (!covers(cleared, t->m_valid)) return false;
        m_tc->InvalidateTargetAt(type, bp, t->Format(), 0, false);
        return true;
    }
    return true;
}

bool GSRendererHW::MergeAdjacentFrameDepthClear(bool& colour_off, bool& depth_off) {
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf, test = m_draw_regs.test;
    if (gs_bits(test, 17, 2) != 1 || ((zbuf >> 32) & 1) || m_index.tail < 2) return false;
    if (!m_vt.equal(GSVertexTrace::kEqColor) || !m_vt.equal(GSVertexTrace::kEqZ)) return false;
    const u32 fbp = gs_bits(frame, 0, 9), zbp = gs_bits(zbuf, 0, 9), fbw = gs_bits(frame, 16, 6);
    if (fbp == zbp || fbw == 0) return false;
    const u32 fpsm = gs_bits(frame, 24, 6), zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    const GSLocalMemory::psm_t &fe = psm_of(fpsm), &ze = psm_of(zpsm);
    // One value fills both only where both formats store the same bits over pages of one shape.
    if (fe.texelBits != ze.texelBits || fe.pageSize[0] != ze.pageSize[0] || fe.pageSize[1] != ze.pageSize[1])
        return false;
    const u32 zmax = ze.formatClass <= 2 ? 0xFFFFFFFFu >> (8 * ze.formatClass) : 0xFFFFFFFFu;
    const u32 colour = GetClearColour();
    if (colour != std::min(DepthVertex().Z, zmax)) return false;
    // Bits the frame keeps would be written in the depth buffer's half, which the GS writes whole.
    if (gs_bits(frame, 32, 32) & fe.storedBitsMask) return false;
    // Whole page rows of the buffer, the higher buffer's rows continuing the lower one's.
    const int pw = static_cast<int>(fe.pageSize[0]), ph = static_cast<int>(fe.pageSize[1]);
    const int width = static_cast<int>(fbw) * 64;
    if (m_r.left != 0 || m_r.right != width || m_r.top % ph != 0 || m_r.bottom % ph != 0) return false;
    const u32 lower = std::min(fbp, zbp), higher = std::max(fbp, zbp);
    const u32 per_row = static_cast<u32>(std::max(width / pw, 1));
    if ((higher - lower) % per_row != 0) return false;
    const int shift = static_cast<int>((higher - lower) / per_row) * ph;
    if (m_r.top + shift > m_r.bottom || m_r.bottom + shift > 2048) return false;
    // What the clear covers of each buffer, in its own pixels.
    const GSVector4i own = m_r;
    if (colour == 0 && !GSHasSameBlockLayout(fpsm, zpsm)) {
        // Left to the zero clear in local memory, which wants no target over the blocks.
        for (const u32 base : {fbp, zbp})
            for (const int type : {GSTextureCache::RenderTarget, GSTextureCache::DepthStencil})
                DropTargetInsideClear(type, base * 32, own);
        return false;
    }
    if (const GSDrawContext* next = NextDrawContext()) {
        const u64 nf = next->FRAME, nz = next->ZBUF, nt = next->TEST;
        // The next draw goes on drawing into the frame past the cleared rows.
        if (gs_bits(nf, 0, 9) == fbp && gs_bits(nf, 16, 6) == fbw &&
            static_cast<int>(gs_bits(next->SCISSOR, 48, 11)) >= m_r.bottom)
            return false;
        // The pair is used as frame and depth buffer next, by a draw that reads one of them.
        const bool reads = ((m_env.PRIM >> 4) & 1) || (nt & 1) || ((nt >> 14) & 1) ||
                           (((nt >> 16) & 1) && gs_bits(nt, 17, 2) != 1);
        if (gs_bits(nf, 0, 9) == fbp && gs_bits(nz, 0, 9) == zbp && reads) return false;
    }
    // The higher buffer's targets are drawn over through the lower base's.
    for (const int type : {GSTextureCache::RenderTarget, GSTextureCache::DepthStencil})
        for (GSTextureCache::Target* t : m_tc->Targets(type))
            if (t->Tbp() == higher * 32 && !covers(own, t->m_valid)) return false;
    for (const int type : {GSTextureCache::RenderTarget, GSTextureCache::DepthStencil})
        DropTargetInsideClear(type, higher * 32, own);
    SetDrawFrame(lower * 32, fbw, fpsm);
    m_draw_regs.zbuf |= u64{1} << 32;
    const GSVector4i both{0, m_r.top, width, m_r.bottom + shift};
    ReplaceWithSprite(both, {0, 0, 1, 1}, {1, 1}, both);
    colour_off = false;
    depth_off = true;
    return true;
}
