// The uploader's spares: plain textures the pool let go, filled again by the uploader's thread.
#include "GS/Renderers/Common/GSTextureUploader.h"

#include <algorithm>

GSTextureUploader::GSTextureUploader() {
    // Room for every spare and retired texture up front: putting one aside never allocates on the GS thread.
    m_spares.reserve(kSparesAtMost);
    m_retired.reserve(kRetiredAtMost);
    m_destroying.reserve(kRetiredAtMost);
    m_shapes.reserve(kShapesKept);
}

GSTextureUploader::~GSTextureUploader() {
    for (const auto& [t, frame] : m_spares) delete t;
    for (GSTexture* t : m_retired) delete t;
}

GSTextureUploader::Shape GSTextureUploader::ShapeOf(const GSTexture& t) {
    return {t.GetFormat(), t.GetWidth(), t.GetHeight(), t.GetMipmapLevels()};
}

bool GSTextureUploader::KeepSpare(GSTexture* texture, u32 frame) {
    // Outside the lock: the uploader's thread never waits on the device's bookkeeping. The lock is taken
    // once per texture, as the pool lets go of many in a frame.
    if (!ReleaseForRefill(texture)) return false;
    std::lock_guard lock(m_lock);
    // Spares serve uploads going on: after the last one the pool's leftovers are only destroyed.
    const bool uploading = m_uploads_since_expiry > 0 || frame - m_last_upload_frame < kSpareFrames;
    if (uploading && m_spares.size() < kSparesAtMost &&
        std::find(m_shapes.begin(), m_shapes.end(), ShapeOf(*texture)) != m_shapes.end()) {
        m_spares.emplace_back(texture, frame);
        return true;
    }
    // Full: the caller destroys it, as without an uploader.
    if (m_retired.size() >= kRetiredAtMost) return false;
    m_retired.push_back(texture);
    m_has_retired.store(true, std::memory_order_relaxed);
    return true;
}

void GSTextureUploader::ExpireSpares(u32 frame) {
    std::lock_guard lock(m_lock);
    if (m_uploads_since_expiry > 0) m_last_upload_frame = frame;
    m_uploads_since_expiry = 0;
    const auto kept = std::find_if(m_spares.begin(), m_spares.end(),
                                   [frame](const auto& s) { return frame - s.second < kSpareFrames; });
    auto it = m_spares.begin();
    // Released for refill already, so they go to the uploader's thread as they are.
    for (; it != kept && m_retired.size() < kRetiredAtMost; ++it) m_retired.push_back(it->first);
    m_spares.erase(m_spares.begin(), it);
    if (!m_retired.empty()) m_has_retired.store(true, std::memory_order_relaxed);
}

size_t GSTextureUploader::SpareCount() const {
    std::lock_guard lock(m_lock);
    return m_spares.size();
}

size_t GSTextureUploader::RetiredCount() const {
    std::lock_guard lock(m_lock);
    return m_retired.size();
}

void GSTextureUploader::DestroyRetired() {
    {
        std::lock_guard lock(m_lock);
        m_destroying.swap(m_retired);
        m_has_retired.store(false, std::memory_order_relaxed);
    }
    // Outside the lock, which the GS thread takes to put more aside.
    for (GSTexture* t : m_destroying) Discard(t);
    m_destroying.clear();
}

GSTexture* GSTextureUploader::TakeSpare(GSTexture::Format format, int width, int height, int levels) {
    const Shape want{format, width, height, levels};
    std::lock_guard lock(m_lock);
    const auto known = std::find(m_shapes.begin(), m_shapes.end(), want);
    if (known != m_shapes.end()) m_shapes.erase(known);
    else if (m_shapes.size() == kShapesKept) m_shapes.pop_back();
    m_shapes.insert(m_shapes.begin(), want);
    ++m_uploads_since_expiry;
    // The newest spare: the one whose memory was touched last.
    for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it) {
        if (!(ShapeOf(*it->first) == want)) continue;
        GSTexture* t = it->first;
        m_spares.erase(std::next(it).base());
        return t;
    }
    return nullptr;
}
