// The GS settings record: what run decides and the GS host opens the graphics library with.
#pragma once

#include <cstdint>
#include <string>

namespace qor_host {

struct HostGsOptions {
    uint32_t renderer = 0; // 0 Vulkan, 1 software
    uint32_t upscale = 1;
    bool vsync = false;
    uint32_t texture_flags = 0;
    std::string texture_folder;
    bool widescreen = false;
    void* native_display = nullptr;
    void* native_window = nullptr; // null: headless
    uint32_t window_type = 0; // 0 none, 1 X11, 2 Wayland
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace qor_host
