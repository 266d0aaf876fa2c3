/*
 * Appends one record per draw to m_draws, copying the primitive, counts, rectangle, frame and
 * flush cause.
 */
#include "GS/GSRenderer/GSRenderer.h"

void GSRendererRecording::Draw() {
    DrawRecord r;
    r.prim = static_cast<u32>(m_prev_env.PRIM);
    r.vertices = m_vertex.tail;
    r.indices = m_index.tail;
    r.rect = m_draw_rect;
    r.frame = m_context->FRAME;
    r.cause = m_flush_cause;
    m_draws.push_back(r);
}
