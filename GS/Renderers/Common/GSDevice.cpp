#include "GS/Renderers/Common/GSDevice.h"

#include "common/Console.h"

#include <algorithm>
#include <chrono>
#include <thread>

std::unique_ptr<GSDevice> g_gs_device;

// A device left undestroyed still frees what it holds.
GSDevice::~GSDevice() {
    ReleaseWorkTextures();
    ReleaseDepthColorCopy();
    PurgePool();
}

bool GSDevice::Create(u8 vsync_mode, bool allow_present_throttle) {
    m_vsync_mode = vsync_mode;
    m_allow_present_throttle = allow_present_throttle;
    return true;
}

void GSDevice::Destroy() {
    ReleaseWorkTextures();
    ReleaseDepthColorCopy();
    PurgePool();
}

// The headless device has no hardware draw: a draw meant for one is dropped, and said once.
void GSDevice::RenderHW(GSHWDrawConfig&) {
    if (m_dropped_hw_draws++ == 0) LogWarning("GS device: no hardware draw on this device; hardware draws are dropped");
}

void GSDevice::ReleaseWorkTextures() {
    m_current = nullptr;
    for (GSTexture** t : {&m_merge, &m_weavebob, &m_blend, &m_mad, &m_target_tmp, &m_cas}) {
        delete *t;
        *t = nullptr;
    }
}

void GSDevice::ResizeWindow(s32 width, s32 height, float) {
    m_window_width = width;
    m_window_height = height;
}

void GSDevice::SetVSyncMode(u8 mode, bool allow_present_throttle) {
    m_vsync_mode = mode;
    m_allow_present_throttle = allow_present_throttle;
}

void GSDevice::ThrottlePresentation() {
    using clock = std::chrono::steady_clock;
    const double rate = m_refresh_rate > 0.0f ? m_refresh_rate : 60.0;
    const u64 interval = static_cast<u64>(1e9 / rate);
    const u64 now = static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count());
    const u64 due = m_last_present_ns + interval;
    if (m_last_present_ns != 0 && now < due) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
    m_last_present_ns = std::max(now, due);
}

GSDownloadTexture* GSDevice::CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) {
    return new GSDownloadTextureCPU(w, h, format);
}

const char* GSDeviceGetRenderAPIName(RenderAPI api) {
    switch (api) {
    case RenderAPI::D3D11: return "D3D11";
    case RenderAPI::Metal: return "Metal";
    case RenderAPI::D3D12: return "D3D12";
    case RenderAPI::Vulkan: return "Vulkan";
    case RenderAPI::OpenGL: return "OpenGL";
    default: return "None";
    }
}
