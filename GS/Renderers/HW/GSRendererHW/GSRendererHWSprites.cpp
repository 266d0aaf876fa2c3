// Sprite batches drawn as fewer sprites.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <cstdlib>

void GSRendererHW::CollapseUniformSprites() {
    if (m_vt.prim_class != 3 || m_index.tail < 3 || ((m_prev_env.PRIM >> 4) & 1)) return;
    if ((m_vt.eq & GSVertexTrace::kEqColor) != GSVertexTrace::kEqColor) return;
    const GSVector4i fb = m_pcrtc.GetFramebufferRect(-1);
    if (std::abs(m_r.width() - fb.width()) > 2 || std::abs(m_r.height() - fb.height()) > 2) return;
    // One sprite from the first sprite's corner to the last one's, in the sprites' shared attributes.
    GSVertex first = m_vertex.buff[m_index.buff[0]];
    GSVertex second = m_vertex.buff[m_index.buff[1]];
    const GSVertex& last = m_vertex.buff[m_index.buff[m_index.tail - 1]];
    first.R = second.R;
    first.G = second.G;
    first.B = second.B;
    first.A = second.A;
    first.Z = second.Z;
    first.FOG = second.FOG;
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
    // The vertex of a sprite still being formed lies past these two and survives the draw.
    m_vertex.buff[0] = first;
    m_vertex.buff[1] = second;
    m_index.buff[0] = 0;
    m_index.buff[1] = 1;
    m_vertex.tail = 2;
    m_index.tail = 2;
    m_vt.eq |= 0xCFFFFu;
}
