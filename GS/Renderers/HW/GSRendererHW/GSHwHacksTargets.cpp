// Render fixes that work on the texture cache's targets: clears of fixed targets in place of a draw, and
// strip sprites widened over the display or drawn on the CPU.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>
#include <cmath>

// Recognises particular draws by their register values and acts on cached targets, on the batch or
// through the CPU rasterizer instead. The look-up here only finds a target, so a hook must make
// one itself or do without on null. It passes m_r along, which is why ShouldSkipDraw computes the
// draw rectangle before calling a skip hook. A skip hook that returns true leaves the skip count
// to decide the draw, while false lets it through at once.
GSTextureCache::Target* GSRendererHW::FindHookTarget(u32 bp, u32 bw, u32 psm, int type) {
    const u64 key = GSTextureCache::MakeTex0(bp, bw, psm);
    return m_tc->LookupTarget(key, GetValidSize(nullptr, false), GetTextureScaleFactor(), type, false, 0, false, true,
                              true, m_r, false, false, false, nullptr, nullptr, -1);
}

bool GSRendererHW::HookClearDepthAtFrame(s32& skip) {
    const u32 base = gs_bits(m_draw_regs.frame, 0, 9) * 32, zbase = gs_bits(m_draw_regs.zbuf, 0, 9) * 32;
    // The gap is 56 pages of 32 blocks: frame page 256 gives base 8192, and depth page 312 gives
    // 9984.
    if (skip != 0 || !(zbase > 9983 && zbase >= base && base >= 8192 && zbase - base == 1792)) return true;
    // The count includes this draw, so it and the next six are dropped, even when no target can be
    // had.
    skip = 7;
    GSTextureCache::Target* t = FindHookTarget(base, 8, PSMCT32, GSTextureCache::DepthStencil);
    if (!t) {
        const u64 key = GSTextureCache::MakeTex0(base, 8, PSMCT32);
        const GSVector2i size = GetValidSize(nullptr, false);
        t = m_tc->CreateTarget(key, size, size, GetTextureScaleFactor(), GSTextureCache::DepthStencil, false,
                               0, false, false, false, m_r, nullptr);
    }
    if (!t || m_vertex.tail < 2) return true;
    // Z is scaled from 32 bits to 0..1 in double before narrowing: 0x80000000 becomes 0.5.
    Device().ClearDepth(t->m_texture, static_cast<float>(static_cast<double>(m_vertex.buff[1].Z) / 4294967296.0));
    return true;
}

bool GSRendererHW::HookWidenStripSprites(s32& skip) {
    if (skip != 0) return true;
    const GSDrawContext& ctx = *m_context;
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    const bool tme = (m_prev_env.PRIM >> 4) & 1;
    int dw = 0, dh = 0;
    m_pcrtc.GetResolution(dw, dh);
    if (tme && gs_bits(tex0, 26, 4) == 3 && gs_bits(tex0, 30, 4) == 3 && gs_bits(tex0, 20, 6) == PSMCT32 &&
        gs_bits(frame, 32, 32) == 0xFFFFFFu && gs_bits(frame, 16, 6) == 8 && dw > 512) {
        for (u32 i = 0; i + 1 < m_index.tail; i += 2) {
            const GSVertex &a = m_vertex.buff[m_index.buff[i]], &b = m_vertex.buff[m_index.buff[i + 1]];
            if (std::lround(std::fabs((static_cast<int>(b.X) - static_cast<int>(a.X)) / 16.0)) != 32) return false;
        }
        // The loop below overwrites vertices 32 to 39, so a shorter batch is left alone.
        if (m_vertex.tail < 40) return false;
        m_r = {static_cast<int>(m_vt.min.p.x), static_cast<int>(m_vt.min.p.y), dw, dh};
        const int ofx = static_cast<int>(gs_bits(ctx.XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(ctx.XYOFFSET, 32, 16));
        constexpr int kBases[4] = {8704, 9216, 9728, 10240};
        for (int k = 0; k < 4; ++k) {
            // Positions and texels are in sixteenths: for k = 0, x runs from 511.5 to 543.5 past
            // the offset and U from 512 to 544; k = 3 ends at texel 640.
            GSVertex& a = m_vertex.buff[32 + 2 * k];
            GSVertex& b = m_vertex.buff[33 + 2 * k];
            a.X = static_cast<u16>(kBases[k] + ofx - 520);
            a.Y = static_cast<u16>(ofy);
            a.U = static_cast<u16>(kBases[k] - 512);
            a.V = 0;
            b.X = static_cast<u16>(kBases[k] + ofx - 8);
            b.Y = static_cast<u16>(ofy + 16 * dh + 8);
            b.U = static_cast<u16>(kBases[k]);
            b.V = static_cast<u16>(16 * dh);
        }
        m_vt.max.p.x = m_vt.max.t.x = static_cast<float>(m_r.right);
        m_vt.max.p.y = m_vt.max.t.y = static_cast<float>(m_r.bottom);
        m_context->scissor_px[2] = dw;
        m_context->scissor_px[3] = dh;
        // Width 10 means 640 pixels, enough for the added columns; only the working copy changes,
        // so the width tests below still see the batch's own FRAME.
        m_draw_regs.frame = (frame & ~(u64{0x3F} << 16)) | u64{10} << 16;
    }
    const u32 cpsm = gs_bits(ctx.FRAME, 24, 6), cfbw = gs_bits(ctx.FRAME, 16, 6);
    if ((cpsm == PSMCT32 || cpsm == PSMCT24 || cpsm == PSMCT16S) && cfbw < 6) {
        m_sw_prim_draw(*this, true, false);
        // The CPU has taken this draw, so a count of one drops just it.
        skip = 1;
        return true;
    }
    // Here the CPU draw is an addition: false still sends the batch to the device.
    if (cfbw == 8 && m_index.tail == 32 && tme && gs_bits(ctx.TEX0, 14, 6) == 1) m_sw_prim_draw(*this, false, false);
    return false;
}

bool GSRendererHW::HookClearFixedTargets() {
    if ((m_prev_env.PRIM >> 4) & 1) return true;
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf;
    const u32 fbp = gs_bits(frame, 0, 9), zbp = gs_bits(zbuf, 0, 9), fbw = gs_bits(frame, 16, 6);
    if (fbp == 0x46 && zbp == 0xD2) {
        // 0x1A40 is page 0xD2 in blocks, so the buffer bound as depth is cleared as a colour
        // target.
        if (GSTextureCache::Target* t = FindHookTarget(0x1A40, fbw, gs_bits(frame, 24, 6), GSTextureCache::RenderTarget)) {
            Device().ClearRenderTarget(t->m_texture, 0);
            t->ExtendDrawnRect(t->m_valid, false);
            // The cleared value has zero alpha, and later decisions rely on this known range.
            t->m_alpha_min = t->m_alpha_max = 0;
            t->m_alpha_range = true;
        }
        return false;
    }
    if (fbp == 0 && zbp == 0x8C) {
        // ZBUF holds just the low four format bits; 0x30 restores the depth format, so 1 becomes
        // 0x31.
        if (GSTextureCache::Target* t = FindHookTarget(0, fbw, gs_bits(zbuf, 24, 4) | 0x30, GSTextureCache::DepthStencil))
            Device().ClearDepth(t->m_texture, 0.0f);
        return false;
    }
    return true;
}
