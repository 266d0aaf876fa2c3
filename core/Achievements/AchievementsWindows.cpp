/*
 * Builds, draws and frees the data behind the achievements window, and words the footer hints for
 * it and for the leaderboards window. PrepareAchievementsWindow takes a grouped list from the
 * client; DrawAchievementsWindow turns it into a heading, folding buckets and rows, and draws
 * nothing while there is no list. The lists, path caches and fold marks live in the shared
 * WindowState, which is used under the client lock. ClearUIState frees them, so a new prepare has
 * to come before the window can draw again.
 */
#include "core/Achievements/AchievementsWindowParts.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"

#include "common/Console.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <ctime>

namespace Achievements {

namespace {

using namespace window_parts;

WindowState& W() {
    return S().windows;
}

const char* tr(const char* text) {
    return Tr(text);
}

// Nulling each pointer after its destroy call makes a second call harmless and stops
// DrawAchievementsWindow at its list check. The selected subset goes too, since the subset list is
// gone. The caller holds the client lock.
void free_lists() {
    WindowState& w = W();
    if (w.achievement_list) rc_client_destroy_achievement_list(w.achievement_list);
    if (w.leaderboard_list) rc_client_destroy_leaderboard_list(w.leaderboard_list);
    if (w.subset_list) rc_client_destroy_subset_list(w.subset_list);
    w.achievement_list = nullptr;
    w.leaderboard_list = nullptr;
    w.subset_list = nullptr;
    w.selected_subset = nullptr;
}

// Looks the achievement up by address and asks for a path only the first time. That path fits the
// state the achievement had then, so the cache has to be emptied before a changed state can show;
// PrepareAchievementsWindow does that.
std::string badge_path(const rc_client_achievement_t* cheevo) {
    WindowState& w = W();
    for (const auto& [a, path] : w.badge_paths)
        if (a == cheevo) return path;
    std::string path = GetAchievementBadgePath(cheevo, cheevo->state);
    w.badge_paths.emplace_back(cheevo, path);
    return path;
}

struct TypeLabel {
    const char* glyph;
    const char* text;
    ImVec4 colour;
};
// Indexed by the achievement's type, so the order has to follow the RC_CLIENT_ACHIEVEMENT_TYPE
// values 0 to 3. The blank first entry holds the place of the standard type, which achievement_row
// skips.
const std::array<TypeLabel, 4> kTypes = {{{"", "", {}},
                                              {"\uF071", "Missable", {1.0f, 0.6f, 0.2f, 1.0f}},
                                              {"\uF0E7", "Progression", {0.4f, 0.7f, 1.0f, 1.0f}},
                                              {"\uF091", "Win Condition", {1.0f, 0.85f, 0.3f, 1.0f}}}};

// The texts of an achievement's row: its description, then a line with its type label and when it was
// unlocked; the value is its points.
ListRow achievement_row(const rc_client_achievement_t& cheevo) {
    ListRow row;
    row.id = fmt::format("chv_{}", cheevo.id);
    row.title = cheevo.title ? cheevo.title : "";
    row.summary = cheevo.description ? cheevo.description : "";
    row.value = fmt::format(fmt::runtime(tr(cheevo.points == 1 ? "{} point" : "{} points")), cheevo.points);
    std::string line;
    if (cheevo.type > 0 && cheevo.type < kTypes.size()) {
        line = fmt::format("{} {}", kTypes[cheevo.type].glyph, tr(kTypes[cheevo.type].text));
        row.value_colour = kTypes[cheevo.type].colour;
    }
    // An unlocked achievement without an unlock time falls through to the progress branch. There a
    // measured_percent of 45 becomes a bar at 0.45, while an empty measured_progress leaves
    // progress at -1 and so no bar.
    if (cheevo.state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED && cheevo.unlock_time) {
        char when[32] = "";
        const time_t t = cheevo.unlock_time;
        if (std::tm* tm = std::localtime(&t)) std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M", tm);
        if (!line.empty()) line += "  ";
        line += fmt::format(fmt::runtime(tr("Unlocked: {}")), when);
    } else if (cheevo.measured_progress[0]) {
        row.progress = cheevo.measured_percent / 100.0f;
        row.progress_text = cheevo.measured_progress;
    }
    // The line break doubles as a signal: DrawAchievementsWindow looks for it to give the row its
    // taller height.
    if (!line.empty()) row.summary += "\n" + line;
    row.image = badge_path(&cheevo);
    return row;
}

} // namespace

std::string AchievementsSummaryText(const rc_client_user_game_summary_t& g) {
    // Tested first because 0 unlocked of 0 would otherwise match the next test and claim a full
    // set.
    if (g.num_core_achievements == 0) return tr("This game has no achievements.");
    if (g.num_unlocked_achievements == g.num_core_achievements)
        return fmt::format(fmt::runtime(tr("You have unlocked all achievements and earned {} points!")),
                           g.points_unlocked);
    return fmt::format(
        fmt::runtime(tr("You have unlocked {0} of {1} achievements, earning {2} of {3} possible points.")),
        g.num_unlocked_achievements, g.num_core_achievements, g.points_unlocked, g.points_core);
}

u32 AchievementsProgressPercent(const rc_client_user_game_summary_t& g) {
    if (g.num_core_achievements == 0) return 0;
    // 100.0 keeps the division in floating point and lround goes to the nearest whole: 2 of 3 is
    // 66.67 and gives 67.
    return static_cast<u32>(std::lround(100.0 * g.num_unlocked_achievements / g.num_core_achievements));
}

std::array<WindowFooterHint, 3> AchievementsWindowFooterHints(bool sidebar_focused, bool gamepad) {
    const ImGuiFullscreen::ButtonGlyphs g = ImGuiFullscreen::GetButtonGlyphSet();
    const char* back = gamepad ? g.glyph[1] : "\u242F";
    if (sidebar_focused)
        return {{{gamepad ? g.glyph[4] : "\u23F5\u23F7", tr("Navigate Subsets")},
                 {gamepad ? g.glyph[0] : "\u242E", tr("Select")},
                 {back, tr("Back")}}};
    return {{{gamepad ? g.glyph[6] : "\u23F5\u23F7", tr("Change Selection")},
             {gamepad ? g.glyph[5] : "\u23F4", tr("Subsets")},
             {back, tr("Back")}}};
}

std::array<WindowFooterHint, 3> LeaderboardsWindowFooterHints(bool gamepad) {
    const ImGuiFullscreen::ButtonGlyphs g = ImGuiFullscreen::GetButtonGlyphSet();
    return {{{gamepad ? g.glyph[2] : "\u2460", tr("Switch Rankings")},
             {gamepad ? g.glyph[6] : "\u23F5\u23F7", tr("Change Selection")},
             {gamepad ? g.glyph[1] : "\u242F", tr("Back")}}};
}

void ClearUIState() {
    auto lock = LockClient();
    const FullscreenUIHooks& ui = S().fullscreen_ui;
    // Hooks may be unset, so each is tested before its call. The pause menu is closed only if one
    // of the two windows is open, and before the lists are freed.
    const bool open = (ui.is_achievements_window_open && ui.is_achievements_window_open()) ||
                      (ui.is_leaderboards_window_open && ui.is_leaderboards_window_open());
    if (open && ui.close_pause_menu) ui.close_pause_menu();
    WindowState& w = W();
    std::fill(std::begin(w.collapsed), std::end(w.collapsed), false);
    CloseLeaderboard();
    free_lists();
    w.badge_paths.clear();
    w.avatar_paths.clear();
}

bool PrepareAchievementsWindow() {
    auto lock = LockClient();
    WindowState& w = W();
    w.badge_paths.clear();
    RebuildSubsets();
    // A list left from an earlier opening is freed before its pointer is overwritten, or it would
    // leak.
    if (w.achievement_list) rc_client_destroy_achievement_list(w.achievement_list);
    w.achievement_list = rc_client_create_achievement_list(S().client, RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE_AND_UNOFFICIAL,
                                                           RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS);
    if (!w.achievement_list) {
        LogError("Achievements: rc_client_create_achievement_list() returned null");
        return false;
    }
    return true;
}

void DrawAchievementsWindow() {
    IdleUpdate();
    auto lock = LockClient();
    ModuleState& s = S();
    WindowState& w = W();
    if (!w.achievement_list) return;
    BeginWindowWithHeading("achievements_window", "achievements_heading");
    const std::string title = IsHardcoreModeActive() ? s.game_title + tr(" (Hardcore Mode)") : s.game_title;
    ImGui::TextUnformatted(title.c_str());
    rc_client_user_game_summary_t summary;
    // With a subset chosen the counts cover that subset alone, matching the bucket filter further
    // down.
    if (w.selected_subset)
        rc_client_get_user_subset_summary(s.client, w.selected_subset->id, &summary);
    else
        rc_client_get_user_game_summary(s.client, &summary);
    ImGui::TextUnformatted(AchievementsSummaryText(summary).c_str());
    if (summary.num_core_achievements > 0) {
        const u32 percent = AchievementsProgressPercent(summary);
        ImGui::ProgressBar(static_cast<float>(percent) / 100.0f, ImVec2(-1, 0), fmt::format("{}%", percent).c_str());
    }
    ImGui::EndGroup();
    ImGui::EndChild();

    const bool sidebar = DrawSubsetSidebar(false);
    ImGui::BeginChild("achievements_content");
    // Left while the list has the focus moves it to the subsets.
    if (sidebar && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && LeftPressed()) w.focus_sidebar = true;
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 10.0f, 4.0f, 50.0f);
    // Display order by bucket type: active challenges, recently unlocked, unlocked, almost there,
    // locked, unofficial, unsupported. A bucket of type 0 matches none of these and is not drawn.
    static constexpr u8 kOrder[] = {6, 5, 2, 7, 1, 4, 3};
    for (u8 type : kOrder) {
        // The whole bucket list is walked for each type, so buckets of one type from several
        // subsets end up next to each other, in list order.
        for (u32 b = 0; b < w.achievement_list->num_buckets; ++b) {
            const rc_client_achievement_bucket_t& bucket = w.achievement_list->buckets[b];
            if (bucket.bucket_type != type) continue;
            if (w.selected_subset && bucket.subset_id != w.selected_subset->id) continue;
            // Folding is kept per type, not per subset: pressing one heading folds every bucket of
            // that type. The mask leaves types 1 to 7 unchanged and keeps the index below 8.
            bool& folded = w.collapsed[type & 7];
            if (DrawBucketHeading(tr(bucket.label), fmt::format("bucket_{}_{}", bucket.subset_id, type), folded))
                folded = !folded;
            if (folded) continue;
            for (u32 i = 0; i < bucket.num_achievements; ++i) {
                const ListRow row = achievement_row(*bucket.achievements[i]);
                DrawListRow(row, row.summary.find('\n') != std::string::npos || row.progress >= 0.0f ? 66.0f : 50.0f);
            }
        }
    }
    ImGuiFullscreen::EndMenuButtonList();
    ImGui::EndChild();
    ImGuiFullscreen::EndFullscreenWindow();
    if (sidebar) SetFooter(AchievementsWindowFooterHints(w.sidebar_focused, ImGuiFullscreen::IsGamepadInputActive()));
    BackOnCloseRequest();
}

} // namespace Achievements
