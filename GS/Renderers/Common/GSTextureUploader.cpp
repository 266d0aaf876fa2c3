// The uploader's spares: plain textures the pool let go, filled again by the uploader's thread.
#include "GS/Renderers/Common/GSTextureUploader.h"

#include <algorithm>

GSTextureUploader::~GSTextureUploader() {
    for (const auto& [t, frame] : m_spares) delete t;
}

GSTextureUploader::Shape GSTextureUploader::ShapeOf(const GSTexture& t) {
    return {t.GetFormat(), t.GetWidth(), t.GetHeight(), t.GetMipmapLevels()};
}

bool GSTextureUploader::KeepSpare(GSTexture* texture, u32 frame) {
    {
        std::lock_guard lock(m_lock);
        if (m_spares.size() >= kSparesAtMost ||
            std::find(m_shapes.begin(), m_shapes.end(), ShapeOf(*texture)) == m_shapes.end())
            return false;
    }
    // Outside the lock: the uploader's thread never waits on the device's bookkeeping.
    if (!ReleaseForRefill(texture)) return false;
    std::lock_guard lock(m_lock);
    m_spares.emplace_back(texture, frame);
    return true;
}

void GSTextureUploader::ExpireSpares(u32 frame) {
    std::vector<GSTexture*> expired;
    {
        std::lock_guard lock(m_lock);
        const auto kept = std::find_if(m_spares.begin(), m_spares.end(),
                                       [frame](const auto& s) { return frame - s.second < kSpareFrames; });
        for (auto it = m_spares.begin(); it != kept; ++it) expired.push_back(it->first);
        m_spares.erase(m_spares.begin(), kept);
    }
    for (GSTexture* t : expired) delete t;
}

size_t GSTextureUploader::SpareCount() const {
    std::lock_guard lock(m_lock);
    return m_spares.size();
}

GSTexture* GSTextureUploader::TakeSpare(GSTexture::Format format, int width, int height, int levels) {
    const Shape want{format, width, height, levels};
    std::lock_guard lock(m_lock);
    const auto known = std::find(m_shapes.begin(), m_shapes.end(), want);
    if (known != m_shapes.end()) m_shapes.erase(known);
    else if (m_shapes.size() == kShapesKept) m_shapes.pop_back();
    m_shapes.insert(m_shapes.begin(), want);
    // The newest spare: the one whose memory was touched last.
    for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it) {
        if (!(ShapeOf(*it->first) == want)) continue;
        GSTexture* t = it->first;
        m_spares.erase(std::next(it).base());
        return t;
    }
    return nullptr;
}
