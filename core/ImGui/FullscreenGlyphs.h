#pragma once
// The controller glyph style of the full-screen layer: the style of the controller that gave the latest
// input, the style the user forced, and the nine button glyphs shown in hints.

#include "common/Types.h"
#include "core/Input/InputBindingKey.h"

#include <array>

namespace ImGuiFullscreen {

enum class GlyphStyle : u8 { Auto = 0, Xbox = 1, PlayStation = 2, Nintendo = 3, Generic = 4 };

// activate, cancel, face X, face Y, select, left and right shoulder, left and right trigger (UTF-8).
struct ButtonGlyphs {
    std::array<const char*, 9> glyph{};
};

// GS thread, for every controller input: a change of style re-runs the navigation-layout hook.
void SetControllerGlyphStyle(InputLayout layout);
void SetControllerGlyphStyle(GlyphStyle style);
GlyphStyle GetControllerGlyphStyle();
// The forced style when one is set, else the controller's.
GlyphStyle GetActiveGlyphStyle();
ButtonGlyphs GetButtonGlyphSet();
// What the full-screen interface runs when the controller style changes (its navigation layout).
void SetNavigationLayoutHook(void (*hook)());

} // namespace ImGuiFullscreen
