/*
 * Builds the rows of key hints for the dialogs and turns times and textures into something a page
 * can show. Each footer builder asks at the moment of the call whether a gamepad is in use, pairs
 * either pad glyphs or keyboard symbols with translated labels, and replaces the destination
 * string with the result. A text therefore goes stale when the input device changes and has to be
 * built again. The two drawing functions share TextureImageUV for the far texture coordinate.
 */
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"

#include "common/Host.h"

#include <array>

namespace FullscreenUI {
namespace {

constexpr const char* kKeyArrows = "\xe2\x8f\xb5\xe2\x8f\xb7"; // U+23F5 U+23F7
constexpr const char* kKeyBackspace = "\xe2\x90\xad";          // U+242D
constexpr const char* kKeyEnter = "\xe2\x90\xae";              // U+242E
constexpr const char* kKeyEscape = "\xe2\x90\xaf";             // U+242F
constexpr const char* kEnterValue = "\xe2\x90\xbd";            // U+243D

std::string_view tr(const char* text) { return Host::TranslateView("FullscreenUI", text); }

struct PadGlyphs {
    const char* confirm;
    const char* cancel;
    ImGuiFullscreen::ButtonGlyphs set;
};

// Glyph 0 confirms and glyph 1 cancels; with the swap on, 1 confirms and 0 cancels. The hints thus
// follow the setting that ApplyNavigationLayoutSettings makes.
PadGlyphs pad_glyphs() {
    PadGlyphs g{nullptr, nullptr, ImGuiFullscreen::GetButtonGlyphSet()};
    const bool swap = ImGuiFullscreen::GetSwapGamepadButtons();
    g.confirm = g.set.glyph[swap ? 1 : 0];
    g.cancel = g.set.glyph[swap ? 0 : 1];
    return g;
}

// Callers must name N, because it cannot be deduced from a braced list. Of their three opening
// braces, the first is for std::array, the second for the array inside it and the third for the
// first pair.
template <size_t N>
void build(std::string& dest, const std::array<ImGuiFullscreen::FooterTextPair, N>& pairs) {
    dest = ImGuiFullscreen::BuildFooterText(pairs);
}

} // namespace

// The flag changes only the last label, "Back" or "Cancel"; the button or key beside it stays the
// same.
void BuildSelectionFooter(std::string& dest, bool back) {
    const std::string_view last = tr(back ? "Back" : "Cancel");
    if (ImGuiFullscreen::IsGamepadInputActive()) {
        const PadGlyphs g = pad_glyphs();
        build<3>(dest, {{{g.set.glyph[6], tr("Change Selection")}, {g.confirm, tr("Select")}, {g.cancel, last}}});
    } else {
        build<3>(dest, {{{kKeyArrows, tr("Change Selection")}, {kKeyEnter, tr("Select")}, {kKeyEscape, last}}});
    }
}

void SetSelectionFooter(bool back) {
    std::string text;
    BuildSelectionFooter(text, back);
    ImGuiFullscreen::SetFooterText(text);
}

void BuildChoiceDialogFooter(std::string& dest) { BuildSelectionFooter(dest, false); }

void BuildFileSelectorFooter(std::string& dest) {
    if (ImGuiFullscreen::IsGamepadInputActive()) {
        const PadGlyphs g = pad_glyphs();
        // The parent directory button moves with the Nintendo layout flag, not with the
        // confirm/cancel swap.
        const char* parent = g.set.glyph[ImGuiManager::IsNintendoButtonLayout() ? 2 : 3];
        build<4>(dest, {{{g.set.glyph[6], tr("Change Selection")},
                         {parent, tr("Parent Directory")},
                         {g.confirm, tr("Select")},
                         {g.cancel, tr("Cancel")}}});
    } else {
        build<4>(dest, {{{kKeyArrows, tr("Change Selection")},
                         {kKeyBackspace, tr("Parent Directory")},
                         {kKeyEnter, tr("Select")},
                         {kKeyEscape, tr("Cancel")}}});
    }
}

void BuildInputDialogFooter(std::string& dest) {
    if (ImGuiFullscreen::IsGamepadInputActive()) {
        const PadGlyphs g = pad_glyphs();
        build<3>(dest, {{{kEnterValue, tr("Enter Value")}, {g.confirm, tr("Select")}, {g.cancel, tr("Cancel")}}});
    } else {
        build<3>(dest, {{{kEnterValue, tr("Enter Value")}, {kKeyEnter, tr("Select")}, {kKeyEscape, tr("Cancel")}}});
    }
}

std::string TimeToPrintableString(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of localtime_r.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buffer[65];
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified,
    // so the string is built from the count and comes out empty in that case.
    const size_t n = std::strftime(buffer, sizeof(buffer), "%c", &local);
    return std::string(buffer, n);
}

// A 256x128 texture drawn at 512x64 gives (2.0, 0.5): past the right edge across, the upper half
// down. A null or placeholder texture, or one without a positive width and height, gives (1, 1),
// which also keeps the division away from zero.
ImVec2 TextureImageUV(ImGuiFullscreen::FullscreenTexture* texture, const ImVec2& size) {
    if (!texture || texture == ImGuiFullscreen::GetPlaceholderTexture().get() || texture->GetWidth() <= 0 ||
        texture->GetHeight() <= 0)
        return ImVec2(1.0f, 1.0f);
    return ImVec2(size.x / static_cast<float>(texture->GetWidth()), size.y / static_cast<float>(texture->GetHeight()));
}

void DrawTextureImage(ImGuiFullscreen::FullscreenTexture* texture, const ImVec2& size) {
    if (!texture) return;
    ImGui::Image(texture->GetID(), size, ImVec2(0.0f, 0.0f), TextureImageUV(texture, size));
}

// Draws at fixed screen corners through the given list and so leaves the ImGui cursor alone, while
// DrawTextureImage places an item at the cursor and advances it.
void AddTextureImage(ImDrawList* dl, ImGuiFullscreen::FullscreenTexture* texture, const ImVec2& min, const ImVec2& max) {
    if (!texture) return;
    const ImVec2 size(max.x - min.x, max.y - min.y);
    dl->AddImage(texture->GetID(), min, max, ImVec2(0.0f, 0.0f), TextureImageUV(texture, size), IM_COL32(255, 255, 255, 255));
}

} // namespace FullscreenUI
