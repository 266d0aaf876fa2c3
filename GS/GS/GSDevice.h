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
    virtual std::string GetDriverInfo() const { return "headless device"; }

    u32 GetMaxTextureSize() const { return m_max_texture_size; }
    s32 GetWindowWidth() const { return m_window_width; }
    s32 GetWindowHeight() const { return m_window_height; }
    u8 GetVSyncMode() const { return m_vsync_mode; }

protected:
    u32 m_max_texture_size = 8192;
    s32 m_window_width = 0, m_window_height = 0;
    u8 m_vsync_mode = 0;
    bool m_allow_present_throttle = false;
};

const char* GSDeviceGetRenderAPIName(RenderAPI api);
