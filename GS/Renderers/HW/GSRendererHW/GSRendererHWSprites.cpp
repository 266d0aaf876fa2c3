// Sprite batches drawn as fewer sprites.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A sprite's colour, depth and fog are its second vertex's.
void take_shared_attributes(GSVertex& to, const GSVertex& from) {
    to.R = from.R;
    to.G = from.G;
    to.B = from.B;
    to.A = from.A;
    to.Z = from.Z;
    to.FOG = from.FOG;
}

} // namespace

void GSRendererHW::StoreOneSprite(const GSVertex& a, const GSVertex& b) {
    // The vertex of a primitive still being formed lies past these two and survives the draw.
    m_vertex.buff[0] = a;
    m_vertex.buff[1] = b;
    m_index.buff[0] = 0;
    m_index.buff[1] = 1;
    m_vertex.tail = 2;
    m_index.tail = 2;
    m_vt.eq |= 0xCFFFFu;
}

void GSRendererHW::CollapseUniformSprites() {
    if (m_vt.prim_class != 3 || m_index.tail < 3 || ((m_prev_env.PRIM >> 4) & 1)) return;
    if ((m_vt.eq & GSVertexTrace::kEqColor) != GSVertexTrace::kEqColor) return;
    const GSVector4i fb = m_pcrtc.GetFramebufferRect(-1);
    if (std::abs(m_r.width() - fb.width()) > 2 || std::abs(m_r.height() - fb.height()) > 2) return;
    // One sprite from the first sprite's corner to the last one's, in the sprites' shared attributes.
    GSVertex first = m_vertex.buff[m_index.buff[0]];
    GSVertex second = m_vertex.buff[m_index.buff[1]];
    const GSVertex& last = m_vertex.buff[m_index.buff[m_index.tail - 1]];
    take_shared_attributes(first, second);
    second.X = last.X;
    second.Y = last.Y;
    if ((m_prev_env.PRIM >> 8) & 1) {
        second.U = last.U;
        second.V = last.V;
    } else {
        second.S = last.S;
        second.T = last.T;
        second.Q = last.Q;
    }
    StoreOneSprite(first, second);
}

void GSRendererHW::ReplaceWithSprite(const GSVector4i& r, const GSVector4i& t, const GSVector2i& size,
                                     const GSVector4i& scissor) {
    if (m_index.tail < 2) return;
    GSVertex a = m_vertex.buff[m_index.buff[0]];
    GSVertex b = m_vertex.buff[m_index.buff[1]];
    const GSDrawContext& ctx = *m_context;
    const int ofx = static_cast<int>(gs_bits(ctx.XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(ctx.XYOFFSET, 32, 16));
    take_shared_attributes(a, b);
    a.Q = b.Q;
    a.X = static_cast<u16>(16 * r.left + ofx);
    a.Y = static_cast<u16>(16 * r.top + ofy);
    b.X = static_cast<u16>(16 * r.right + ofx);
    b.Y = static_cast<u16>(16 * r.bottom + ofy);
    if ((m_prev_env.PRIM >> 8) & 1) {
        a.U = static_cast<u16>(16 * t.left);
        a.V = static_cast<u16>(16 * t.top);
        b.U = static_cast<u16>(16 * t.right);
        b.V = static_cast<u16>(16 * t.bottom);
    } else {
        const float w = static_cast<float>(std::max(size.x, 1)), h = static_cast<float>(std::max(size.y, 1));
        a.S = static_cast<float>(t.left) / w;
        a.T = static_cast<float>(t.top) / h;
        b.S = static_cast<float>(t.right) / w;
        b.T = static_cast<float>(t.bottom) / h;
        a.Q = b.Q;
    }
    StoreOneSprite(a, b);
    const float z = static_cast<float>(a.Z);
    m_vt.min.p = {static_cast<float>(r.left), static_cast<float>(r.top), z, m_vt.min.p.f};
    m_vt.max.p = {static_cast<float>(r.right), static_cast<float>(r.bottom), z, m_vt.max.p.f};
    m_vt.min.t.x = static_cast<float>(t.left);
    m_vt.min.t.y = static_cast<float>(t.top);
    m_vt.max.t.x = static_cast<float>(t.right);
    m_vt.max.t.y = static_cast<float>(t.bottom);
    m_vt.min.c = m_vt.max.c = {a.R, a.G, a.B, a.A};
    m_vt.prim_class = 3;
    m_prev_env.PRIM = (m_prev_env.PRIM & ~u64{7}) | 6;
    m_r = r;
    GSDrawContext& c = *m_context;
    c.SCISSOR = u64(scissor.left & 0x7FF) | u64((scissor.right - 1) & 0x7FF) << 16 | u64(scissor.top & 0x7FF) << 32 |
                u64((scissor.bottom - 1) & 0x7FF) << 48;
    c.UpdateScissor();
    m_run_lengths.clear();
    m_run_rects.clear();
    m_quads_known = false;
}
