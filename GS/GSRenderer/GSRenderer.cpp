#include "GS/GSRenderer/GSRenderer.h"

#include "GS/GSCapture/GSCapture.h"

#include "common/Console.h"
#include "common/Path.h"

#include <ctime>
#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace {

bool ends_with_png(const std::string& name) {
    return name.size() >= 4 && std::equal(name.end() - 4, name.end(), ".png", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

void GSRenderer::VSync(u32 field, bool, bool) {
    if (m_scanmask_used) --m_scanmask_used;
    ++m_frame;
    m_perf.Field(false);
    m_perf.EndFrame();
    m_presented_draws = m_draw_count;
    ++m_fields;
    DumpVSync(field);
    CaptureVSync();
    // No picture is kept to save yet: a queued snapshot is dropped.
    m_snapshot_queued = false;
}

void GSRenderer::ShowMessage(const std::string& key, const std::string& text, float duration) const {
    LogInfo("OSD [%s]: %s", key.c_str(), text.c_str());
    if (m_message_sink) m_message_sink(key, text, duration);
}

void GSRenderer::DumpVSync(u32 field) {
    static const u8 kNoRegs[kGSDumpRegsSize] = {};
    const u8* regs = m_regs ? m_regs : kNoRegs;
    if (!m_dump) {
        if (m_dump_frames == 0) return;
        GSFreezeData fd;
        Freeze(&fd, true);
        std::vector<u8> blob(static_cast<size_t>(fd.size));
        fd.data = blob.data();
        Freeze(&fd, false);
        u32 w = 0, h = 0;
        std::vector<u32> pixels;
        GSDumpScreenshot shot;
        if (SaveSnapshotToMemory(640, 480, true, false, &w, &h, &pixels) && w && h && pixels.size() >= size_t{w} * h)
            shot = {w, h, pixels.data()};
        std::string base = m_snapshot_path;
        if (ends_with_png(base)) base.resize(base.size() - 4);
        // No VM boots a disc here: the dump records no serial and CRC 0.
        const GSDumpState state{fd.size, blob.data()};
        const u8 compression = GSConfig.GSDumpCompression;
        m_dump = compression == 0   ? GSDumpBase::CreateUncompressedDump(base, "", 0, shot, state, regs)
                 : compression == 1 ? GSDumpBase::CreateXzDump(base, "", 0, shot, state, regs)
                                    : GSDumpBase::CreateZstDump(base, "", 0, shot, state, regs);
        ShowMessage("GSDump",
                    fmt::format("Saving {0} GS dump {1} to '{2}'", m_dump_frames == 1 ? "single frame" : "multi-frame",
                                compression == 0   ? "with no compression"
                                : compression == 1 ? "with LZMA compression"
                                                   : "with Zstandard compression",
                                Path::GetPathFileName(m_dump->FileName())),
                    10.0f);
        return;
    }
    if (m_dump->AddVSync(static_cast<int>(field), m_dump_frames == 0, regs)) {
        const bool saved = m_dump->Finish();
        const std::string_view name = Path::GetPathFileName(m_dump->FileName());
        ShowMessage("GSDump", saved ? fmt::format("Saved GS dump to '{}'.", name)
                                    : fmt::format("Failed to save GS dump to '{}'.", name),
                    10.0f);
        m_dump.reset();
    } else if (m_dump_frames > 0) {
        --m_dump_frames;
    }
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
    if (size.first <= 0 || size.second <= 0) {
        if (GSConfig.VideoCaptureAutoResolution) GetOutputSize(size.first, size.second);
        else size = {GSConfig.VideoCaptureWidth, GSConfig.VideoCaptureHeight};
    }
    const u8 ratio = GSConfig.AspectRatio;
    const float aspect = ratio == static_cast<u8>(AspectRatioType::R16_9)   ? 1.7777778f
                         : ratio == static_cast<u8>(AspectRatioType::R10_7) ? 1.4285715f
                                                                            : 1.3333334f;
    return GSCapture::BeginCapture(GetFrameRate(), size, aspect, filename);
}

void GSRenderer::CaptureVSync() {
    if (!GSCapture::IsCapturing()) return;
    const auto [w, h] = GSCapture::GetSize();
    if (w <= 0 || h <= 0) return;
    u32 pw = 0, ph = 0;
    std::vector<u32> picture;
    const bool shown = SaveSnapshotToMemory(0, 0, false, false, &pw, &ph, &picture) && pw && ph &&
                       picture.size() >= size_t{pw} * ph;
    // The displayed picture stretched to the capture's size; black while nothing is displayed.
    m_capture_frame.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    if (shown)
        for (s32 y = 0; y < h; ++y)
            for (s32 x = 0; x < w; ++x)
                m_capture_frame[static_cast<size_t>(y) * w + x] =
                    picture[static_cast<size_t>(y * ph / h) * pw + static_cast<size_t>(x) * pw / w];
    GSCapture::QueueVideoFrame({static_cast<u32>(w), static_cast<u32>(h), static_cast<u32>(w) * 4,
                                reinterpret_cast<const u8*>(m_capture_frame.data())});
}

void GSRenderer::QueueSnapshot(const std::string& path, s32 dump_frames) {
    if (m_snapshot_queued) return;
    std::string name = path;
    if (!ends_with_png(name)) {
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
