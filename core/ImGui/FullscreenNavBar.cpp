/*
 * Draws the title, buttons and tabs of a navigation bar from left to right, each one reserving its
 * room and then calling SameLine so that the next follows it. Paddings and spacing come from the
 * style BeginNavBar pushes, so RightAlignNavButtons has to run after it and before the buttons it
 * makes room for. NavTitle and NavButton also report to the row observer; NavTab doesn't.
 */
#include "core/ImGui/FullscreenWidgets.h"

#include "core/ImGui/FullscreenRowObserver.h"

#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWindows.h"

#include <algorithm>

namespace ImGuiFullscreen {

void BeginNavBar(float x_padding, float y_padding) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(x_padding, y_padding));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, LayoutScale(6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, LayoutScale(1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(LayoutScale(1.0f), 0.0f));
    PushPrimaryColor();
}

void EndNavBar() {
    PopPrimaryColor();
    // The count matches the four style variables of BeginNavBar and has to change with them.
    ImGui::PopStyleVar(4);
}

void NavTitle(const char* title, float height, FontPair font) {
    // Reported before the SkipItems test, so the observer hears of the title even when the window
    // draws nothing.
    ObserveRow(RowKind::NavTitle, title, nullptr, nullptr, false);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title, ImGui::FindRenderedTextEnd(title));
    const ImVec2 size(text.x, LayoutScale(height) + 2.0f * style.FramePadding.y);
    const ImVec2 pos = window->DC.CursorPos;
    // Room is taken before the clipping test, so a title out of sight still keeps the items after
    // it in place.
    ImGui::ItemSize(ImVec2(size.x + style.FrameBorderSize + style.ItemSpacing.x,
                           size.y + style.FrameBorderSize + style.ItemSpacing.y));
    ImGui::SameLine();
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    if (ImGui::IsClippedEx(bb, 0)) return;
    PushFontPair(font);
    RenderClippedText(ImVec2(bb.Min.x, bb.Min.y + style.FramePadding.y), ImVec2(bb.Max.x, bb.Max.y - style.FramePadding.y),
                      title, nullptr, &text, ImVec2(0.0f, 0.0f), nullptr);
    PopFontPair();
}

bool NavButton(const char* title, bool active, bool enabled, float width, float height, FontPair font) {
    // For an enabled button, true from the observer counts as a press and comes through each exit
    // below, drawn or not.
    const bool observed = ObserveRow(RowKind::NavButton, title, nullptr, nullptr, enabled, active);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return observed;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title, ImGui::FindRenderedTextEnd(title));
    // A negative width means as wide as the text. Otherwise, at scale 1, a width of 100 with
    // FramePadding.x 10 makes the button 120 wide.
    const ImVec2 size((width < 0.0f ? text.x : LayoutScale(width)) + 2.0f * style.FramePadding.x,
                      LayoutScale(height) + 2.0f * style.FramePadding.y);
    const ImVec2 pos = window->DC.CursorPos;
    ImGui::ItemSize(ImVec2(size.x + style.FrameBorderSize + style.ItemSpacing.x,
                           size.y + style.FrameBorderSize + style.ItemSpacing.y));
    ImGui::SameLine();
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    const ImGuiID id = window->GetID(title);
    bool pressed = false;
    if (enabled) {
        // The navigation cursor never lands here: the mouse alone presses it.
        if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoTabStop | ImGuiItemFlags_NoNav)) return observed;
        bool hovered = false, held = false;
        // ButtonBehavior stands first in the ||, so it runs and sets hovered and held even when
        // the observer has already pressed the button.
        pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_NoNavFocus) || observed;
        if (hovered) DrawHoverFrame(bb.Min, bb.Max, held, 0.7f, false);
    } else if (ImGui::IsClippedEx(bb, id)) {
        return observed;
    }
    // ButtonHovered serves as the text colour of a disabled button, beside Text for the active one
    // and TextDisabled for the others.
    const ImGuiCol col = enabled ? (active ? ImGuiCol_Text : ImGuiCol_TextDisabled) : ImGuiCol_ButtonHovered;
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(col));
    PushFontPair(font);
    RenderClippedText(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                      ImVec2(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y), title, nullptr, &text,
                      ImVec2(0.0f, 0.0f), nullptr);
    PopFontPair();
    ImGui::PopStyleColor();
    return pressed;
}

void RightAlignNavButtons(u32 count, float width, float height) {
    (void)height;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Width 100, padding 10, border 1 and spacing 1 make 122 a button, so two start 244 + 10
    // pixels left of the inner right edge. This needs buttons of one fixed width; text-sized ones
    // can't be reckoned this way.
    const float per_button = LayoutScale(width) + 2.0f * style.FramePadding.x + style.FrameBorderSize + style.ItemSpacing.x;
    const float x = window->InnerRect.Max.x - static_cast<float>(count) * per_button - style.FramePadding.x;
    // x is a screen position, while SetCursorPosX takes one relative to the window's scrolled
    // content.
    ImGui::SetCursorPosX(x - window->Pos.x + window->Scroll.x);
}

bool NavTab(const char* title, bool active, bool enabled, float width, float height, const ImVec4& background,
            FontPair font) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title, ImGui::FindRenderedTextEnd(title));
    const ImVec2 size(width < 0.0f ? text.x : LayoutScale(width), LayoutScale(height));
    const ImVec2 pos = window->DC.CursorPos;
    // The zero spacing has to last through SameLine, so that the next tab follows after the border
    // alone: 121 pixels on for a 120-pixel tab with a border of 1.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::ItemSize(ImVec2(size.x + style.FrameBorderSize, size.y + style.FrameBorderSize));
    ImGui::SameLine();
    ImGui::PopStyleVar();
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    const ImGuiID id = window->GetID(title);
    bool pressed = false, hovered = false;
    if (enabled) {
        if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoTabStop | ImGuiItemFlags_NoNav)) return false;
        bool held = false;
        pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_NoNavFocus);
        if (hovered) DrawHoverFrame(bb.Min, bb.Max, held, 0.7f, false);
    } else if (ImGui::IsClippedEx(bb, id)) {
        return false;
    }
    // A hovered tab already has its hover frame. hovered stays false for a disabled tab, which
    // therefore gets this background.
    if (!hovered)
        ImGui::RenderFrame(bb.Min, bb.Max, PackColor(background, active ? 1.0f : 0.5f), false, LayoutScale(6.0f));
    const ImGuiCol col = enabled ? (active ? ImGuiCol_Text : ImGuiCol_TextDisabled) : ImGuiCol_ButtonHovered;
    // Centred: the text area shrinks on each axis by half the room the text leaves.
    const ImVec2 inset(std::max(0.0f, (size.x - text.x) * 0.5f), std::max(0.0f, (size.y - text.y) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(col));
    PushFontPair(font);
    RenderClippedText(ImVec2(bb.Min.x + inset.x, bb.Min.y + inset.y), ImVec2(bb.Max.x - inset.x, bb.Max.y - inset.y), title,
                      nullptr, &text, ImVec2(0.0f, 0.0f), &bb);
    PopFontPair();
    ImGui::PopStyleColor();
    return pressed;
}

} // namespace ImGuiFullscreen
