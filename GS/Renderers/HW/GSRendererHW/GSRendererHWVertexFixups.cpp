// Vertex fix-ups before a draw reaches the device: flat colour from the GS's provoking vertex, sprite
// texture coordinates rounded for upscaled draws, and the draw's context put back as it came.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSUtil/GSUtil.h"

#include <algorithm>

namespace {

// The texture coordinate at pixel centre p (12.4) of a sprite edge from (x0, t0) to (x1, t1).
int coordinate_at(int p, int x0, int x1, int t0, int t1) {
    if (x1 == x0) return t0;
    return t0 + static_cast<int>(static_cast<long long>(t1 - t0) * (p - x0) / (x1 - x0));
}

// One axis of SnapSpriteTexCoords: the coordinates at the first and the last covered pixel centre, in
// whole texels, the end one texel on (or, mirrored, the start at the top of its texel).
void snap_axis(u16& t0, u16& t1, int x0, int x1) {
    if (x1 <= x0) return;
    const int first = (x0 + 15) & ~15, last = ((x1 + 15) & ~15) - 16;
    if (last < first) return;
    const int a = coordinate_at(first, x0, x1, t0, t1) & 0xFFF0;
    const int b = coordinate_at(last, x0, x1, t0, t1) & 0xFFF0;
    if (b < a) {
        t0 = static_cast<u16>(a | 0xF);
        t1 = static_cast<u16>(b);
    } else {
        t0 = static_cast<u16>(a);
        t1 = static_cast<u16>(b + 16);
    }
}

bool same_colour(const GSVertex& a, const GSVertex& b) { return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A; }

} // namespace

bool GSRendererHW::ApplyProvokingVertexColour() {
    const u32 cls = m_vt.prim_class;
    if (m_conf.vs.iip || (cls != 1 && cls != 2)) return false;
    if (Device().Features().provoking_vertex_last && !IsCoverageAlphaSupported()) return false;
    const u32 per = cls == 1 ? 2 : 3, n = m_index.tail - m_index.tail % per;
    const GSVertex* v = m_vertex.buff.data();
    const u16* idx = m_index.buff.data();
    bool differ = false;
    for (u32 i = 0; i < n && !differ; i += per)
        for (u32 k = 0; k + 1 < per; ++k) differ |= !same_colour(v[idx[i + k]], v[idx[i + per - 1]]);
    if (!differ) return false;
    // Each index its own vertex, so that each primitive can take its last vertex's colour; the GS core's
    // buffers stay as they are for the vertices a strip keeps past the draw.
    m_provoked_vertices.resize(n);
    m_provoked_indices.resize(n);
    for (u32 i = 0; i < n; i += per) {
        const GSVertex& last = v[idx[i + per - 1]];
        for (u32 k = 0; k < per; ++k) {
            GSVertex& o = m_provoked_vertices[i + k];
            o = v[idx[i + k]];
            o.R = last.R;
            o.G = last.G;
            o.B = last.B;
            o.A = last.A;
            m_provoked_indices[i + k] = static_cast<u16>(i + k);
        }
    }
    return true;
}

void GSRendererHW::HalveSpriteEndTexel() {
    for (u32 i = 0; i + 1 < m_index.tail; i += 2) {
        const GSVertex& a = m_vertex.buff[m_index.buff[i]];
        GSVertex& b = m_vertex.buff[m_index.buff[i + 1]];
        if (a.U < b.U && b.U - a.U <= b.X - a.X + 32) b.U = static_cast<u16>(b.U - 8);
        if (a.V < b.V && b.V - a.V <= b.Y - a.Y + 32) b.V = static_cast<u16>(b.V - 8);
    }
}

void GSRendererHW::SnapSpriteTexCoords() {
    const u64 xyoffset = m_context->XYOFFSET;
    const int ofx = static_cast<int>(gs_bits(xyoffset, 0, 16)), ofy = static_cast<int>(gs_bits(xyoffset, 32, 16));
    for (u32 i = 0; i + 1 < m_index.tail; i += 2) {
        GSVertex& a = m_vertex.buff[m_index.buff[i]];
        GSVertex& b = m_vertex.buff[m_index.buff[i + 1]];
        snap_axis(a.U, b.U, a.X - ofx, b.X - ofx);
        snap_axis(a.V, b.V, a.Y - ofy, b.Y - ofy);
    }
}

void GSRendererHW::RoundSpriteTexCoords(const GSTextureCache::Target* rt) {
    const u64 prim = m_prev_env.PRIM;
    if (!IsUpscaling() || m_vt.prim_class != 3 || !rt || rt->m_scale <= 1.0f) return;
    if (!((prim >> 8) & 1) || !m_texture_needed) return;
    const int option = GSConfig.UserHacks_round_sprite_offset;
    const bool linear = m_vt.filter.linear;
    if (option >= 2 || (option == 1 && !linear)) {
        if (linear) HalveSpriteEndTexel();
        else SnapSpriteTexCoords();
    }
}

bool GSRendererHW::WasUploadedThisDraw(const GSVector4i& region) const {
    const u64 tex0 = m_draw_regs.tex0;
    const u32 tbp = gs_bits(tex0, 0, 14), tbw = gs_bits(tex0, 14, 6), tpsm = gs_bits(tex0, 20, 6);
    for (auto it = m_transfer_log.rbegin(); it != m_transfer_log.rend(); ++it) {
        // Made since the draw before this one.
        if (it->draw + 1 < m_draw_count) break;
        const u32 bp = gs_bits(it->blit, 32, 14), bw = gs_bits(it->blit, 48, 6), psm = gs_bits(it->blit, 56, 6);
        if (bp != tbp || !GSHasSharedBits(psm, tpsm)) continue;
        GSVector4i r = it->rect;
        if (!GSHasSameBlockLayout(psm, tpsm)) {
            // The rectangle's blocks in the texture's layout.
            const u32 start = GSLocalMemory::GetStartBlockAddress(bp, bw, psm, r);
            const u32 end = GSLocalMemory::GetEndBlockAddress(bp, bw, psm, r);
            const GSLocalMemory::psm_t& te = GSLocalMemory::m_psm[tpsm];
            const int width = static_cast<int>(std::max(tbw, 1u)) * 64;
            const int pw = static_cast<int>(te.pageSize[0]), ph = static_cast<int>(te.pageSize[1]);
            const int row = std::max(width / pw, 1) * 32;
            const int first = static_cast<int>(start - tbp), last = static_cast<int>(end - tbp);
            r = {0, first / row * ph, width, (last / row + 1) * ph};
        }
        if (r.left <= region.left && r.top <= region.top && r.right >= region.right && r.bottom >= region.bottom)
            return true;
    }
    return false;
}

void GSRendererHW::RestoreContextOffsets(bool release) {
    if (release) m_tc->FreeDetachedSource();
    // Rewrites of the draw's scissor end with the draw: the batch's context keeps what the GS was given.
    if (m_context->SCISSOR != m_batch_scissor) {
        m_context->SCISSOR = m_batch_scissor;
        m_context->UpdateScissor();
    }
}
