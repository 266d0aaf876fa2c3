/*
 * Draws the frame shared by the setting popups and the controls styled for them. A caller opens
 * the popup by its title, calls BeginSettingPopup each frame, draws its rows if that returned
 * true, and finishes with EndSettingPopup. Styles and fonts are pushed on ImGui's stacks, so every
 * push here has a matching pop, partly in another function. draw_stepper_buttons only reports
 * presses; StepIntValue and StepFloatValue turn them into a value.
 */
#include "core/ImGui/widgets/FullscreenSettingPopup.h"

#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenWidgets.h"

#include "common/Host.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace FullscreenUI {

bool BeginSettingPopup(const char* title, float width, float height, bool scrollbar) {
    using ImGuiFullscreen::LayoutScale;
    // Leaves before anything is pushed or set for the next window, so a closed popup needs no
    // clean-up.
    if (!ImGui::IsPopupOpen(title)) return false;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(LayoutScale(width, height));
    // The pivot of 0.5, 0.5 puts the window's middle, not its corner, at the display's centre.
    // ImGuiCond_Always repeats this each frame, so the popup stays centred when the display size
    // changes.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGuiFullscreen::PushFontPair(ImGuiFullscreen::LargeFont());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(20.0f, 20.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(15.0f, 10.0f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;
    // Only hides the bar; the content can still scroll.
    if (!scrollbar) flags |= ImGuiWindowFlags_NoScrollbar;
    bool open = true;
    // Passing &open gives the title bar a close button. On false, ImGui has already ended the
    // popup, so only the four style variables and the font are popped here and EndPopup must not
    // be called.
    if (!ImGui::BeginPopupModal(title, &open, flags)) {
        ImGui::PopStyleVar(4);
        ImGuiFullscreen::PopFontPair();
        return false;
    }
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    return true;
}

// Unwinds BeginSettingPopup in reverse order: list, popup, styles, font. The count of 4 must match
// the style variables pushed there. Pressing OK only marks the popup closed; the rest of the frame
// still has to be ended, so nothing returns early.
void EndSettingPopup() {
    if (ImGuiFullscreen::MenuButtonWithoutSummary(Host::TranslateCStr("FullscreenUI", "OK"), true, 26.0f,
                                                  ImGuiFullscreen::LargeFont(), ImVec2(0.5f, 0.0f)))
        ImGui::CloseCurrentPopup();
    ImGuiFullscreen::EndMenuButtonList();
    ImGui::EndPopup();
    ImGui::PopStyleVar(4);
    ImGuiFullscreen::PopFontPair();
}

// Pushes two style variables and seven colours, the counts PopSliderStyle removes; adding one here
// means changing the count there. The border size overrides the 0 set by BeginSettingPopup.
void PushSliderStyle() {
    using ImGuiFullscreen::LayoutScale;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, LayoutScale(6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, LayoutScale(1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.2f, 0.2f, 0.2f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.3f, 0.3f, 0.3f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.4f, 0.4f, 0.4f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImVec4(0.45f, 0.65f, 0.95f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImVec4(0.55f, 0.75f, 1.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void PopSliderStyle() {
    ImGui::PopStyleColor(7);
    ImGui::PopStyleVar(2);
}

StepperButtons draw_stepper_buttons(const char* text) {
    using ImGuiFullscreen::LayoutScale;
    StepperButtons b;
    // Taken before the text moves the cursor, so that the buttons land on the text's own line.
    const float line_y = ImGui::GetCursorPosY();
    const float line_h = LayoutScale(26.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    const float window_w = ImGui::GetWindowWidth();
    float x = ImGui::GetStyle().WindowPadding.x;
    const auto button = [&](const char* glyph, bool repeat) {
        ImVec2 pos;
        const bool pressed = ImGuiFullscreen::MenuButtonEx(glyph, x, line_y, -1.0f, line_h, 1.0f, 0.0f, true,
                                                           ImGuiFullscreen::LargeFont(), &pos, repeat);
        // Turns the reported position into a distance from the window's right edge and adds a gap
        // of 5 units for the next button. In a 500-wide window at scale 1, a position of 460 gives
        // 45. The order of the calls below is therefore the order on screen.
        x = window_w - pos.x + LayoutScale(5.0f);
        return pressed;
    };
    // The two step buttons repeat while held; typed entry and reset fire once per press.
    b.up = button("\xef\x81\xb7", true);       // U+F077
    b.down = button("\xef\x81\xb8", true);     // U+F078
    b.keyboard = button("\xef\x84\x9c", false); // U+F11C
    b.reset = button("\xef\x87\xb8", false);    // U+F1F8
    // Sets the cursor from line_y, so the next item starts 62 units below the line's top wherever
    // the buttons left it.
    ImGui::SetCursorPosY(line_y + line_h + LayoutScale(36.0f));
    return b;
}

} // namespace FullscreenUI
