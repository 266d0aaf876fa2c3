// Questions the entry layer answers about devices, adapters and pictures.
#include "GS/GS/GS.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

std::string GSGetDefaultAdapterName() { return "(Default)"; }

std::vector<GSAdapterInfo> GSGetAdapterInfo(u8 renderer) {
    // No DXGI here: the Direct3D codes list nothing.
    if (renderer == 14) return GSDeviceVK::GetAdapterList();
    return {};
}

int GSGetMaxUpscaleMultiplier(u32 max_texture_size) {
    return max_texture_size < 1280 ? 1 : static_cast<int>(max_texture_size / 1280);
}

void GSCheckUpscaleMultiplier() {
    if (!g_gs_device) return;
    const int limit = GSGetMaxUpscaleMultiplier(g_gs_device->GetMaxTextureSize());
    if (GSConfig.upscale_multiplier > static_cast<float>(limit)) {
        const std::string text = fmt::format(
            fmt::runtime(Host::TranslateStdString(
                "GS", "Configured upscale multiplier {}x is above your GPU's supported multiplier of {}x.")),
            GSConfig.upscale_multiplier, limit);
        ImGuiManager::QueueOSDMessage("GSUpscaleMultiplierInvalid", text, 10.0f);
        GSConfig.upscale_multiplier = static_cast<float>(limit);
    } else if (GSConfig.upscale_multiplier < 0.0f) {
        GSConfig.upscale_multiplier = 0.0f;
    }
}

u32 GSFindRGBAMinMax(const u8* pixels, u32 width, u32 height, u32 pitch) {
    u32 lo = 0xFFFFFFFFu, hi = 0;
    // Rows are walked four pixels at a time; the pixels of a last partial group do not count.
    const u32 whole = width & ~3u;
    for (u32 y = 0; y < height; ++y) {
        const u8* row = pixels + static_cast<size_t>(y) * pitch;
        for (u32 x = 0; x < whole; ++x) {
            u32 v;
            std::memcpy(&v, row + x * 4, 4);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (lo > hi) return 0;
    return (lo >> 24) | ((hi >> 24) << 8);
}
