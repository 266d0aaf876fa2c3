#pragma once
// The colour themes of the full-screen layer, read by every widget.

#include "common/Types.h"

#include <imgui.h>

#include <span>
#include <string_view>

namespace ImGuiFullscreen {

struct UIColors {
    ImVec4 background, background_text, background_line, background_highlight, popup_background, disabled;
    ImVec4 primary, primary_light, primary_dark, primary_text, secondary, toggle_on, secondary_text;
};

UIColors& Colors();
// Sets every colour from the named theme ("Dark", "Cobalt", ...); an unknown name (compared exactly)
// changes nothing and answers false.
bool SetTheme(std::string_view name);
std::span<const std::string_view> ThemeNames();

// Packed RGBA bytes (red in the low byte) of a colour with its alpha multiplied by a.
u32 PackColor(const ImVec4& c, float a = 1.0f);

} // namespace ImGuiFullscreen
