// The overlay's look: Dear ImGui's dark colours with the system's own palette and rounded corners,
// sized by the global scale.
#include "GS/ImGuiManager/ImGuiManagerStyle.h"

#include <imgui.h>

#include <algorithm>

namespace ImGuiManager {

// Builds the whole style anew for one scale. A Dear ImGui context must be current: Initialize
// calls this just after making one, and NewFrame calls it between frames when the scale has
// changed.
void ApplyStyle(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Starts again from the defaults because ScaleAllSizes multiplies the values in place. Without
    // the reset, a second call at scale 2 would turn a rounding of 12 into 24.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    // Sizes here are given unscaled and must be set before ScaleAllSizes, which rounds its results
    // down: at a scale of 1.25 the rounding of 6 becomes 7 and the rounding of 5 becomes 6.
    style.WindowMinSize = ImVec2(1.0f, 1.0f);
    style.WindowRounding = style.ChildRounding = style.PopupRounding = 6.0f;
    style.FrameRounding = style.ScrollbarRounding = style.GrabRounding = style.TabRounding = 5.0f;

    // Ties each colour to its Dear ImGui index, so the order of the table does not matter.
    struct Colour {
        ImGuiCol id;
        float r, g, b, a;
    };
    // The names of this Dear ImGui: TabActive, TabUnfocused(Active) and NavHighlight stand for the newer
    // TabSelected, TabDimmed(Selected) and NavCursor.
    static constexpr Colour kColours[] = {
        {ImGuiCol_Text, 0.95f, 0.96f, 0.98f, 1.00f},
        {ImGuiCol_TextDisabled, 0.36f, 0.42f, 0.47f, 1.00f},
        {ImGuiCol_WindowBg, 0.11f, 0.15f, 0.17f, 1.00f},
        {ImGuiCol_ChildBg, 0.15f, 0.18f, 0.22f, 1.00f},
        {ImGuiCol_PopupBg, 0.08f, 0.08f, 0.08f, 0.94f},
        {ImGuiCol_Border, 0.08f, 0.10f, 0.12f, 1.00f},
        {ImGuiCol_BorderShadow, 0.00f, 0.00f, 0.00f, 0.00f},
        {ImGuiCol_FrameBg, 0.20f, 0.25f, 0.29f, 1.00f},
        {ImGuiCol_FrameBgHovered, 0.12f, 0.20f, 0.28f, 1.00f},
        {ImGuiCol_FrameBgActive, 0.09f, 0.12f, 0.14f, 1.00f},
        {ImGuiCol_TitleBg, 0.09f, 0.12f, 0.14f, 0.65f},
        {ImGuiCol_TitleBgActive, 0.08f, 0.10f, 0.12f, 1.00f},
        {ImGuiCol_TitleBgCollapsed, 0.00f, 0.00f, 0.00f, 0.51f},
        {ImGuiCol_MenuBarBg, 0.15f, 0.18f, 0.22f, 1.00f},
        {ImGuiCol_ScrollbarBg, 0.02f, 0.02f, 0.02f, 0.39f},
        {ImGuiCol_ScrollbarGrab, 0.20f, 0.25f, 0.29f, 1.00f},
        {ImGuiCol_ScrollbarGrabHovered, 0.18f, 0.22f, 0.25f, 1.00f},
        {ImGuiCol_ScrollbarGrabActive, 0.09f, 0.21f, 0.31f, 1.00f},
        {ImGuiCol_CheckMark, 0.28f, 0.56f, 1.00f, 1.00f},
        {ImGuiCol_SliderGrab, 0.28f, 0.56f, 1.00f, 1.00f},
        {ImGuiCol_SliderGrabActive, 0.37f, 0.61f, 1.00f, 1.00f},
        {ImGuiCol_Button, 0.20f, 0.25f, 0.29f, 1.00f},
        {ImGuiCol_ButtonHovered, 0.33f, 0.38f, 0.46f, 1.00f},
        {ImGuiCol_ButtonActive, 0.27f, 0.32f, 0.38f, 1.00f},
        {ImGuiCol_Header, 0.20f, 0.25f, 0.29f, 0.55f},
        {ImGuiCol_HeaderHovered, 0.33f, 0.38f, 0.46f, 1.00f},
        {ImGuiCol_HeaderActive, 0.27f, 0.32f, 0.38f, 1.00f},
        {ImGuiCol_Separator, 0.20f, 0.25f, 0.29f, 1.00f},
        {ImGuiCol_SeparatorHovered, 0.33f, 0.38f, 0.46f, 1.00f},
        {ImGuiCol_SeparatorActive, 0.27f, 0.32f, 0.38f, 1.00f},
        {ImGuiCol_ResizeGrip, 0.26f, 0.59f, 0.98f, 0.25f},
        {ImGuiCol_ResizeGripHovered, 0.33f, 0.38f, 0.46f, 1.00f},
        {ImGuiCol_ResizeGripActive, 0.27f, 0.32f, 0.38f, 1.00f},
        {ImGuiCol_TabHovered, 0.33f, 0.38f, 0.46f, 1.00f},
        {ImGuiCol_Tab, 0.11f, 0.15f, 0.17f, 1.00f},
        {ImGuiCol_TabActive, 0.27f, 0.32f, 0.38f, 1.00f},
        {ImGuiCol_TabUnfocused, 0.11f, 0.15f, 0.17f, 1.00f},
        {ImGuiCol_TabUnfocusedActive, 0.11f, 0.15f, 0.17f, 1.00f},
        {ImGuiCol_PlotLines, 0.61f, 0.61f, 0.61f, 1.00f},
        {ImGuiCol_PlotLinesHovered, 1.00f, 0.43f, 0.35f, 1.00f},
        {ImGuiCol_PlotHistogram, 0.90f, 0.70f, 0.00f, 1.00f},
        {ImGuiCol_PlotHistogramHovered, 1.00f, 0.60f, 0.00f, 1.00f},
        {ImGuiCol_TextSelectedBg, 0.26f, 0.59f, 0.98f, 0.35f},
        {ImGuiCol_DragDropTarget, 1.00f, 1.00f, 0.00f, 0.90f},
        {ImGuiCol_NavHighlight, 0.26f, 0.59f, 0.98f, 0.70f},
        {ImGuiCol_NavWindowingHighlight, 1.00f, 1.00f, 1.00f, 0.70f},
        {ImGuiCol_NavWindowingDimBg, 0.80f, 0.80f, 0.80f, 0.20f},
        {ImGuiCol_ModalWindowDimBg, 0.80f, 0.80f, 0.80f, 0.35f},
    };
    // Colours the table does not name keep their StyleColorsDark values. Alpha is copied too, so
    // the entries below 1, such as the popup background at 0.94, stay see-through.
    for (const Colour& c : kColours) style.Colors[c.id] = ImVec4(c.r, c.g, c.b, c.a);
    // Touches sizes only, so it makes no difference that the colours are already set.
    style.ScaleAllSizes(scale);
    // Dear ImGui refuses windows smaller than a pixel.
    style.WindowMinSize = ImVec2(std::max(style.WindowMinSize.x, 1.0f), std::max(style.WindowMinSize.y, 1.0f));
}

} // namespace ImGuiManager
