#include "GS/GSRenderer/GSRenderer.h"

#include "GS/GSCapture/GSCapture.h"

#include <ctime>
#include <fmt/format.h>

void GSRenderer::VSync(u32, bool, bool) {
    if (m_scanmask_used) --m_scanmask_used;
    ++m_frame;
    m_perf.Field(false);
    m_perf.EndFrame();
    m_presented_draws = m_draw_count;
    ++m_fields;
    // No picture is kept to save yet: a queued snapshot is dropped, a dump window counts its frames down.
    m_snapshot_queued = false;
    if (m_dump_frames > 0) --m_dump_frames;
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

void GSRenderer::Destroy() { GSCapture::EndCapture(); }

bool GSRenderer::BeginCapture(const std::string& filename, std::pair<s32, s32> size) {
    const float fps = GetFrameRate();
    return GSCapture::BeginCapture(fps, size, 4.0f / 3.0f, filename);
}

void GSRenderer::QueueSnapshot(const std::string& path, s32 dump_frames) {
    if (m_snapshot_queued) return;
    std::string name = path;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) {
        const std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", std::localtime(&now));
        name = fmt::format("gs_{}.png", stamp);
    }
    m_snapshot_path = name;
    m_dump_frames = dump_frames;
    m_snapshot_queued = true;
}

void GSRenderer::EndDumpFrames() {
    if (m_dump_frames < 0) m_dump_frames = 0;
}
