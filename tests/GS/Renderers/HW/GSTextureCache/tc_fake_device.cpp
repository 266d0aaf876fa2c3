/*
 * Runs the GS device interface on host memory and writes a text line for most operations, so a
 * test can compare what was asked for, in order, by texture name. Creation paths meet in one maker
 * that hands out ids, while texture constructors and destructors keep the device's live count and
 * byte total. Armed failure counters are consulted before surface creation, download creation and
 * maps, and turn the chosen calls into logged failures. The stretch and copy overrides log first
 * and then pass the work to the base class.
 */
#include "tests/GS/Renderers/HW/GSTextureCache/tc_fake_device.h"

#include "GS/Renderers/Common/GSTextureUploader.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* format_name(GSTexture::Format f) {
    // Indexed by the numeric value of the format, so the order must match the enum. A value past
    // the end prints as "?" instead of reading beyond the array.
    static const char* const names[] = {"Invalid", "Color", "ColorHQ", "ColorHDR", "ColorClip", "DepthStencil",
                                        "DepthColor", "UNorm8", "UInt16", "UInt32", "PrimID", "BC1", "BC2",
                                        "BC3", "BC7"};
    const auto i = static_cast<size_t>(f);
    return i < std::size(names) ? names[i] : "?";
}

u64 bytes_of(const GSTexture& t) { return GSDevice::PoolSizeEstimate(&t); }

std::string rect_text(const GSVector4i& r) {
    char b[64];
    std::snprintf(b, sizeof(b), "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return b;
}

std::string rect_text(const GSVector4& r) {
    char b[96];
    // %g drops trailing zeros and keeps six significant digits: 64.0 prints as "64" and 0.5 as
    // "0.5".
    std::snprintf(b, sizeof(b), "%g,%g,%g,%g", r.x, r.y, r.z, r.w);
    return b;
}

} // namespace

// The headless readback buffer, whose maps can be made to fail.
class TcFakeDownload final : public GSDownloadTexture {
public:
    TcFakeDownload(TcFakeDevice& dev, u32 w, u32 h, GSTexture::Format format)
        : GSDownloadTexture(w, h, format), m_dev(dev), m_inner(w, h, format) {}
    void CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                         bool use_transfer_pitch) override {
        m_inner.CopyFromTexture(drc, stex, src, src_level, use_transfer_pitch);
    }
    bool Map(const GSVector4i& read_rc) override {
        // Texture maps draw on this same counter, so one countdown runs across both kinds of map
        // in call order.
        if (m_dev.m_fail_map.Hit()) {
            m_dev.Log("map download failed");
            return false;
        }
        if (!m_inner.Map(read_rc)) return false;
        // Pointer and pitch are copied out of the inner buffer because readers look at this
        // object's own base fields. They are set only after a successful map.
        m_map_pointer = m_inner.GetMapPointer();
        m_current_pitch = m_inner.GetMapPitch();
        return true;
    }
    void Unmap() override {
        m_inner.Unmap();
        m_map_pointer = nullptr;
    }
    void Flush() override { m_inner.Flush(); }

private:
    TcFakeDevice& m_dev;
    GSDownloadTextureCPU m_inner;
};

// The n-th call from arming fails, and so do the calls right after it until count is used up. With
// n = 3 and count = 2, calls 1 and 2 pass, 3 and 4 fail, and 5 passes because count is 0.
bool TcFakeDevice::Failure::Hit() {
    if (count == 0 || n == 0) return false;
    if (--n > 0) return false;
    // Leaving n at 1 makes the very next call fail too, as long as count has not run out.
    n = 1;
    --count;
    return true;
}

TcFakeTexture::TcFakeTexture(TcFakeDevice& dev, u32 id, u8 type, int width, int height, int levels, Format format)
    : GSTextureCPU(type, width, height, levels, format), m_dev(dev), m_id(id) {
    m_dev.m_live_bytes += bytes_of(*this);
    ++m_dev.m_live_textures;
}

TcFakeTexture::~TcFakeTexture() {
    // The size is worked out again from the texture, so it must give the same figure as in the
    // constructor or the running total drifts.
    m_dev.m_live_bytes -= bytes_of(*this);
    --m_dev.m_live_textures;
}

bool TcFakeTexture::Update(const GSVector4i& r, const void* data, int pitch, int level) {
    m_dev.Log("update " + TcFakeDevice::Name(this) + " " + rect_text(r) + " level " + std::to_string(level));
    return GSTextureCPU::Update(r, data, pitch, level);
}

bool TcFakeTexture::Map(u8*& bits, int& pitch, const GSVector4i* r, int level) {
    // An injected failure returns before bits and pitch are written, so the caller must not use
    // them.
    if (m_dev.m_fail_map.Hit()) {
        m_dev.Log("map " + TcFakeDevice::Name(this) + " failed");
        return false;
    }
    m_dev.Log("map " + TcFakeDevice::Name(this) + " " + (r ? rect_text(*r) : std::string("whole")) + " level " +
              std::to_string(level));
    return GSTextureCPU::Map(bits, pitch, r, level);
}

// Textures made (or spares filled again) on the loader's thread, as the Vulkan device's uploader makes them;
// host memory has no use pending once the pool lets it go.
class TcFakeUploader final : public GSTextureUploader {
public:
    explicit TcFakeUploader(TcFakeDevice& dev) : m_dev(dev) {}
    GSTexture* Upload(GSTexture::Format format, std::span<const Level> levels) override {
        if (levels.empty()) return nullptr;
        // Level 0 gives the texture its size, and the number of spans gives its level count.
        const int w = levels[0].width, h = levels[0].height, count = static_cast<int>(levels.size());
        GSTexture* t = TakeSpare(format, w, h, count);
        if (t) m_dev.Log("refill " + TcFakeDevice::Name(t));
        else t = m_dev.MakeTexture(GSTexture::Texture, w, h, count, format);
        if (!t) return nullptr;
        for (size_t i = 0; i < levels.size(); ++i)
            t->Update({0, 0, levels[i].width, levels[i].height}, levels[i].data, levels[i].pitch, static_cast<int>(i));
        ++m_dev.m_uploaded;
        return t;
    }
    void Discard(GSTexture* texture) override { delete texture; }

protected:
    bool ReleaseForRefill(GSTexture*) override { return true; }

private:
    TcFakeDevice& m_dev;
};

TcFakeDevice::TcFakeDevice() = default;

void TcFakeDevice::Log(std::string line) {
    // The uploader logs from the loader's thread while the device logs from its own, so each
    // append needs the lock.
    std::lock_guard lock(m_log_lock);
    m_log.push_back(std::move(line));
}

std::unique_ptr<GSTextureUploader> TcFakeDevice::CreateTextureUploader() {
    return std::make_unique<TcFakeUploader>(*this);
}

TcFakeTexture* TcFakeDevice::MakeTexture(u8 type, int width, int height, int levels, GSTexture::Format format) {
    // Rejected before an id is taken or a line logged, so a bad size does not shift the names of
    // later textures.
    if (width <= 0 || height <= 0) return nullptr;
    auto* t = new TcFakeTexture(*this, m_next_id++, type, width, height, levels, format);
    Log("create " + Name(t) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
        format_name(format));
    return t;
}

// Pooled textures update the device's counters as they are destroyed, so the pool has to be
// emptied here, while those members still exist.
TcFakeDevice::~TcFakeDevice() { PurgePool(); }

std::string TcFakeDevice::Name(const GSTexture* t) {
    if (!t) return "null";
    // A texture of another class has no id and prints as "tex0".
    const auto* f = dynamic_cast<const TcFakeTexture*>(t);
    return "tex" + std::to_string(f ? f->Id() : 0);
}

std::vector<std::string> TcFakeDevice::TakeLog() {
    std::vector<std::string> out;
    std::lock_guard lock(m_log_lock);
    // The swap leaves the log empty, so each call returns only the lines added since the one
    // before.
    out.swap(m_log);
    return out;
}

GSTexture* TcFakeDevice::CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) {
    // Tested before the size check, so a call with a bad size still counts towards the countdown.
    // A failed creation takes no id.
    if (m_fail_create.Hit()) {
        Log("create " + std::to_string(width) + "x" + std::to_string(height) + " " + format_name(format) +
            " failed");
        return nullptr;
    }
    return MakeTexture(type, width, height, levels, format);
}

GSDownloadTexture* TcFakeDevice::CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) {
    if (m_fail_download.Hit()) {
        Log("download texture " + std::to_string(w) + "x" + std::to_string(h) + " failed");
        return nullptr;
    }
    Log("download texture " + std::to_string(w) + "x" + std::to_string(h) + " " + format_name(format));
    return new TcFakeDownload(*this, w, h, format);
}

void TcFakeDevice::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                        ShaderConvertRequest request, bool linear) {
    char b[32];
    std::snprintf(b, sizeof(b), " shader %u mask %x", static_cast<unsigned>(request.Shader()), request.Mask());
    Log("stretch " + Name(src) + " " + rect_text(sRect) + " -> " + Name(dst) + " " + rect_text(dRect) + b +
        (linear ? " linear" : ""));
    GSDevice::DoStretchRectConvert(src, sRect, dst, dRect, request, linear);
}

void TcFakeDevice::DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                                         ShaderConvertRequest request) {
    Log("multi-stretch " + std::to_string(count) + " -> " + Name(dst) + " shader " +
        std::to_string(static_cast<unsigned>(request.Shader())));
    // The caller groups the records by source texture in address order; the print takes the groups in the
    // order the textures were made, so that it does not change with where they happen to lie.
    std::vector<MultiStretchRect> ordered(rects, rects + count);
    // Shorter names sort first, which puts "tex9" before "tex10"; plain text order would reverse
    // them. The stable sort keeps records with the same source in the caller's order. The sorted
    // copy is also what the base class draws from.
    std::stable_sort(ordered.begin(), ordered.end(), [this](const MultiStretchRect& a, const MultiStretchRect& b) {
        const std::string na = Name(a.src), nb = Name(b.src);
        return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
    });
    GSDevice::DrawMultiStretchRects(ordered.data(), count, dst, request);
}

void TcFakeDevice::ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, u32 SBW, u32 SPSM,
                                           GSTexture* dTex, u32 DBW, u32 DPSM) {
    // Only the log line is produced: no pixels of the target are written, and scale, buffer widths
    // and the format arguments are not recorded.
    Log("to-indexed " + Name(sTex) + " -> " + Name(dTex) + " offset " + std::to_string(offsetX) + "," +
        std::to_string(offsetY));
}

void TcFakeDevice::CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& r, u32 dest_x, u32 dest_y) {
    // A copy of a 64x32 area to x = 8 reads like "copy tex3 0,0,64,32 -> tex5 at 8,0": the source
    // is given as edges, not as a size.
    Log("copy " + Name(src) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
        std::to_string(r.right) + "," + std::to_string(r.bottom) + " -> " + Name(dst) + " at " +
        std::to_string(dest_x) + "," + std::to_string(dest_y));
    GSDevice::CopyRect(src, dst, r, dest_x, dest_y);
}
