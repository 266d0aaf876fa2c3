#pragma once
// What the achievements and leaderboards windows share: their rows in the full-screen widget layer (so a
// row observer reads and presses them as it does the interface's own), the heading with the game's icon,
// the subset sidebar, the footer and the back step. GS thread, module lock held.

#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenRowObserver.h"

#include <imgui.h>

#include <array>
#include <string>

namespace Achievements::window_parts {

float Scaled(float units);
const char* Tr(const char* text);

// A list row: badge or avatar at its left, title, summary lines, the value at its right, and under them
// a progress bar when progress is 0..1. The observer sees kind, title, summary, value and selected.
struct ListRow {
    std::string id; // unique in its window
    std::string title, summary, value;
    std::string image; // cached texture path; empty draws none
    float progress = -1.0f;
    std::string progress_text;
    ImVec4 value_colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool selected = false;
    bool enabled = true;
    ImGuiFullscreen::RowKind kind = ImGuiFullscreen::RowKind::Button;
};
// True when pressed (by the pointer, the keys, the pad or the observer).
bool DrawListRow(const ListRow& row, float height_units);
// A bucket's heading, pressed to fold or unfold it; value is the fold mark.
bool DrawBucketHeading(const std::string& label, const std::string& id, bool folded);
// A line of state ("Loading...", "Downloading ..."), a row that cannot be pressed; true when it lies in
// the window's view.
bool DrawStatusRow(const char* text);

// The window over the display, its heading child begun with the game's icon, heading group begun.
void BeginWindowWithHeading(const char* window, const char* heading);
// The sidebar of subsets, drawn when more than one subset has something to show (leaderboards when
// with_leaderboards); answers whether it was drawn. Choosing one selects it.
bool DrawSubsetSidebar(bool with_leaderboards);
void SetFooter(const std::array<WindowFooterHint, 3>& hints);
// Escape or the pad's cancel button: back to the pause menu, or out of the menus.
void BackOnCloseRequest();
bool LeftPressed();
void RebuildSubsets();

} // namespace Achievements::window_parts
