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

// Whole number of times 1280 fits into the largest texture: 8192 gives 6 and 16384 gives 12. Sizes
// below 1280 give 1, so the result is never 0.
int GSGetMaxUpscaleMultiplier(u32 max_texture_size) {
    return max_texture_size < 1280 ? 1 : static_cast<int>(max_texture_size / 1280);
}

// Changes GSConfig in place, so later comparisons see the capped value. With a largest texture of
// 8192, a configured 8x is reported to the user and becomes 6x. Without a device there is no limit
// to compare with.
void GSCheckUpscaleMultiplier() {
    if (!g_gs_device) return;
    const int limit = GSGetMaxUpscaleMultiplier(g_gs_device->GetMaxTextureSize());
    if (GSConfig.upscale_multiplier > static_cast<float>(limit)) {
        const std::string text = fmt::format(
            fmt::runtime(Host::TranslateStdString(
                "GS", "Configured upscale multiplier {}x is above your GPU's supported multiplier of {}x.")),
            GSConfig.upscale_multiplier, limit);
        ImGuiManager::QueueOSDMessageString("GSUpscaleMultiplierInvalid", text, 10.0f);
        GSConfig.upscale_multiplier = static_cast<float>(limit);
    } else if (GSConfig.upscale_multiplier < 0.0f) {
        GSConfig.upscale_multiplier = 0.0f;
    }
}

