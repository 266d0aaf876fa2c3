#include "GS/Renderers/Common/GSDevice.h"

#include "common/Console.h"

#include <algorithm>
#include <chrono>
#include <thread>

std::unique_ptr<GSDevice> g_gs_device;

GSDevice::~GSDevice() { GSDevice::ReleaseWorkTextures(); }

bool GSDevice::Create(u8 vsync_mode, bool allow_present_throttle) {
    m_vsync_mode = vsync_mode;
    m_allow_present_throttle = allow_present_throttle;
    return true;
}

void GSDevice::Destroy() { ReleaseWorkTextures(); }

void GSDevice::ReleaseWorkTextures() {
    m_current = nullptr;
    for (GSTexture** t : {&m_merge, &m_weavebob, &m_blend, &m_mad, &m_target_tmp}) {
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

GSTexture* GSDevice::CreateRenderTarget(int w, int h, GSTexture::Format format, bool clear) {
    if (w <= 0 || h <= 0 || static_cast<u32>(w) > m_max_texture_size || static_cast<u32>(h) > m_max_texture_size)
        return nullptr;
    auto* t = new GSTextureCPU(GSTexture::RenderTarget, w, h, 1, format);
    if (clear) t->SetClearColor(0);
    return t;
}

GSTexture* GSDevice::CreateTexture(int w, int h, int levels, GSTexture::Format format) {
    if (w <= 0 || h <= 0 || static_cast<u32>(w) > m_max_texture_size || static_cast<u32>(h) > m_max_texture_size)
        return nullptr;
    return new GSTextureCPU(GSTexture::Texture, w, h, levels, format);
}

GSDownloadTexture* GSDevice::CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) {
    return new GSDownloadTextureCPU(w, h, format);
}

void GSDevice::Recycle(GSTexture* t) { delete t; }

bool GSDevice::ResizeTexture(GSTexture** t, int w, int h, bool preserve_contents, bool recycle) {
    GSTexture* old = *t;
    if (old && old->GetWidth() == w && old->GetHeight() == h) {
        if (!preserve_contents) old->SetState(GSTexture::State::Invalidated);
        return true;
    }
    const GSTexture::Format format = old ? old->GetFormat() : GSTexture::Format::Color;
    GSTexture* fresh = CreateRenderTarget(w, h, format, !(old && preserve_contents));
    if (!fresh) {
        LogInfo("%dx%d texture allocation failed in ResizeTexture()", w, h);
        return false;
    }
    if (old && preserve_contents)
        StretchRect(old, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), fresh, GSVector4(0, 0, old->GetWidth(), old->GetHeight()),
                    ShaderConvert::COPY, true);
    if (old) {
        if (m_current == old) m_current = nullptr;
        if (recycle) Recycle(old);
        else delete old;
    }
    *t = fresh;
    return true;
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
