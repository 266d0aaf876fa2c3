/*
 * Carries each video field from the merged display circuits to the window, and on to screenshots,
 * captures and dumps. VSync leads: it writes the debug files, merges, decides whether to present,
 * then serves the snapshot and the capture. BeginPresentFrame and EndPresentFrame bracket a
 * present, and PresentLastOutput uses the same pair to show the current picture again without a
 * new merge. The global device may be null; a true result from BeginPresentFrame also tells that
 * it is there.
 */
#include "GS/GSRenderer/GSRenderer.h"

#include "GS/GSCapture/GSCapture.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Assertions.h"
#include "common/Config.h"
#include "common/Timer.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<GSRenderer> g_gs_renderer;

namespace {
GSVSyncObserver s_vsync_observer = nullptr;
} // namespace

void GSSetVSyncObserver(GSVSyncObserver observer) { s_vsync_observer = observer; }

// The device counts its draws, copies and passes into this renderer's statistics while both live.
GSRenderer::GSRenderer() : m_start_time(Timer::GetCurrentValue()) {
    if (g_gs_device) g_gs_device->SetPerfCounters(&m_perf);
}

GSRenderer::~GSRenderer() {
    if (g_gs_device) g_gs_device->ReleasePerfCounters(&m_perf);
}

void GSRenderer::Reset(bool hardware_reset) {
    if (hardware_reset && g_gs_device) g_gs_device->ReleaseWorkTextures();
    GSState::Reset(hardware_reset);
}

// The destructor does not end a capture, so this must be called before the renderer is dropped.
void GSRenderer::Destroy() { GSCapture::EndCapture(); }

bool GSRenderer::BeginCapture(const std::string& filename, std::pair<s32, s32> size) {
    // A size with a zero or negative side means none was chosen; the settings then give either the
    // merged size, which is {0, 0} while nothing is displayed, or a fixed one.
    if (size.first <= 0 || size.second <= 0) {
        if (GSConfig.VideoCaptureAutoResolution) size = {m_real_size.x, m_real_size.y};
        else size = {GSConfig.VideoCaptureWidth, GSConfig.VideoCaptureHeight};
    }
    const u8 ratio = GSConfig.AspectRatio;
    const float aspect = ratio == static_cast<u8>(AspectRatioType::R16_9)   ? 1.7777778f
                         : ratio == static_cast<u8>(AspectRatioType::R10_7) ? 1.4285715f
                                                                            : 1.3333334f;
    return GSCapture::BeginCapture(GetFrameRate(), size, aspect, filename);
}

void GSRenderer::CaptureVSync() {
    if (!GSCapture::IsCapturing() || !g_gs_device) return;
    const auto [w, h] = GSCapture::GetSize();
    if (w <= 0 || h <= 0) return;
    GSTexture* current = g_gs_device->GetCurrent();
    if (current && current->GetWidth() == w && current->GetHeight() == h && current->GetFormat() == GSTexture::Format::Color) {
        GSCapture::QueueVideoFrame(current);
    } else if (GSTexture* frame = g_gs_device->CreateRenderTarget(w, h, GSTexture::Format::Color, false)) {
        // The displayed picture stretched to the capture's size; black while nothing is displayed.
        g_gs_device->ClearRenderTarget(frame, 0xFF000000u);
        if (current) {
            GSVector4i src;
            GSVector4 uv;
            CroppedSource(*current, src, uv);
            g_gs_device->StretchRect(current, uv, frame, GSVector4(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)),
                                     ShaderConvert::TRANSPARENCY_FILTER, true);
        }
        GSCapture::QueueVideoFrame(frame);
        g_gs_device->Recycle(frame);
    }
    // Counted after the frame is queued: a value of 1 ends the capture with this field, and 0
    // never counts down, so the capture stays open. Fields that returned early above do not count.
    if (m_capture_fields_left > 0 && --m_capture_fields_left == 0) GSCapture::EndCapture();
}

void GSRenderer::VSync(u32 field, bool registers_written, bool idle_frame) {
    const s32 frame_at_start = m_frame;
    DumpVSyncFiles();
    const u64 fb_draws = m_displayed_draws;
    m_displayed_draws = 0;
    ++m_fields;

    bool skip = false;
    if (GSConfig.SkipDuplicateFrames && !GSCapture::IsCapturing()) {
        // A field is a duplicate by register writes or by draws to a displayed framebuffer,
        // depending on the method; method 0 never skips. At most three in a row are dropped: the
        // counter goes 0, 1, 2, 3, then the fourth duplicate is presented and resets it.
        const bool duplicate = (m_internal_fps_method == 1 && !registers_written) ||
                               (m_internal_fps_method == 2 && fb_draws == 0);
        if (duplicate && m_skipped_duplicate_frames <= 2) {
            ++m_skipped_duplicate_frames;
            skip = true;
        } else {
            m_skipped_duplicate_frames = 0;
        }
    }

    // Merged even when the present is skipped, since the snapshot and capture steps below still
    // run.
    const bool merged = MergeDisplayCircuits(field);
    // Taken after the merge, which itself adds one to m_draw_count; taken earlier,
    // NothingChangedSinceVSync would report a change after each merged field.
    m_last_draw_n = m_draw_count;
    m_last_transfer_n = m_transfers;

    if (!skip && g_gs_device && !g_gs_device->IsPresentTooEarly()) {
        if (!idle_frame) g_gs_device->ExpirePoolEntries();
        ++m_frame;
        EndStatsFrame(idle_frame);
        GSTexture* current = g_gs_device->GetCurrent();
        GSVector4 uv, draw_rect;
        if (current && merged) {
            GSVector4i src;
            CroppedSource(*current, src, uv);
            draw_rect = GSComputeDisplayRect(g_gs_device->GetWindowWidth(), g_gs_device->GetWindowHeight(), src,
                                             {current->GetWidth(), current->GetHeight()}, true, GetVideoMode() == 4);
        }
        // If the device is lost here it is re-created and false comes back, so current, fetched
        // before the loss, is not touched again.
        if (BeginPresentFrame(false)) {
            if (current && merged)
                g_gs_device->PresentRect(current, uv, nullptr, draw_rect, GSConfig.TVShader,
                                         static_cast<float>(Timer::TicksToSeconds(Timer::GetCurrentValue() - m_start_time)),
                                         GSConfig.linear_present_mode != 0);
            EndPresentFrame();
            ++m_presented_frames;
        }
    } else if (g_gs_device && BeginPresentFrame(true)) {
        g_gs_device->EndPresent();
        ImGuiManager::SkipFrame();
    }
    ServePendingSnapshot(field);
    CaptureVSync();
    // The new frame number may open the dump window: then the transfer images, unless the start wrote them.
    const s32 draw = static_cast<s32>(m_draw_count);
    if (GSConfig.SaveTransferImages && GSConfig.ShouldDump(draw, m_frame) &&
        !GSConfig.ShouldDump(draw, frame_at_start))
        DumpTransferImages();
    if (s_vsync_observer) s_vsync_observer(registers_written, fb_draws != 0);
}

void GSRendererNull::VSync(u32 field, bool registers_written, bool idle_frame) {
    GSRenderer::VSync(field, registers_written, idle_frame);
    m_transfer_log.clear();
}

bool GSRenderer::BeginPresentFrame(bool frame_skip) {
    if (!g_gs_device) return false;
    const GSDevice::PresentResult r = g_gs_device->BeginPresent(frame_skip);
    if (r == GSDevice::PresentResult::OK) return true;
    // A skipped frame is normal and needs no recovery; any other failure counts as a lost device.
    // Only after true may the caller draw, and it must then end the present.
    if (r != GSDevice::PresentResult::FrameSkipped) RecoverLostDevice();
    return false;
}

namespace {
// When the device was last lost (0: never), for every renderer of the process: losses in quick
// succession mean the GPU will not come back.
u64 s_last_device_loss = 0;
} // namespace

void GSRenderer::RecoverLostDevice() {
    const u64 now = Timer::GetCurrentValue();
    // Two losses less than 15 seconds apart are reported, for example at 100 s and 110 s; the
    // first loss has no earlier time and passes. The time is stored afterwards, or the difference
    // would be zero.
    if (s_last_device_loss != 0 && Timer::TicksToSeconds(now - s_last_device_loss) < 15.0)
        ReportAssertionFailure("GS/GSRenderer/GSRenderer", __LINE__, "BeginPresentFrame",
                               "Host GPU lost too many times, device is probably completely wedged.");
    s_last_device_loss = now;
    if (!m_device_lost_handler || !m_device_lost_handler())
        ReportAssertionFailure("GS/GSRenderer/GSRenderer", __LINE__, "BeginPresentFrame",
                               "Failed to recreate GS device after loss.");
}

void GSRenderer::PresentLastOutput() {
    if (!BeginPresentFrame(false)) return;
    if (GSTexture* current = g_gs_device->GetCurrent()) {
        GSVector4i src;
        GSVector4 uv;
        CroppedSource(*current, src, uv);
        const GSVector4 draw_rect = GSComputeDisplayRect(g_gs_device->GetWindowWidth(), g_gs_device->GetWindowHeight(),
                                                         src, {current->GetWidth(), current->GetHeight()}, true,
                                                         GetVideoMode() == 4);
        g_gs_device->PresentRect(current, uv, nullptr, draw_rect, GSConfig.TVShader,
                                 static_cast<float>(Timer::TicksToSeconds(Timer::GetCurrentValue() - m_start_time)),
                                 GSConfig.linear_present_mode != 0);
    }
    EndPresentFrame();
}

void GSRenderer::EndPresentFrame() {
    // The messages go over the picture; the device draws them with the frame, and a new overlay frame opens.
    ImGuiManager::RenderOSD();
    g_gs_device->EndPresent();
    ImGuiManager::NewFrame();
}

void GSRenderer::CroppedSource(const GSTexture& current, GSVector4i& src, GSVector4& uv) const {
    const float cw = static_cast<float>(current.GetWidth()), ch = static_cast<float>(current.GetHeight());
    // Crop settings are in native pixels. u brings them to the upscaled size, and rx and ry to the
    // texture's real size, which differs once the output was resized: a crop of 10 at 3x is 30
    // texels, or 60 in a texture twice as wide as m_real_size. The floor of 0.1 avoids a division
    // by zero while nothing is merged.
    const float rx = cw / std::max(static_cast<float>(m_real_size.x), 0.1f);
    const float ry = ch / std::max(static_cast<float>(m_real_size.y), 0.1f);
    const float u = GSIsHardwareRenderer() ? GSConfig.upscale_multiplier : 1.0f;
    src = {static_cast<int>(GSConfig.CropLeft * rx * u), static_cast<int>(GSConfig.CropTop * ry * u),
           current.GetWidth() - static_cast<int>(GSConfig.CropRight * rx * u),
           current.GetHeight() - static_cast<int>(GSConfig.CropBottom * ry * u)};
    uv = GSVector4(src.left / cw, src.top / ch, src.right / cw, src.bottom / ch);
}

float GSRenderer::GetHalfPixelOffsetFactor() {
    if (GSConfig.UserHacks_HalfPixelOffset != 1) return 0.0f;
    const float m = GetUpscaleMultiplier();
    const int r = static_cast<int>(std::round(m));
    // The factor follows the rounded scale: 2 gives 2.2, 3 gives 3.1, 5 gives 5.3, and below 2
    // there is no offset. A fractional scale keeps its fraction, so 2.5 rounds to 3 and gives 2.6.
    if (r < 2) return 0.0f;
    if ((r & 1) == 0) return m + 0.2f;
    return (r & 2) ? m + 0.1f : m + 0.3f;
}
