#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/ImGuiKeys.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Host.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <ctime>

namespace Achievements {

namespace {

constexpr u32 kPageSize = 20;
constexpr u32 kNearbyCount = 10;

WindowState& W() {
    return S().windows;
}

float scaled(float units) {
    return std::ceil(units * ImGuiManager::GetGlobalScale());
}

const char* tr(const char* text) {
    return Host::TranslateCStr("Achievements", text);
}

void image(const std::string& path, float size) {
    ImGuiFullscreen::FullscreenTexture* t = path.empty() ? nullptr : ImGuiFullscreen::GetCachedTexture(path);
    if (t)
        ImGui::Image(t->GetID(), ImVec2(size, size));
    else
        ImGui::Dummy(ImVec2(size, size));
}

void set_footer(const std::array<WindowFooterHint, 3>& hints) {
    ImGuiFullscreen::FooterTextPair pairs[3];
    for (size_t i = 0; i < hints.size(); ++i) pairs[i] = {hints[i].glyph, hints[i].label};
    ImGuiFullscreen::SetFooterTextFromPairs(pairs);
}

// Escape or the pad's cancel button: back to the pause menu, or out of the menus.
void back_on_close_request() {
    if (!ImGuiFullscreen::IsCloseMenuRequested()) return;
    if (const auto back = S().fullscreen_ui.return_to_previous_window) back();
}

bool left_pressed() {
    return ImGuiKeys::IsKeyPressed(ImGuiKeys::LeftArrow) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadDpadLeft);
}

// The window over the whole display with its heading's game icon, heading group begun.
void begin_window_with_heading(const char* window, const char* heading) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(ImGuiManager::GetWindowWidth(), ImGuiManager::GetWindowHeight()));
    ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    ImGui::BeginChild(heading, ImVec2(0, scaled(110.0f)));
    image(S().game_icon, scaled(85.0f));
    ImGui::SameLine();
    ImGui::BeginGroup();
}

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

void rebuild_subsets() {
    WindowState& w = W();
    if (w.subset_list) rc_client_destroy_subset_list(w.subset_list);
    w.subset_list = rc_client_create_subset_list(S().client);
    if (!w.subset_list) LogWarning("Achievements: rc_client_create_subset_list() returned null");
    w.selected_subset = nullptr;
}

u32 entries_received() {
    u32 n = 0;
    for (const auto* page : W().pages) n += page->num_entries;
    return n;
}

// A fetch has ended: false after a failure, which closes the leaderboard with its pop-up.
bool fetch_succeeded(int result, const char* error_message) {
    W().fetch = nullptr;
    if (result == RC_OK) return true;
    std::string text = error_message ? error_message : "";
    std::string icon = S().game_icon;
    RunOnGSThread([text = std::move(text), icon = std::move(icon)]() mutable {
        if (!InitializeFullscreenUI()) return;
        ImGuiFullscreen::AddNotification("leaderboard_dl_fail", 5.0f, tr("Leaderboard Download Failed"),
                                         std::move(text), std::move(icon));
    });
    CloseLeaderboard();
    return false;
}

void LeaderboardFetchNearbyCallback(int result, const char* error_message, rc_client_leaderboard_entry_list_t* list,
                                    rc_client_t*, void*) {
    auto lock = LockClient();
    if (!fetch_succeeded(result, error_message)) return;
    WindowState& w = W();
    if (w.nearby) rc_client_destroy_leaderboard_entry_list(w.nearby);
    w.nearby = list;
}

void LeaderboardFetchAllCallback(int result, const char* error_message, rc_client_leaderboard_entry_list_t* list,
                                 rc_client_t*, void*) {
    auto lock = LockClient();
    if (fetch_succeeded(result, error_message)) W().pages.push_back(list);
}

std::string avatar_path(const rc_client_leaderboard_entry_t& entry) {
    WindowState& w = W();
    for (const auto& [e, path] : w.avatar_paths)
        if (e == &entry) return path;
    std::string path = GetUserBadgePath(entry.user ? entry.user : "");
    if (!path.empty() && !FileSystem::FileExists(path.c_str())) {
        char url[256];
        if (const int result = rc_client_leaderboard_entry_get_user_image_url(&entry, url, sizeof(url)); result != RC_OK)
            ReportRCError(result, "rc_client_leaderboard_entry_get_user_image_url() for {} failed",
                          entry.user ? entry.user : "");
        else
            DownloadImage(url, path);
    }
    w.avatar_paths.emplace_back(&entry, path);
    return path;
}

std::string badge_path(const rc_client_achievement_t* cheevo) {
    WindowState& w = W();
    for (const auto& [a, path] : w.badge_paths)
        if (a == cheevo) return path;
    std::string path = GetAchievementBadgePath(cheevo, cheevo->state);
    w.badge_paths.emplace_back(cheevo, path);
    return path;
}

void DrawLeaderboardEntry(const rc_client_leaderboard_entry_t& entry, bool is_self, float rank_width, float name_width) {
    const ImVec4 highlight(1.0f, 0.85f, 0.3f, 1.0f);
    if (is_self) ImGui::PushStyleColor(ImGuiCol_Text, highlight);
    ImGui::Text("%u", entry.rank);
    ImGui::SameLine(rank_width);
    image(avatar_path(entry), ImGui::GetTextLineHeight());
    ImGui::SameLine();
    ImGui::TextUnformatted(entry.user ? entry.user : "");
    ImGui::SameLine(rank_width + name_width);
    ImGui::TextUnformatted(entry.display);
    ImGui::SameLine();
    char date[32] = "";
    const time_t when = entry.submitted;
    if (std::tm* tm = std::localtime(&when)) std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M", tm);
    ImGui::TextUnformatted(date);
    if (is_self) ImGui::PopStyleColor();
}

} // namespace

std::string AchievementsSummaryText(const rc_client_user_game_summary_t& g) {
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

void CloseLeaderboard() {
    WindowState& w = W();
    if (w.nearby) rc_client_destroy_leaderboard_entry_list(w.nearby);
    w.nearby = nullptr;
    for (auto* page : w.pages) rc_client_destroy_leaderboard_entry_list(page);
    w.pages.clear();
    w.avatar_paths.clear();
    if (w.fetch && S().client) rc_client_abort_async(S().client, w.fetch);
    w.fetch = nullptr;
    w.open_leaderboard = nullptr;
}

void OpenLeaderboard(const rc_client_leaderboard_t* lb) {
    auto lock = LockClient();
    LogInfo("Achievements: Opening leaderboard '%s' (%u)", lb->title, lb->id);
    CloseLeaderboard();
    WindowState& w = W();
    w.open_leaderboard = lb;
    w.show_nearby = true;
    w.fetch = rc_client_begin_fetch_leaderboard_entries_around_user(S().client, lb->id, kNearbyCount,
                                                                    LeaderboardFetchNearbyCallback, nullptr);
}

void SetLeaderboardRanking(bool nearby) {
    auto lock = LockClient();
    W().show_nearby = nearby;
}

bool LeaderboardHasMorePages() {
    const WindowState& w = W();
    if (w.pages.empty()) return true;
    const rc_client_leaderboard_entry_list_t* last = w.pages.back();
    return last->num_entries == kPageSize && entries_received() < last->total_entries;
}

void LeaderboardLoadingRowShown() {
    auto lock = LockClient();
    WindowState& w = W();
    if (!w.open_leaderboard || w.fetch || !S().client || !LeaderboardHasMorePages()) return;
    const u32 first = 1 + entries_received();
    LogInfo("Achievements: Fetching entries %u to %u", first, first + kPageSize - 1);
    w.fetch = rc_client_begin_fetch_leaderboard_entries(S().client, w.open_leaderboard->id, first, kPageSize,
                                                        LeaderboardFetchAllCallback, nullptr);
}

bool PrepareAchievementsWindow() {
    auto lock = LockClient();
    WindowState& w = W();
    w.badge_paths.clear();
    rebuild_subsets();
    if (w.achievement_list) rc_client_destroy_achievement_list(w.achievement_list);
    w.achievement_list = rc_client_create_achievement_list(S().client, RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE_AND_UNOFFICIAL,
                                                           RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS);
    if (!w.achievement_list) {
        LogError("Achievements: rc_client_create_achievement_list() returned null");
        return false;
    }
    return true;
}

bool PrepareLeaderboardsWindow() {
    auto lock = LockClient();
    WindowState& w = W();
    CloseLeaderboard();
    rebuild_subsets();
    w.avatar_paths.clear();
    if (w.leaderboard_list) rc_client_destroy_leaderboard_list(w.leaderboard_list);
    w.leaderboard_list = rc_client_create_leaderboard_list(S().client, 1);
    if (!w.leaderboard_list) {
        LogError("Achievements: rc_client_create_leaderboard_list() returned null");
        return false;
    }
    std::fill(std::begin(w.collapsed), std::end(w.collapsed), false);
    if (w.subset_list) {
        for (u32 i = 0; i < w.subset_list->num_subsets; ++i) {
            const rc_client_subset_t* subset = w.subset_list->subsets[i];
            if (subset->num_leaderboards == 0) continue;
            LogInfo("Achievements: Opening subset '%s' (%u)", subset->title, subset->id);
            w.selected_subset = subset;
            break;
        }
    }
    return true;
}

void DrawAchievementsWindow() {
    IdleUpdate();
    auto lock = LockClient();
    ModuleState& s = S();
    WindowState& w = W();
    if (!w.achievement_list) return;
    begin_window_with_heading("achievements_window", "achievements_heading");
    const std::string title = IsHardcoreModeActive() ? s.game_title + tr(" (Hardcore Mode)") : s.game_title;
    ImGui::TextUnformatted(title.c_str());
    rc_client_user_game_summary_t summary;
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

    const bool sidebar = w.subset_list && w.subset_list->num_subsets > 1;
    if (sidebar) {
        if (w.focus_sidebar) ImGui::SetNextWindowFocus();
        w.focus_sidebar = false;
        ImGui::BeginChild("subset_sidebar", ImVec2(scaled(200.0f), 0));
        w.sidebar_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
        for (u32 i = 0; i < w.subset_list->num_subsets; ++i) {
            const rc_client_subset_t* subset = w.subset_list->subsets[i];
            ImGui::PushID(fmt::format("sidebar_subset_{}", i).c_str());
            image(GetSubsetBadgePath(subset), scaled(28.0f));
            ImGui::SameLine();
            if (ImGui::Selectable(subset->title, w.selected_subset == subset)) {
                LogInfo("Achievements: Opening subset '%s' (%u)", subset->title, subset->id);
                w.selected_subset = subset;
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::SameLine();
    }

    ImGui::BeginChild("achievements_content");
    // Left while the list has the focus moves it to the subsets.
    if (sidebar && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && left_pressed()) w.focus_sidebar = true;
    static constexpr u8 kOrder[] = {6, 5, 2, 7, 1, 4, 3};
    for (u8 type : kOrder) {
        for (u32 b = 0; b < w.achievement_list->num_buckets; ++b) {
            const rc_client_achievement_bucket_t& bucket = w.achievement_list->buckets[b];
            if (bucket.bucket_type != type) continue;
            if (w.selected_subset && bucket.subset_id != w.selected_subset->id) continue;
            ImGui::SetNextItemOpen(!w.collapsed[type & 7], ImGuiCond_Always);
            const bool open = ImGui::CollapsingHeader(tr(bucket.label));
            w.collapsed[type & 7] = !open;
            if (!open) continue;
            for (u32 i = 0; i < bucket.num_achievements; ++i) {
                const rc_client_achievement_t* cheevo = bucket.achievements[i];
                ImGui::PushID(fmt::format("chv_{}", cheevo->id).c_str());
                image(badge_path(cheevo), scaled(50.0f));
                ImGui::SameLine();
                ImGui::BeginGroup();
                ImGui::TextUnformatted(cheevo->title);
                ImGui::TextUnformatted(cheevo->description);
                ImGui::Text("%s", fmt::format(fmt::runtime(tr(cheevo->points == 1 ? "{} point" : "{} points")),
                                              cheevo->points)
                                      .c_str());
                static const std::array<const char*, 4> kTypes = {"", "Missable", "Progression", "Win Condition"};
                if (cheevo->type > 0 && cheevo->type < kTypes.size()) {
                    ImGui::SameLine();
                    ImGui::TextUnformatted(tr(kTypes[cheevo->type]));
                }
                if (cheevo->state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED && cheevo->unlock_time) {
                    char when[32] = "";
                    const time_t t = cheevo->unlock_time;
                    if (std::tm* tm = std::localtime(&t)) std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M", tm);
                    ImGui::TextUnformatted(fmt::format(fmt::runtime(tr("Unlocked: {}")), when).c_str());
                } else if (cheevo->measured_progress[0]) {
                    ImGui::ProgressBar(cheevo->measured_percent / 100.0f, ImVec2(scaled(200.0f), 0),
                                       cheevo->measured_progress);
                }
                ImGui::EndGroup();
                ImGui::PopID();
            }
        }
    }
    ImGui::EndChild();
    ImGui::End();
    if (sidebar) set_footer(AchievementsWindowFooterHints(w.sidebar_focused, ImGuiFullscreen::IsGamepadInputActive()));
    back_on_close_request();
}

void DrawLeaderboardsWindow() {
    IdleUpdate();
    auto lock = LockClient();
    ModuleState& s = S();
    WindowState& w = W();
    if (!w.leaderboard_list) return;
    begin_window_with_heading("leaderboards_window", "leaderboards_heading");
    ImGui::TextUnformatted(s.game_title.c_str());
    u32 count = 0;
    for (u32 b = 0; b < w.leaderboard_list->num_buckets; ++b) count += w.leaderboard_list->buckets[b].num_leaderboards;
    ImGui::TextUnformatted(fmt::format(fmt::runtime(tr("This game has {} leaderboards.")), count).c_str());
    float rank_width = 0, name_width = 0;
    if (w.open_leaderboard) {
        if (ImGui::Button(w.show_nearby ? tr("Show Best") : tr("Show Nearby"))) w.show_nearby = !w.show_nearby;
        rank_width = ImGui::CalcTextSize("99999").x + scaled(10.0f);
        name_width = ImGui::CalcTextSize(std::string(22, 'W').c_str()).x;
        ImGui::BeginChild("legend", ImVec2(0, ImGui::GetTextLineHeightWithSpacing()));
        ImGui::TextUnformatted(tr("Rank"));
        ImGui::SameLine(rank_width);
        ImGui::TextUnformatted(tr("Name"));
        ImGui::SameLine(rank_width + name_width);
        ImGui::TextUnformatted(tr(w.open_leaderboard->format == RC_CLIENT_LEADERBOARD_FORMAT_TIME ? "Time" : "Score"));
        ImGui::SameLine(rank_width + name_width + ImGui::CalcTextSize(std::string(11, 'W').c_str()).x);
        ImGui::TextUnformatted(tr("Date Submitted"));
        ImGui::EndChild();
    }
    if (!IsHardcoreModeActive())
        ImGui::TextUnformatted(
            tr("Submitting scores is disabled because hardcore mode is off. Leaderboards are read-only."));
    ImGui::EndGroup();
    ImGui::EndChild();

    ImGui::BeginChild("leaderboards_content");
    if (!w.open_leaderboard) {
        const rc_client_leaderboard_t* chosen = nullptr;
        for (u32 b = 0; b < w.leaderboard_list->num_buckets; ++b) {
            const rc_client_leaderboard_bucket_t& bucket = w.leaderboard_list->buckets[b];
            if (w.selected_subset && bucket.subset_id != w.selected_subset->id) continue;
            ImGui::TextUnformatted(tr(bucket.label));
            for (u32 i = 0; i < bucket.num_leaderboards; ++i) {
                const rc_client_leaderboard_t* lb = bucket.leaderboards[i];
                ImGui::PushID(static_cast<int>(lb->id));
                if (ImGui::Selectable("##leaderboard", false)) chosen = lb;
                ImGui::SameLine();
                ImGui::TextUnformatted(lb->title);
                ImGui::TextUnformatted(lb->description);
                ImGui::PopID();
            }
        }
        if (chosen) OpenLeaderboard(chosen);
    } else if (w.show_nearby) {
        if (!w.nearby) {
            ImGui::TextUnformatted(tr("Downloading leaderboard data, please wait..."));
        } else {
            for (u32 i = 0; i < w.nearby->num_entries; ++i)
                DrawLeaderboardEntry(w.nearby->entries[i], static_cast<s32>(i) == w.nearby->user_index, rank_width,
                                     name_width);
        }
    } else {
        if (w.pages.empty() && w.fetch) ImGui::TextUnformatted(tr("Downloading leaderboard data, please wait..."));
        for (const auto* page : w.pages)
            for (u32 i = 0; i < page->num_entries; ++i)
                DrawLeaderboardEntry(page->entries[i], static_cast<s32>(i) == page->user_index, rank_width, name_width);
        if (LeaderboardHasMorePages()) {
            ImGui::TextUnformatted(tr("Loading..."));
            if (ImGui::IsItemVisible()) LeaderboardLoadingRowShown();
        }
    }
    ImGui::EndChild();
    ImGui::End();
    set_footer(LeaderboardsWindowFooterHints(ImGuiFullscreen::IsGamepadInputActive()));
    // Back from an open leaderboard is to the list; from the list, out of the window.
    if (w.open_leaderboard && ImGuiFullscreen::IsCloseMenuRequested())
        CloseLeaderboard();
    else
        back_on_close_request();
}

} // namespace Achievements
