/*
 * Holds the current scale, font sizes and font that the layer measures with. UpdateLayoutScale
 * goes before UpdateFontSizes: LayoutScale reads the scale at each call, but the font sizes are
 * stored and keep the old scale until they are computed again. PushResetLayout and PopResetLayout
 * work as a pair around a frame.
 */
#include "core/ImGui/FullscreenLayout.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenTheme.h"

#include <algorithm>
#include <cmath>

namespace ImGuiFullscreen {
namespace {

struct Layout {
    LayoutMetrics scale;
    FontSizes fonts;
    ImFont* font = nullptr;
};

Layout& layout() {
    static Layout l;
    return l;
}

// These must equal the numbers of PushStyleVar and PushStyleColor calls in PushResetLayout; a push
// added there without a change here would stay on Dear ImGui's stack.
constexpr int kResetVars = 12;
constexpr int kResetColors = 11;

} // namespace

// 2560 x 1080 gives scale 1.5 and padding_x (2560 - 1920) / 2 = 320; 1024 x 768 gives 0.8 and
// padding_y (768 - 576) / 2 = 96. A display of 0 x 0 counts as 1 x 1, which avoids a division by
// zero and a zero scale.
LayoutMetrics ComputeLayoutScale(float w, float h) {
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
    LayoutMetrics out;
    if (w / h > 1.7777778f) {
        out.scale = h / 720.0f;
        out.padding_x = (w - 1280.0f * out.scale) / 2.0f;
    } else {
        out.scale = w / 1280.0f;
        out.padding_y = (h - 720.0f * out.scale) / 2.0f;
    }
    return out;
}

bool UpdateLayoutScale() {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const float old = layout().scale.scale;
    layout().scale = ComputeLayoutScale(size.x, size.y);
    // Padding isn't compared: from 1280 x 720 to 1280 x 800 padding_y goes from 0 to 40, but the
    // scale stays 1 and the answer is false.
    return layout().scale.scale != old;
}

const LayoutMetrics& GetLayoutScale() { return layout().scale; }
void SetLayoutScale(const LayoutMetrics& l) { layout().scale = l; }
// Rounding up keeps thin lines visible: 1 unit at scale 0.5 is still 1 pixel. LayoutUnscale
// doesn't undo the rounding: 1 unit at 1.5 is 2 pixels, which come back as 1.33.
float LayoutScale(float units) { return std::ceil(units * layout().scale.scale); }
ImVec2 LayoutScale(float x, float y) { return ImVec2(LayoutScale(x), LayoutScale(y)); }
float LayoutUnscale(float pixels) { return pixels / layout().scale.scale; }

void UpdateFontSizes() {
    FontSizes& f = layout().fonts;
    f.standard = ImGuiManager::GetOSDFontSize();
    f.medium = LayoutScale(14.0f);
    f.large = LayoutScale(22.0f);
}

const FontSizes& GetFontSizes() { return layout().fonts; }
void SetFonts(ImFont* font) { layout().font = font; }
ImFont* GetFont() { return layout().font ? layout().font : ImGuiManager::GetStandardFont(); }

// A square image in a 200 x 100 box, fitted, is {50, 0, 150, 100}; fill flips the test and gives
// {0, -50, 200, 150}, past the box at top and bottom. h, iw and ih must not be zero.
Rect FitSizeToAspect(float w, float h, float iw, float ih, bool fill) {
    const float a = w / h, r = iw / ih;
    if ((a > r) != fill) {
        const float x0 = (w - r * h) / 2.0f;
        return {x0, 0.0f, x0 + r * h, h};
    }
    const float y0 = (h - w / r) / 2.0f;
    return {0.0f, y0, w, y0 + w / r};
}

Rect FitRectToAspect(const Rect& box, float iw, float ih, bool fill) {
    Rect r = FitSizeToAspect(box.x1 - box.x0, box.y1 - box.y0, iw, ih, fill);
    return {r.x0 + box.x0, r.y0 + box.y0, r.x1 + box.x0, r.y1 + box.y0};
}

void PushResetLayout() {
    const UIColors& c = Colors();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(8.0f, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(4.0f, 3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, LayoutScale(8.0f, 4.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, LayoutScale(4.0f, 4.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, LayoutScale(4.0f, 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_IndentSpacing, LayoutScale(21.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, LayoutScale(14.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, LayoutScale(5.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, LayoutScale(10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, LayoutScale(4.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, c.secondary_text);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, c.disabled);
    ImGui::PushStyleColor(ImGuiCol_Button, c.secondary);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, c.background);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, c.background_highlight);
    ImGui::PushStyleColor(ImGuiCol_Border, c.background_line);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, c.background);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, c.primary);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, c.primary_light);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, c.primary_dark);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, c.popup_background);
}

void PopResetLayout() {
    ImGui::PopStyleColor(kResetColors);
    ImGui::PopStyleVar(kResetVars);
}

} // namespace ImGuiFullscreen
