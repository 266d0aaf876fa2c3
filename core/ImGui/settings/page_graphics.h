#pragma once
// The graphics page's values worked out once per frame before its first row, which its later groups
// (hardware and upscaling fixes; texture replacement, post-processing and advanced options) read too.

#include "common/Types.h"

#include <string>
#include <string_view>
#include <vector>

class SettingsInterface;
struct GSAdapterInfo;

namespace FullscreenUI {

struct GraphicsPageValues {
    SettingsInterface* bsi = nullptr;
    s32 renderer = -1;        // the effective "Renderer"
    u8 resolved_renderer = 0; // what Automatic stands for, else the setting
    bool hardware = true;
    bool d3d11 = false;
    bool vulkan = false;
    bool game = false;
    bool show_advanced = false;
    bool extended_multipliers_enabled = false;
    u32 resolution_count = 12;
};

inline constexpr u32 kMaxUpscaleMultiplier = 25;

// The largest multiplier offered and whether the extended-multipliers row is enabled, from the adapter
// the store names (the first when it names none) among the list.
struct UpscaleLimit {
    u32 largest = 12;
    bool extended_enabled = false;
};
UpscaleLimit ChooseUpscaleLimit(const std::vector<GSAdapterInfo>& adapters, std::string_view adapter_name,
                                bool extended_multipliers);
// The whole multiplier above largest, up to 25, that a stored "upscale_multiplier" names; 0 for any other
// text (not a number, not whole, not above largest, above 25).
u32 ExtraUpscaleMultiplier(std::string_view stored, u32 largest);

// The adapters listed for the renderer code; enumerated again only when the code changes.
const std::vector<GSAdapterInfo>& CachedGraphicsAdapters(u8 renderer);

void DrawGraphicsFixesGroups(const GraphicsPageValues& page);
void DrawGraphicsTextureAndPostGroups(const GraphicsPageValues& page);

} // namespace FullscreenUI
