#pragma once
// The render window the library's open call was given, as the GS devices ask for it.

#include "common/Types.h"

#include <optional>

struct RenderWindowInfo {
    enum class Type : u32 { Surfaceless = 0, Win32 = 1, X11 = 2, Wayland = 3 };
    Type type = Type::Surfaceless;
    void* display_connection = nullptr;
    void* window_handle = nullptr;
    void* surface_handle = nullptr;
    u32 surface_width = 0, surface_height = 0;
    float surface_scale = 1.0f;
    float surface_refresh_rate = 0.0f;
    bool present = true;
};

namespace Host {

// The stored description, or an empty one (no window) when nothing was stored.
std::optional<RenderWindowInfo> AcquireRenderWindow();
// What the next AcquireRenderWindow returns; empty forgets it.
void StoreRenderWindow(const std::optional<RenderWindowInfo>& window);

} // namespace Host
