#pragma once
// The GPU device layer as the entry layer sees it. Until a GPU device exists, a headless device
// stands in: it presents nothing and reports no render API.

#include "common/Types.h"

#include <string>

enum class RenderAPI : u8 { None = 0, D3D11 = 1, Metal = 2, D3D12 = 3, Vulkan = 4, OpenGL = 5 };

class GSDevice {
public:
    virtual ~GSDevice() = default;
    virtual bool Create(u8 vsync_mode, bool allow_present_throttle);
    virtual void Destroy() {}
    virtual RenderAPI GetRenderAPI() const { return RenderAPI::None; }
    virtual void ResizeWindow(s32 width, s32 height, float scale);
    virtual void SetVSyncMode(u8 mode, bool allow_present_throttle);
    virtual std::string GetDriverInfo() const { return "headless device"; }
    // False when the device cannot time or count its GPU work.
    virtual bool SetGPUTimingEnabled(bool enabled) { return false; }
    virtual bool SetGPUStatsEnabled(bool enabled) { return false; }
    virtual void ClearSamplerCache() {}
    virtual void ReleaseWorkTextures() {}
    virtual void PurgePool() {}
    // Waits until one host refresh interval (60 Hz when unknown) after the previous present.
    virtual void ThrottlePresentation();

    u32 GetMaxTextureSize() const { return m_max_texture_size; }
    s32 GetWindowWidth() const { return m_window_width; }
    s32 GetWindowHeight() const { return m_window_height; }
    u8 GetVSyncMode() const { return m_vsync_mode; }
    bool IsPresentThrottleAllowed() const { return m_allow_present_throttle; }
    float GetWindowRefreshRate() const { return m_refresh_rate; }
    bool HasSurface() const { return m_has_surface; }
    const std::string& GetAdapterName() const { return m_adapter_name; }

protected:
    u32 m_max_texture_size = 8192;
    s32 m_window_width = 0, m_window_height = 0;
    u8 m_vsync_mode = 0;
    bool m_allow_present_throttle = false;
    float m_refresh_rate = 0.0f;
    bool m_has_surface = false;
    std::string m_adapter_name;
    u64 m_last_present_ns = 0;
};

const char* GSDeviceGetRenderAPIName(RenderAPI api);
