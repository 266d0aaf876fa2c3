/*
 * Opens, closes and drives the emulated GS through two globals: a device that presents and a
 * renderer that takes the GS data. GSopen stores the options, then creates the device and after it
 * the renderer; GSclose ends a running capture and takes both down in the reverse order. The
 * forwarding functions test the global they need and do nothing, or return a neutral value, while
 * it is null, so they may be called before an open or after a close. The create and destroy steps
 * are shared with GSreopen, which swaps device or renderer while the other one lives on.
 */
#include "GS/GS/GS.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/GSCapture/GSCapture.h"
#include "GS/GSUtil/GSVectorISA.h"
#include "GS/Renderers/DX11/D3DRendererChoice.h"
#ifdef _WIN32
#include "GS/Renderers/DX11/D3D11Platform.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#endif
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "common/RenderWindow.h"
#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>


namespace {

// 255 is a request rather than a renderer: GSopen and GSSetSoftwareRendering turn it into a
// concrete code before a renderer is created.
constexpr u8 kRendererAuto = 255, kRendererNull = 11, kRendererOpenGL = 12, kRendererVulkan = 14;

// Codes that name a graphics device. The renderer codes 11 and 13 have none of their own, so they
// fail this test and GSCreateDevice looks for a device to go with them.
bool is_device_code(u8 code) { return code == 3 || code == 12 || code == 14 || code == 15; }

} // namespace

// The language guards the initialisation of the static: if two threads make the first call
// together, one runs the probes and the other waits for the result.
u8 GSGetPreferredRenderer() {
#ifdef _WIN32
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    // Asked once: the adapters do not change under a running process, and the probes create devices.
    static const u8 choice = D3D::BuildableRenderer(D3D::ChooseAutomaticRenderer(), windows);
    return choice;
}

// When the device refuses, the option itself is cleared in GSConfig, so the rest of the program
// does not show a figure nobody measures. The base GSDevice refuses both, so opening on the
// headless device switches these options off. g_gs_device must be set.
void GSApplyGPUOptions(bool timing_changed, bool stats_changed) {
    if (timing_changed && !g_gs_device->SetGPUTimingEnabled(true)) GSConfig.OsdShowGPU = false;
    if (stats_changed && GSConfig.OsdShowGPUStats && !g_gs_device->SetGPUStatsEnabled(true))
        GSConfig.OsdShowGPUStats = false;
}

// On failure everything made here is undone and g_gs_device is null again, so the caller may try
// once more with other options, as GSreopen does. Example: code 13 is no device code and is
// replaced by the preferred one, say 14; with a window that gives the Vulkan device, without one
// the headless device.
bool GSCreateDevice(u8 code, bool clear_state, u8 vsync_mode, bool allow_throttle) {
    // The software and null renderers draw on the headless device when there is no window.
    const bool software = code == 13 || code == kRendererNull || GSConfig.Renderer == 13 || GSConfig.Renderer == kRendererNull;
    while (!is_device_code(code)) code = GSGetPreferredRenderer();
    // OpenGL passes is_device_code, so it has to be turned away here, before g_gs_device is
    // touched.
    if (code == kRendererOpenGL) {
        LogError("Unsupported render API %s", "OpenGL");
        return false;
    }
    // The Vulkan device presents into the host's window, or draws without one; the software renderer without
    // a window draws on the headless device.
    const std::optional<RenderWindowInfo> window = Host::AcquireRenderWindow();
    // A surfaceless window counts as none, both for the choice of the device and for starting the
    // overlay.
    const bool has_window = window && window->type != RenderWindowInfo::Type::Surfaceless;
#ifdef _WIN32
    // The GPU device is passed over only if there is no window and the rendering is software or
    // null. A hardware renderer without a window still needs the GPU to draw with.
    if (code == D3D::kRendererD3D11 && (has_window || !software))
        g_gs_device = std::make_unique<GSDevice11>(std::make_unique<D3D11::WindowsPlatform>());
    else
#endif
    if (code == kRendererVulkan && (has_window || !software))
        g_gs_device = std::make_unique<GSDeviceVK>();
    else
        g_gs_device = std::make_unique<GSDevice>();
    const char* failure = nullptr;
    // The else chain keeps the overlay from being started on a device whose Create failed.
    if (!g_gs_device->Create(vsync_mode, allow_throttle)) failure = "Failed to create GS device";
    // Without a window no one sees the overlay.
    else if (has_window && !ImGuiManager::Initialize()) failure = "Failed to initialize ImGuiManager";
    if (failure) {
        LogError("%s", failure);
        // Same order as in GSDestroyDevice: the overlay goes while the device still exists.
        ImGuiManager::Shutdown(clear_state);
        g_gs_device->Destroy();
        g_gs_device.reset();
        return false;
    }
    GSApplyGPUOptions(true, true);
    // Matters when only the device is replaced: the surviving renderer's counters must be attached
    // to the new device. On a first open there is no renderer yet.
    if (g_gs_renderer) g_gs_device->SetPerfCounters(&g_gs_renderer->m_perf);
    LogInfoColor(static_cast<LogColour>(13), "%s Graphics Driver Info:", GSDevice::GetRenderAPIName(g_gs_device->GetRenderAPI()));
    LogInfo("%s", g_gs_device->GetDriverInfo().c_str());
    return true;
}

// A repeated call finds the pointer null and returns at once.
void GSDestroyDevice(bool clear_state) {
    if (!g_gs_device) return;
    ImGuiManager::Shutdown(clear_state);
    g_gs_device->Destroy();
    g_gs_device.reset();
}

namespace {

// Runs as the renderer's device-lost handler. Only the device is replaced, so the GS state stays
// in the renderer and needs no freeze. No old options are passed, because the options did not
// cause the loss.
bool recover_lost_device() {
    if (!GSreopen(true, false, GSGetRenderer(), std::nullopt)) return false;
    ImGuiManager::QueueOSDMessageString(
        "GSDeviceLost",
        "\xef\x81\xb1 " + Host::TranslateStdString("GS", "Host GPU device encountered an error and was recovered. "
                                                           "This may have broken rendering."),
        20.0f);
    return true;
}

} // namespace

// Expects the device to be in place. On a false return g_gs_renderer is null, although
// g_gs_renderer_code already holds the new code.
bool GSCreateRenderer(u8 code, u8* basemem) {
    g_gs_renderer_code = code;
    GSDetectProcessorFeatures(); // the build of the per-instruction-set routines follows it
    g_gs_renderer.reset();
    if (code == kRendererNull) {
        g_gs_renderer = std::make_unique<GSRendererNull>();
    } else {
        // Done before the renderer is constructed, so that it starts with a multiplier the device
        // can hold.
        if (code != 13) GSCheckUpscaleMultiplier();
        if (code == kRendererVulkan) {
            g_gs_renderer = std::make_unique<GSRendererHW>();
        } else {
            // Kept in a local until Ok() is confirmed, so a renderer that failed to start is never
            // visible through the global.
            auto sw = std::make_unique<GSRendererSW>(GSConfig.extrathreads);
            if (!sw->Ok()) {
                Host::ReportErrorAsync("Error", sw->ErrorText());
                return false;
            }
            g_gs_renderer = std::move(sw);
        }
    }
    // The register memory is attached first, ahead of the calls below that bring the new renderer
    // up to date.
    g_gs_renderer->SetRegsMem(basemem);
    g_gs_renderer->SetMessageSink(ImGuiManager::QueueOSDMessageString);
    g_gs_renderer->SetDeviceLostHandler(recover_lost_device);
    GSCapture::SetMessageSink(ImGuiManager::QueueOSDMessageString);
    g_gs_renderer->UpdatePCRTC();
    g_gs_renderer->ApplyRenderFixes();
    g_gs_renderer->m_perf.Reset();
    return true;
}

// The options are stored first because both creation steps read GSConfig. If only the renderer
// fails, the device stays alive until GSclose releases it.
bool GSopen(const ZamrixConfig::GSOptions& config, u8 renderer, u8* basemem, u8 vsync_mode, bool allow_throttle) {
    GSConfig = config;
    if (renderer == kRendererAuto) renderer = GSGetPreferredRenderer();
    if (!GSCreateDevice(renderer, true, vsync_mode, allow_throttle)) {
        Host::ReportErrorAsyncFmt("Error",
                                  "Failed to create render device. This may be due to your GPU not supporting the "
                                  "chosen renderer (%s), or because your graphics drivers need to be updated.",
                                  ZamrixConfig::GSOptions::GetRendererName(GSConfig.Renderer));
        return false;
    }
    return GSCreateRenderer(renderer, basemem);
}

// The capture ends first: finishing it maps read-back textures that came from the device, and its
// encoder thread must be gone before they are.
void GSclose() {
    GSCapture::EndCapture();
    if (g_gs_renderer) g_gs_renderer->Destroy();
    g_gs_renderer.reset();
    GSDestroyDevice(true);
}

void GSreset(bool hardware_reset) {
    if (!g_gs_renderer) return;
    g_gs_renderer->Reset(hardware_reset);
    if (hardware_reset && GSCapture::IsCapturing()) {
        // Read before EndCapture, which clears the file name the next one is derived from. A
        // hardware reset thus splits the recording into two files.
        const std::string next = GSCapture::GetNextCaptureFileName();
        const auto size = GSCapture::GetSize();
        LogInfo("%s", fmt::format("Restarting video capture to {}.", next).c_str());
        GSCapture::EndCapture();
        g_gs_renderer->BeginCapture(next, size);
    }
}

void GSResetPaths(u32 mask) {
    if (g_gs_renderer) g_gs_renderer->SoftReset(mask);
}

void GSgifTransfer(const u8* mem, u32 qwc) {
    if (g_gs_renderer) g_gs_renderer->Transfer(mem, qwc);
}

void GSvsync(u32 field, bool registers_written) {
    if (!g_gs_renderer) return;
    g_gs_renderer->UpdatePCRTC();
    GSPCRTCRegs& p = g_gs_renderer->m_pcrtc;
    const bool scanmask = g_gs_renderer->m_scanmask_used != 0;
    p.CheckSameSource();
    p.CalculateDisplayOffset(scanmask);
    p.CalculateFramebufferOffset(scanmask, g_gs_renderer->PrivReg(0x70), g_gs_renderer->PrivReg(0x90));
    // Pending drawing is flushed before VSync, so the picture shown contains it.
    g_gs_renderer->Flush(GSFlushVSync);
    g_gs_renderer->VSync(field, registers_written, g_gs_renderer->NothingChangedSinceVSync());
}

void GSreadFIFO(u8* mem, u32 qwc) {
    if (!g_gs_renderer) return;
    g_gs_renderer->InitReadFIFO(mem, static_cast<int>(qwc));
    g_gs_renderer->ReadFIFO(mem, static_cast<int>(qwc));
}

void GSReadLocalMemoryUnsync(u8* mem, u32 qwc, u64 bitbltbuf, u64 trxpos, u64 trxreg) {
    if (g_gs_renderer) g_gs_renderer->ReadLocalMemoryUnsync(mem, static_cast<int>(qwc), bitbltbuf, trxpos, trxreg);
}

// Mode 0 loads a state, mode 2 asks for the size without saving, other values save. The result is
// the renderer's, with 0 for success, or -1 without a renderer.
int GSfreeze(int mode, GSFreezeData* data) {
    if (!g_gs_renderer) return -1;
    if (mode == 0) {
        if (g_gs_device) g_gs_device->ReleaseWorkTextures();
        // Frames of the old state are encoded and its leftover audio is dropped before the new
        // state takes over.
        GSCapture::DrainQueues();
        return g_gs_renderer->Defrost(data);
    }
    return g_gs_renderer->Freeze(data, mode == 2);
}

void GSQueueSnapshot(const std::string& path, s32 dump_frames) {
    if (g_gs_renderer) g_gs_renderer->QueueSnapshot(path, dump_frames);
}

void GSPresentCurrentFrame() {
    if (g_gs_renderer) g_gs_renderer->PresentLastOutput();
}

void GSThrottlePresentation() {
    // Mode 1 is FIFO, where presenting already waits for the display; a second wait would only add
    // delay.
    if (g_gs_device && g_gs_device->GetVSyncMode() != 1) g_gs_device->WaitForNextPresentSlot();
}

bool GSHasDisplayWindow() { return g_gs_device && g_gs_device->HasSurface(); }

bool GSSaveSnapshotToMemory(u32 ww, u32 wh, bool aspect, bool crop, u32* width, u32* height, std::vector<u32>* pixels) {
    return g_gs_renderer && g_gs_renderer->RenderSnapshotPixels(ww, wh, aspect, crop, width, height, pixels);
}

void GSResizeDisplayWindow(int width, int height, float scale) {
    if (!g_gs_device) return;
    g_gs_device->ResizeWindow(width, height, scale);
    ImGuiManager::WindowResized();
}

void GSSetVSyncMode(u8 mode, bool allow_throttle) {
    static constexpr const char* kNames[] = {"Disabled", "FIFO", "Mailbox"};
    // The range test keeps an unknown mode from reading past the three names; the mode still goes
    // to the device.
    if (static_cast<int>(GetMaxLogLevel()) >= 3)
        LogInfo("Setting vsync mode: %s%s", mode < 3 ? kNames[mode] : "?", allow_throttle ? " (throttle allowed)" : "");
    if (g_gs_device) g_gs_device->SetVSyncMode(mode, allow_throttle);
}

std::optional<float> GSGetHostRefreshRate() {
    // The device holds 0 while the rate is unknown; callers get nullopt instead, so they cannot
    // divide by it by accident.
    if (!g_gs_device || g_gs_device->GetWindowRefreshRate() == 0.0f) return std::nullopt;
    return g_gs_device->GetWindowRefreshRate();
}

void GSGetInternalResolution(int* width, int* height) {
    // Both outputs are written on every path, as 0 x 0 without a renderer.
    int w = 0, h = 0;
    if (g_gs_renderer) {
        const GSVector2i size = g_gs_renderer->GetMergedSize();
        w = size.x;
        h = size.y;
    }
    *width = w;
    *height = h;
}

// The code outlives the renderer: it is set at the start of GSCreateRenderer and GSclose leaves it
// alone.
u8 GSGetRenderer() { return g_gs_renderer_code; }
