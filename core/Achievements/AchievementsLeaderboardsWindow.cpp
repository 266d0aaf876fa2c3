/*
 * Draws the leaderboards window and manages the data behind it: a list of leaderboards, or one
 * open leaderboard with either the entries near the user or the ranking from the top.
 * OpenLeaderboard starts the nearby fetch; the ranking is fetched page by page when its loading
 * row asks for more. The callbacks put their results in the shared WindowState, which the draw
 * function reads, and w.fetch stands for the one request in flight. The client lock guards this
 * state and has to be recursive, because drawing calls functions that take it again.
 * PrepareLeaderboardsWindow has to succeed before anything is drawn.
 */
#include "core/Achievements/AchievementsWindowParts.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <fmt/format.h>
#include <imgui.h>

#include <ctime>
#include <string>

namespace Achievements {

namespace {

using namespace window_parts;

constexpr u32 kPageSize = 20;
constexpr u32 kNearbyCount = 10;

WindowState& W() {
    return S().windows;
}

const char* tr(const char* text) {
    return Tr(text);
}

// Derived from the pages themselves, so the start of the next page follows what was really
// received.
u32 entries_received() {
    u32 n = 0;
    for (const auto* page : W().pages) n += page->num_entries;
    return n;
}

// A fetch has ended: false after a failure, which closes the leaderboard with its pop-up.
bool fetch_succeeded(int result, const char* error_message) {
    // Cleared first because the request has ended; CloseLeaderboard below would otherwise try to
    // abort it.
    W().fetch = nullptr;
    if (result == RC_OK) return true;
    std::string text = error_message ? error_message : "";
    std::string icon = S().game_icon;
    // The job owns copies of its strings, since it runs on another thread and the message need not
    // outlive this callback.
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
    // Pages stay in ranking order because one fetch runs at a time and each page starts after the
    // last entry received.
    if (fetch_succeeded(result, error_message)) W().pages.push_back(list);
}

// Looks the entry up by address, so the file check and download request happen once per entry;
// without the stored path, every frame drawn before the image arrives would queue another
// download. The addresses lie inside the fetched lists, so the table has to be cleared when those
// are destroyed.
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

// An entry's row: the user, the rank, the score at the right and the date beside it; the user's own entry
// is the selected one. The observer reads the rank as the summary.
void DrawLeaderboardEntry(const rc_client_leaderboard_entry_t& entry, bool is_self) {
    ListRow row;
    row.kind = ImGuiFullscreen::RowKind::Selectable;
    row.id = fmt::format("entry_{}_{}", entry.rank, entry.index);
    row.title = entry.user ? entry.user : "";
    row.summary = std::to_string(entry.rank);
    // Starts empty, so an entry whose time localtime cannot convert is shown without a date.
    char date[32] = "";
    const time_t when = entry.submitted;
    if (std::tm* tm = std::localtime(&when)) std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M", tm);
    row.value = fmt::format("{}  {}", entry.display, date);
    row.image = avatar_path(entry);
    row.selected = is_self;
    DrawListRow(row, 40.0f);
}

// A bucket of the game itself, or one whose subset is not in the list, keeps its plain label.
std::string bucket_label(const rc_client_leaderboard_bucket_t& bucket) {
    const WindowState& w = W();
    // Without a subset chosen, a subset's bucket names its subset.
    if (!w.selected_subset && w.subset_list && bucket.subset_id != S().game_id) {
        for (u32 i = 0; i < w.subset_list->num_subsets; ++i)
            if (w.subset_list->subsets[i]->id == bucket.subset_id)
                return fmt::format("{} - {}", w.subset_list->subsets[i]->title, tr(bucket.label));
    }
    return tr(bucket.label);
}

} // namespace

// Takes no lock itself and relies on the caller holding the client lock. It frees both kinds of
// entry list together with the avatar table keyed by addresses inside them, and leaves everything
// empty, so a second call has nothing to free.
void CloseLeaderboard() {
    WindowState& w = W();
    if (w.nearby) rc_client_destroy_leaderboard_entry_list(w.nearby);
    w.nearby = nullptr;
    for (auto* page : w.pages) rc_client_destroy_leaderboard_entry_list(page);
    w.pages.clear();
    w.avatar_paths.clear();
    // An aborted request does not call back, so no list can arrive for a leaderboard that is
    // already closed.
    if (w.fetch && S().client) rc_client_abort_async(S().client, w.fetch);
    w.fetch = nullptr;
    w.open_leaderboard = nullptr;
}

// Closing first aborts a fetch still running for the previous leaderboard and drops its entries.
// Only the nearby entries are requested here; the ranking waits until its loading row is drawn.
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

// No pages yet counts as more, which is what lets the first page be fetched. After that a short
// page ends the list, and so does reaching the total. With 45 entries, two pages give 40 < 45, so
// a third is fetched, and its 5 entries are fewer than 20. With 40 entries, 40 < 40 is false after
// the second page.
bool LeaderboardHasMorePages() {
    const WindowState& w = W();
    if (w.pages.empty()) return true;
    const rc_client_leaderboard_entry_list_t* last = w.pages.back();
    return last->num_entries == kPageSize && entries_received() < last->total_entries;
}

void LeaderboardLoadingRowShown() {
    auto lock = LockClient();
    WindowState& w = W();
    // The loading row can ask again on later frames, so a request in flight makes this return
    // instead of fetching the same page twice.
    if (!w.open_leaderboard || w.fetch || !S().client || !LeaderboardHasMorePages()) return;
    // Entry numbers start at 1: with two full pages received, first is 41 and the request covers
    // 41 to 60.
    const u32 first = 1 + entries_received();
    LogInfo("Achievements: Fetching entries %u to %u", first, first + kPageSize - 1);
    w.fetch = rc_client_begin_fetch_leaderboard_entries(S().client, w.open_leaderboard->id, first, kPageSize,
                                                        LeaderboardFetchAllCallback, nullptr);
}

bool PrepareLeaderboardsWindow() {
    auto lock = LockClient();
    WindowState& w = W();
    // Has to run before the list is destroyed, because open_leaderboard points into it.
    CloseLeaderboard();
    RebuildSubsets();
    w.avatar_paths.clear();
    if (w.leaderboard_list) rc_client_destroy_leaderboard_list(w.leaderboard_list);
    w.leaderboard_list = rc_client_create_leaderboard_list(S().client, 1);
    // A null list also makes DrawLeaderboardsWindow return before it begins a window.
    if (!w.leaderboard_list) {
        LogError("Achievements: rc_client_create_leaderboard_list() returned null");
        return false;
    }
    std::fill(std::begin(w.collapsed), std::end(w.collapsed), false);
    // Preselects the first subset that has leaderboards; if none has, the selection stays as
    // RebuildSubsets left it.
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

void DrawLeaderboardsWindow() {
    // Delivers finished requests before the state is read, so entries that have just arrived are
    // drawn in this same frame.
    IdleUpdate();
    auto lock = LockClient();
    ModuleState& s = S();
    WindowState& w = W();
    if (!w.leaderboard_list) return;
    BeginWindowWithHeading("leaderboards_window", "leaderboards_heading");
    ImGui::TextUnformatted(s.game_title.c_str());
    u32 count = 0;
    for (u32 b = 0; b < w.leaderboard_list->num_buckets; ++b) count += w.leaderboard_list->buckets[b].num_leaderboards;
    ImGui::TextUnformatted(fmt::format(fmt::runtime(tr("This game has {} leaderboards.")), count).c_str());
    if (w.open_leaderboard) {
        if (ImGuiFullscreen::MenuButtonWithoutSummary(w.show_nearby ? tr("Show Best") : tr("Show Nearby"), true, 26.0f,
                                                      ImGuiFullscreen::MediumFont(), ImVec2(0.0f, 0.5f)))
            w.show_nearby = !w.show_nearby;
    }
    if (!IsHardcoreModeActive())
        ImGui::TextUnformatted(
            tr("Submitting scores is disabled because hardcore mode is off. Leaderboards are read-only."));
    ImGui::EndGroup();
    ImGui::EndChild();
    if (w.open_leaderboard) {
        // The legend's columns, measured as the rows' texts are.
        const float rank_width = ImGui::CalcTextSize("99999").x + Scaled(10.0f);
        const float name_width = ImGui::CalcTextSize(std::string(22, 'W').c_str()).x;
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

    // The sidebar belongs to the list view; with a leaderboard open, the short circuit keeps it
    // from being drawn.
    const bool sidebar = !w.open_leaderboard && DrawSubsetSidebar(true);
    ImGui::BeginChild("leaderboards_content");
    if (sidebar && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && LeftPressed()) w.focus_sidebar = true;
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 10.0f, 4.0f, 40.0f);
    if (!w.open_leaderboard) {
        // Remembered here and opened after the loops, so the whole list is drawn in one state
        // within the frame.
        const rc_client_leaderboard_t* chosen = nullptr;
        for (u32 b = 0; b < w.leaderboard_list->num_buckets; ++b) {
            const rc_client_leaderboard_bucket_t& bucket = w.leaderboard_list->buckets[b];
            if (w.selected_subset && bucket.subset_id != w.selected_subset->id) continue;
            ImGuiFullscreen::MenuHeading(bucket_label(bucket).c_str(), true);
            for (u32 i = 0; i < bucket.num_leaderboards; ++i) {
                const rc_client_leaderboard_t* lb = bucket.leaderboards[i];
                ListRow row;
                row.id = fmt::format("leaderboard_{}", lb->id);
                row.title = lb->title ? lb->title : "";
                row.summary = lb->description ? lb->description : "";
                if (DrawListRow(row, 50.0f)) chosen = lb;
            }
        }
        if (chosen) OpenLeaderboard(chosen);
    } else if (w.show_nearby) {
        if (!w.nearby) {
            DrawStatusRow(tr("Downloading leaderboard data, please wait..."));
        } else {
            // A user_index of -1 matches no row, so none is shown as selected.
            for (u32 i = 0; i < w.nearby->num_entries; ++i)
                DrawLeaderboardEntry(w.nearby->entries[i], static_cast<s32>(i) == w.nearby->user_index);
        }
    } else {
        if (w.pages.empty() && w.fetch) DrawStatusRow(tr("Downloading leaderboard data, please wait..."));
        // user_index is relative to its own page, so it is compared with i and not with the
        // position in the whole ranking.
        for (const auto* page : w.pages)
            for (u32 i = 0; i < page->num_entries; ++i)
                DrawLeaderboardEntry(page->entries[i], static_cast<s32>(i) == page->user_index);
        if (LeaderboardHasMorePages()) {
            if (DrawStatusRow(tr("Loading..."))) LeaderboardLoadingRowShown();
        }
    }
    ImGuiFullscreen::EndMenuButtonList();
    ImGui::EndChild();
    ImGuiFullscreen::EndFullscreenWindow();
    if (sidebar)
        SetFooter(AchievementsWindowFooterHints(w.sidebar_focused, ImGuiFullscreen::IsGamepadInputActive()));
    else
        SetFooter(LeaderboardsWindowFooterHints(ImGuiFullscreen::IsGamepadInputActive()));
    // Back from an open leaderboard is to the list; from the list, out of the window.
    if (w.open_leaderboard && ImGuiFullscreen::IsCloseMenuRequested())
        CloseLeaderboard();
    else
        BackOnCloseRequest();
}

} // namespace Achievements
