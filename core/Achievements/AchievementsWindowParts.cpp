/*
 * Draws the pieces that the achievements windows are built from: list rows, headings, the window's
 * top part, the subset sidebar and the footer. A window opens with BeginWindowWithHeading, may
 * place the sidebar at its left and then adds rows, each row reporting a press through its return
 * value. The sidebar keeps its list, selection and focus in the shared WindowState, and
 * RebuildSubsets has to fill that list before the sidebar can appear.
 */
#include "core/Achievements/AchievementsWindowParts.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <cmath>

namespace Achievements::window_parts {

namespace {

using namespace ImGuiFullscreen;

// Paints straight into the draw list at a given place and leaves the layout cursor alone; a
// missing texture draws nothing.
void image_at(const std::string& path, const ImVec2& min, float size) {
    FullscreenTexture* t = path.empty() ? nullptr : GetCachedTexture(path);
    if (t) ImGui::GetWindowDrawList()->AddImage(t->GetID(), min, ImVec2(min.x + size, min.y + size));
}

// Takes part in the layout, unlike image_at: a missing texture still occupies its square, so what
// follows does not shift.
void image(const std::string& path, float size) {
    FullscreenTexture* t = path.empty() ? nullptr : GetCachedTexture(path);
    if (t)
        ImGui::Image(t->GetID(), ImVec2(size, size));
    else
        ImGui::Dummy(ImVec2(size, size));
}

u32 faded_text() {
    const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    return ImGui::GetColorU32(ImVec4(text.x, text.y, text.z, text.w * 0.6f));
}

} // namespace

// Rounds up to whole pixels: 85 units at a scale of 1.5 give 127.5, hence 128.
float Scaled(float units) {
    return std::ceil(units * ImGuiManager::GetGlobalScale());
}

const char* Tr(const char* text) {
    return Host::TranslateCStr("Achievements", text);
}

bool DrawListRow(const ListRow& row, float height_units) {
    // Dear ImGui hashes the whole string, so rows with equal titles stay distinct as long as
    // row.id differs.
    const std::string id = row.title + "##" + row.id;
    // Runs before the visibility check, so rows scrolled out of view are observed too, and a true
    // result counts as a press.
    const bool observed = ObserveRow(row.kind, id.c_str(), row.summary.empty() ? nullptr : row.summary.c_str(),
                                     row.value.empty() ? nullptr : row.value.c_str(), row.enabled, row.selected);
    // Painted before the button so that it lies under the row's content, and measured from the
    // cursor before the button moves it.
    if (row.selected) {
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::RenderFrame(cursor,
                           ImVec2(cursor.x + ImGui::GetContentRegionAvail().x,
                                  cursor.y + 2.0f * style.FramePadding.y + LayoutScale(height_units)),
                           PackColor(Colors().primary), false, LayoutScale(6.0f));
    }
    bool visible, hovered;
    ImVec2 min, max;
    const bool pressed =
        MenuButtonFrameWithBounds(id.c_str(), row.enabled, height_units, &visible, &hovered, &min, &max) || observed;
    if (!visible) return pressed;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float left = min.x;
    if (!row.image.empty()) {
        const float size = max.y - min.y;
        image_at(row.image, min, size);
        left += size + LayoutScale(10.0f);
    }
    // Before the interface sets its fonts, Dear ImGui's own.
    FontPair large = LargeFont(), medium = MediumFont();
    if (!large.font) large = {ImGui::GetFont(), ImGui::GetFontSize()};
    if (!medium.font) medium = {ImGui::GetFont(), ImGui::GetFontSize()};
    const ImVec2 value_size =
        row.value.empty() ? ImVec2() : medium.font->CalcTextSizeA(medium.size, FLT_MAX, 0.0f, row.value.c_str());
    // Title and summary are clipped here so they cannot run into the value at the right edge;
    // without a value they get the full width.
    const float right = max.x - (value_size.x > 0.0f ? value_size.x + LayoutScale(10.0f) : 0.0f);
    const u32 text = row.enabled ? ImGui::GetColorU32(ImGuiCol_Text) : ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImVec4 title_clip(left, min.y, right, max.y);
    DrawShadowedText(dl, large.font, large.size, ImVec2(left, min.y), text, row.title.c_str(), nullptr, 0.0f,
                     &title_clip, IM_COL32(0, 0, 0, 64), false);
    float y = min.y + std::ceil(large.size) + LayoutScale(2.0f);
    if (!row.summary.empty()) {
        const ImVec4 clip(left, y, right, max.y);
        DrawShadowedText(dl, medium.font, medium.size, ImVec2(left, y), faded_text(), row.summary.c_str(), nullptr, 0.0f,
                         &clip, IM_COL32(0, 0, 0, 64), false);
        y += medium.font->CalcTextSizeA(medium.size, FLT_MAX, 0.0f, row.summary.c_str()).y + LayoutScale(2.0f);
    }
    if (value_size.x > 0.0f)
        DrawShadowedText(dl, medium.font, medium.size, ImVec2(max.x - value_size.x, min.y), ImGui::GetColorU32(row.value_colour),
                         row.value.c_str(), nullptr, 0.0f, nullptr, IM_COL32(0, 0, 0, 64), false);
    // A negative progress means the row has no bar, and a row with no height left below its text
    // skips it as well.
    if (row.progress >= 0.0f && y < max.y) {
        // With LayoutScale(200) equal to 200, a text area 500 wide gets a bar of 200 and one 150
        // wide a bar of 150. The fill is clamped, so 0.25 of 200 fills 50 and 1.2 fills the whole
        // bar.
        const float bar_w = std::min(right - left, LayoutScale(200.0f));
        const ImVec2 bar_min(left, y), bar_max(left + bar_w, std::min(max.y, y + medium.size));
        dl->AddRectFilled(bar_min, bar_max, ImGui::GetColorU32(ImGuiCol_FrameBg), LayoutScale(2.0f));
        dl->AddRectFilled(bar_min, ImVec2(bar_min.x + bar_w * std::clamp(row.progress, 0.0f, 1.0f), bar_max.y),
                          ImGui::GetColorU32(ImGuiCol_PlotHistogram), LayoutScale(2.0f));
        const ImVec2 size = medium.font->CalcTextSizeA(medium.size, FLT_MAX, 0.0f, row.progress_text.c_str());
        // Centres the text: 60 wide in a bar of 200, it starts 70 from the left.
        dl->AddText(medium.font, medium.size, ImVec2(bar_min.x + (bar_w - size.x) * 0.5f, bar_min.y), text,
                    row.progress_text.c_str());
    }
    return pressed;
}

bool DrawBucketHeading(const std::string& label, const std::string& id, bool folded) {
    const std::string title = label + "##" + id;
    return MenuHeadingButton(title.c_str(), folded ? "\u25B6" : "\u25BC", true, true);
}

bool DrawStatusRow(const char* text) {
    // Taken before the row moves the cursor: the strip from here to the cursor afterwards tells
    // whether the row is on screen, which lets a caller act once a loading row scrolls into view.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    MenuButtonWithoutSummary(text, false, 32.0f, MediumFont(), ImVec2(0.0f, 0.5f));
    return ImGui::IsRectVisible(top, ImVec2(top.x + 1.0f, ImGui::GetCursorScreenPos().y));
}

// Returns with the window, the heading child and the group beside the icon still open; the caller
// adds its heading text and must close them in reverse order.
void BeginWindowWithHeading(const char* window, const char* heading) {
    const ImVec2 display(ImGuiManager::GetWindowWidth(), ImGuiManager::GetWindowHeight());
    BeginFullscreenWindow(ImVec2(0, 0), display, window, Colors().background, 0.0f,
                          ImVec2(LayoutScale(12.0f), LayoutScale(10.0f)));
    ImGui::BeginChild(heading, ImVec2(0, Scaled(110.0f)));
    image(S().game_icon, Scaled(85.0f));
    ImGui::SameLine();
    ImGui::BeginGroup();
}

// Returns false when no sidebar was drawn, so the caller has the full width; on true the cursor
// already stands to its right.
bool DrawSubsetSidebar(bool with_leaderboards) {
    WindowState& w = S().windows;
    if (!w.subset_list) return false;
    u32 shown = 0;
    for (u32 i = 0; i < w.subset_list->num_subsets; ++i)
        shown += !with_leaderboards || w.subset_list->subsets[i]->num_leaderboards > 0;
    // One subset leaves nothing to choose. Of three subsets with only one having leaderboards, the
    // achievements list shows three rows, while with_leaderboards counts 1 and shows no sidebar.
    if (shown < 2) return false;
    // The focus request must precede BeginChild to apply to it, and is cleared so that it works
    // for one frame only.
    if (w.focus_sidebar) ImGui::SetNextWindowFocus();
    w.focus_sidebar = false;
    ImGui::BeginChild("subset_sidebar", ImVec2(Scaled(200.0f), 0));
    w.sidebar_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    BeginMenuButtonList(0, 0.0f, 0.0f, 4.0f, 28.0f);
    for (u32 i = 0; i < w.subset_list->num_subsets; ++i) {
        const rc_client_subset_t* subset = w.subset_list->subsets[i];
        // Must match the condition of the count above, or the sidebar could open with fewer than
        // two rows.
        if (with_leaderboards && subset->num_leaderboards == 0) continue;
        ListRow row;
        row.id = fmt::format("sidebar_subset_{}", i);
        row.title = subset->title ? subset->title : "";
        row.image = GetSubsetBadgePath(subset);
        row.selected = w.selected_subset == subset;
        row.kind = ImGuiFullscreen::RowKind::Selectable;
        if (DrawListRow(row, 28.0f)) {
            LogInfo("Achievements: Opening subset '%s' (%u)", subset->title, subset->id);
            w.selected_subset = subset;
        }
    }
    EndMenuButtonList();
    ImGui::EndChild();
    ImGui::SameLine();
    return true;
}

void SetFooter(const std::array<WindowFooterHint, 3>& hints) {
    FooterTextPair pairs[3];
    for (size_t i = 0; i < hints.size(); ++i) pairs[i] = {hints[i].glyph, hints[i].label};
    SetFooterTextFromPairs(pairs);
}

void BackOnCloseRequest() {
    if (!IsCloseMenuRequested()) return;
    // The hook is optional: without one, a close request does nothing here.
    if (const auto back = S().fullscreen_ui.return_to_previous_window) back();
}

bool LeftPressed() {
    return ImGuiKeys::IsKeyPressed(ImGuiKeys::LeftArrow) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadDpadLeft);
}

void RebuildSubsets() {
    WindowState& w = S().windows;
    if (w.subset_list) rc_client_destroy_subset_list(w.subset_list);
    w.subset_list = rc_client_create_subset_list(S().client);
    if (!w.subset_list) LogWarning("Achievements: rc_client_create_subset_list() returned null");
    // The selection points into the list just destroyed, so it must be dropped with it; no sidebar
    // row is highlighted until a new subset is chosen.
    w.selected_subset = nullptr;
}

} // namespace Achievements::window_parts
