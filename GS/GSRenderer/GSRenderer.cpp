#include "GS/GSRenderer/GSRenderer.h"

void GSRenderer::VSync(u32, bool, bool) {
    if (m_scanmask_used) --m_scanmask_used;
    ++m_frame;
    m_perf.Field(false);
    m_perf.EndFrame();
    m_presented_draws = m_draw_count;
    ++m_fields;
}

bool GSRenderer::SaveSnapshotToMemory(u32, u32, bool, bool, u32* width, u32* height, std::vector<u32>* pixels) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (pixels) pixels->clear();
    return false;
}

void GSRenderer::GetOutputSize(int& width, int& height) const {
    width = 0;
    height = 0;
}
