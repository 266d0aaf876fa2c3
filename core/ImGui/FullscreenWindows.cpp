/*
 * Opens and closes the layer's windows in pairs: a begin pushes style values that stay in force
 * over the content, and its end closes the window and pops the same number. Column windows go
 * inside the parent from BeginFullscreenColumns, because they move its cursor and take their
 * height from it. Padding, rounding and column edges are in layout units and get scaled here,
 * while window positions, window sizes and the top edge are used as pixels.
 */
#include "core/ImGui/FullscreenWindows.h"

#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"

namespace ImGuiFullscreen {

bool BeginFullscreenWindow(const ImVec2& position, const ImVec2& size, const char* name, const ImVec4& background,
                           float rounding, const ImVec2& padding, ImGuiWindowFlags flags) {
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(padding.x, padding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(rounding));
    return ImGui::Begin(name, nullptr,
                        flags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                            ImGuiWindowFlags_NoBringToFrontOnFocus);
}

void EndFullscreenWindow() {
    ImGui::End();
    // The counts match the three variables and one colour pushed in BeginFullscreenWindow; with a
    // mismatch, style would leak into later windows.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}

bool BeginFullscreenColumns(const char* title, float top, bool expand, bool footer) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(expand ? 0.0f : GetLayoutScale().padding_x, top));
    // With top 60 and a footer at scale 1, a 720-pixel display leaves 720 - 60 - 34 = 626 pixels.
    ImGui::SetNextWindowSize(ImVec2(expand ? display.x : LayoutScale(1280.0f),
                                    display.y - top - (footer ? LayoutScale(34.0f) : 0.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    if (!title)
        return ImGui::Begin("fullscreen_ui_columns_parent", nullptr,
                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    // The large font is current only across Begin, which sizes and draws the title bar with it;
    // the content keeps the caller's font.
    PushFontPair(LargeFont());
    const bool open = ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    PopFontPair();
    return open;
}

void EndFullscreenColumns() {
    ImGui::End();
    ImGui::PopStyleVar(3);
}

ImVec2 ColumnWindowSpan(float start, float end, float display_width) {
    float x0 = LayoutScale(start), x1 = LayoutScale(end);
    // At scale 1 on a 1280-pixel display, start -300 and end 0 give 980 to 1280. Zero is the left
    // edge as a start but the right edge as an end, hence the two different comparisons.
    if (x0 < 0.0f) x0 += display_width;
    if (x1 <= 0.0f) x1 += display_width;
    return ImVec2(x0, x1);
}

bool BeginFullscreenColumnWindow(float start, float end, const char* name, const ImVec4& background) {
    const ImVec2 span = ColumnWindowSpan(start, end, ImGui::GetIO().DisplaySize.x);
    ImGui::SetCursorPos(ImVec2(span.x, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, background);
    return ImGui::BeginChild(name, ImVec2(span.y - span.x, ImGui::GetWindowHeight()), false,
                             ImGuiWindowFlags_NavFlattened);
}

void EndFullscreenColumnWindow() {
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void PushPrimaryColor() {
    const UIColors& c = Colors();
    ImGui::PushStyleColor(ImGuiCol_Text, c.primary_text);
    ImGui::PushStyleColor(ImGuiCol_Button, c.primary_dark);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, c.primary);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, c.primary_light);
    ImGui::PushStyleColor(ImGuiCol_Border, c.primary_light);
}

// Must equal the number of colours pushed by PushPrimaryColor.
void PopPrimaryColor() { ImGui::PopStyleColor(5); }

} // namespace ImGuiFullscreen
