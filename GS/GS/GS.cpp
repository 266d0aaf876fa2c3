#include "GS/GS/GS.h"

#include "GS/GSUtil/GSVectorISA.h"
#include "common/Console.h"
#include "common/Host.h"

std::unique_ptr<GSRenderer> g_gs_renderer;
std::unique_ptr<GSDevice> g_gs_device;

namespace {

constexpr u8 kRendererAuto = 255, kRendererNull = 11, kRendererOpenGL = 12, kRendererSoftware = 13,
             kRendererVulkan = 14;

bool create_device(u8 code, u8 vsync_mode, bool allow_throttle) {
    if (code == kRendererOpenGL) {
        LogError("Unsupported render API %s", "OpenGL");
        return false;
    }
    auto device = std::make_unique<GSDevice>();
    if (!device->Create(vsync_mode, allow_throttle)) {
        LogError("Failed to create GS device");
        device->Destroy();
        return false;
    }
    LogInfoColor(static_cast<LogColour>(13), "%s Graphics Driver Info:", GSDeviceGetRenderAPIName(device->GetRenderAPI()));
    LogInfo("%s", device->GetDriverInfo().c_str());
    g_gs_device = std::move(device);
    return true;
}

void create_renderer(u8 code, u8* basemem) {
    g_gs_renderer_code = code;
    GSDetectProcessorFeatures(); // the build of the per-instruction-set routines follows it
    g_gs_renderer.reset();
    // Until the pixel renderers exist, both renderer choices reach the recording stand-in.
    if (code == kRendererNull) g_gs_renderer = std::make_unique<GSRendererNull>();
    else g_gs_renderer = std::make_unique<GSRendererRecording>();
    g_gs_renderer->SetRegsMem(basemem);
    g_gs_renderer->UpdatePCRTC();
}

} // namespace

bool GSopen(const ZamrixConfig::GSOptions& config, u8 renderer, u8* basemem, u8 vsync_mode, bool allow_throttle) {
    GSConfig = config;
    if (renderer == kRendererAuto) renderer = kRendererVulkan;
    if (!create_device(renderer, vsync_mode, allow_throttle)) {
        Host::ReportErrorAsyncFmt("Error",
                                  "Failed to create render device. This may be due to your GPU not supporting the "
                                  "chosen renderer (%s), or because your graphics drivers need to be updated.",
                                  ZamrixConfig::GSOptions::GetRendererName(GSConfig.Renderer));
        return false;
    }
    create_renderer(renderer, basemem);
    return true;
}

void GSclose() {
    if (g_gs_renderer) g_gs_renderer->Destroy();
    g_gs_renderer.reset();
    if (g_gs_device) g_gs_device->Destroy();
    g_gs_device.reset();
}

void GSreset(bool hardware_reset) {
    if (g_gs_renderer) g_gs_renderer->Reset(hardware_reset);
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
    g_gs_renderer->Flush(GSFlushVSync);
    g_gs_renderer->VSync(field, registers_written, g_gs_renderer->IsIdle());
}

void GSreadFIFO(u8* mem, u32 qwc) {
    if (!g_gs_renderer) return;
    g_gs_renderer->InitReadFIFO(mem, static_cast<int>(qwc));
    g_gs_renderer->ReadFIFO(mem, static_cast<int>(qwc));
}

int GSfreeze(int mode, GSFreezeData* data) {
    if (!g_gs_renderer) return -1;
    if (mode == 0) return g_gs_renderer->Defrost(data);
    return g_gs_renderer->Freeze(data, mode == 2);
}

bool GSSaveSnapshotToMemory(u32 ww, u32 wh, bool aspect, bool crop, u32* width, u32* height, std::vector<u32>* pixels) {
    return g_gs_renderer && g_gs_renderer->SaveSnapshotToMemory(ww, wh, aspect, crop, width, height, pixels);
}

void GSResizeDisplayWindow(int width, int height, float scale) {
    if (g_gs_device) g_gs_device->ResizeWindow(width, height, scale);
}

u8 GSGetRenderer() { return g_gs_renderer_code; }

int GSGetMaxUpscaleMultiplier(u32 max_texture_size) { return max_texture_size < 1280 ? 1 : static_cast<int>(max_texture_size / 1280); }
