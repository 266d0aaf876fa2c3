/*
 * Base device behaviour, used when no GPU device is in place: Create only records the vsync
 * settings and cannot fail, and ResizeWindow keeps the size but ignores the scale.
 */
#include "GS/GS/GSDevice.h"

bool GSDevice::Create(u8 vsync_mode, bool allow_present_throttle) {
    m_vsync_mode = vsync_mode;
    m_allow_present_throttle = allow_present_throttle;
    return true;
}

void GSDevice::ResizeWindow(s32 width, s32 height, float) {
    m_window_width = width;
    m_window_height = height;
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
