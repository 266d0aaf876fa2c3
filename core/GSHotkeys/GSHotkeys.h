#pragma once
// The graphics rows of the core's hotkey table. The input manager binds and calls them; the bridge
// exports never do, so in the library they stay idle.

#include "common/Types.h"

namespace GSHotkeys {

struct HotkeyInfo {
    const char* name;
    const char* category;
    const char* display_name;
    void (*handler)(s32 pressed);
};

// Ends with a row whose fields are all empty.
extern const HotkeyInfo g_gs_hotkeys[];

const HotkeyInfo* FindHotkey(const char* name);
// Raises or lowers the configured upscale multiplier within what the device and the options allow.
void GSChangeUpscaleMultiplier(s32 step);
// The names of the cycled options.
const char* DeinterlaceModeName(u32 mode);
const char* TVShaderName(u32 shader);
const char* BlendingAccuracyName(u32 level);
const char* AspectRatioName(u32 ratio);

} // namespace GSHotkeys
