#pragma once
// One GPU as the settings see it, listed by every device layer.

#include "common/Types.h"

#include <cstdio>
#include <string>
#include <vector>

struct GSAdapterInfo {
    std::string name;    // unique within its list
    u32 device_type = 0; // Vulkan's: 1 integrated, 2 discrete, 3 virtual, 4 cpu
    u32 vendor_id = 0;
    u32 driver_version = 0;
    u32 api_version = 0;
    std::vector<std::string> fullscreen_modes; // "%u x %u @ %f Hz" of the first output (Direct3D)
    u32 max_texture_size = 0;
    u32 max_upscale_multiplier = 0;
};

// The text of one full-screen mode, as the settings store it.
inline std::string GSFormatFullscreenMode(u32 width, u32 height, float refresh_rate) {
    char text[96];
    std::snprintf(text, sizeof(text), "%u x %u @ %f Hz", width, height, static_cast<double>(refresh_rate));
    return text;
}
