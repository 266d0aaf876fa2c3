/*
 * Chooses a row of button glyphs from two sources: an override read from the input manager and the
 * controller style, held in an atomic so that it can be set and read on different threads. Setting
 * a style that differs from the stored one also runs the hook, if there is one.
 */
#include "core/ImGui/FullscreenGlyphs.h"

#include "core/Input/InputManager.h"

#include <atomic>

namespace ImGuiFullscreen {
namespace {

std::atomic<u8> g_controller_style{0};
std::atomic<void (*)()> g_navigation_hook{nullptr};

// Rows: Auto or Generic, Xbox, PlayStation, Nintendo.
constexpr std::array<std::array<const char*, 9>, 4> kGlyphs = {{
    {"\u21A7", "\u21A6", "\u21A4", "\u21A5", "\u21CE", "\u21A2", "\u21A3", "\u21FA", "\u21FB"},
    {"\u21D3", "\u21D2", "\u21D0", "\u21D1", "\u2284", "\u227E", "\u227F", "\u21FA", "\u21FB"},
    {"\u21E3", "\u21E2", "\u21E0", "\u21E1", "\u21CE", "\u21A2", "\u21A3", "\u21F7", "\u21F8"},
    {"\u21D2", "\u21D3", "\u21D1", "\u21D0", "\u21CE", "\u21A2", "\u21A3", "\u21FD", "\u21FE"},
}};

} // namespace

void SetControllerGlyphStyle(InputLayout layout) {
    const u8 v = static_cast<u8>(layout);
    SetControllerGlyphStyle(v <= 3 ? static_cast<GlyphStyle>(v) : GlyphStyle::Auto);
}

void SetControllerGlyphStyle(GlyphStyle style) {
    // exchange stores and reads the old value in one step, so of two threads setting the same new
    // style only one runs the hook.
    if (g_controller_style.exchange(static_cast<u8>(style)) == static_cast<u8>(style)) return;
    if (void (*hook)() = g_navigation_hook.load()) hook();
}

GlyphStyle GetControllerGlyphStyle() { return static_cast<GlyphStyle>(g_controller_style.load()); }

GlyphStyle GetActiveGlyphStyle() {
    const u8 style = InputManager::GetGlyphStyleOverride();
    return static_cast<GlyphStyle>(style != 0 ? style : static_cast<u8>(g_controller_style.load()));
}

ButtonGlyphs GetButtonGlyphSet() {
    const u8 style = static_cast<u8>(GetActiveGlyphStyle());
    // Auto (0), Generic (4) and larger values take row 0, which keeps the index inside the table's
    // four rows.
    const size_t row = (style >= 1 && style <= 3) ? style : 0;
    return ButtonGlyphs{kGlyphs[row]};
}

void SetNavigationLayoutHook(void (*hook)()) { g_navigation_hook.store(hook); }

} // namespace ImGuiFullscreen
