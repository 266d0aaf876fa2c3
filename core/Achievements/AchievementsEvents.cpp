/*
 * Turns the events that rc_client raises into pop-ups, sounds, log lines and on-screen indicators.
 * FrameUpdate drives it: polling the downloader and running a client frame can make rc_client call
 * ClientEventHandler, which passes the event to one handler by type. The handlers work on the
 * shared ModuleState: indicator handlers edit the lists and the progress indicator there, while
 * the others mostly queue a notification that is shown later on the GS thread. Handlers that
 * report totals read game_summary, so UpdateGameSummary has to run before them. User settings
 * decide which pop-ups and sounds come out, but the log lines do not depend on them.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMRichPresence.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/http/HTTPDownloader.h"

#include <fmt/format.h>

#include <algorithm>

namespace Achievements {

namespace {

std::string tr(std::string_view text) {
    return Host::TranslateStdString("Achievements", text);
}

// The format string is a translation found at run time, so fmt::runtime skips the compile-time
// check. A translation must therefore keep the placeholders of the English text, both their number
// and the types they can take.
std::string format_tr(std::string_view text, auto&&... args) {
    return fmt::format(fmt::runtime(Host::TranslateView("Achievements", text)), args...);
}

// Every pop-up is built here and shown on the GS thread from its own copies.
void queue_notification(std::string key, float duration, std::string title, std::string text, std::string image) {
    // The event's strings belong to rc_client and may be gone when the GS thread gets here, so the
    // lambda owns its strings. It is mutable because moving them on to AddNotification changes the
    // captures; in a const lambda the moves would turn into copies.
    RunOnGSThread([key = std::move(key), duration, title = std::move(title), text = std::move(text),
                   image = std::move(image)]() mutable {
        // Without a full-screen interface there is nothing to draw on, and the notification is
        // dropped rather than queued again.
        if (!InitializeFullscreenUI()) return;
        ImGuiFullscreen::AddNotification(std::move(key), duration, std::move(title), std::move(text),
                                         std::move(image));
    });
}

// Plays a sound only when both the general SoundEffects setting and the event's own switch are on.
// A custom file that is unset or no longer exists falls back to the built-in resource, so a stale
// path in the settings does not silence the event.
void PlayNotificationSound(bool enabled, const std::string& custom, const char* built_in) {
    if (!EmuConfig.Achievements.SoundEffects || !enabled) return;
    if (!custom.empty() && FileSystem::FileExists(custom.c_str())) {
        S().play_sound(custom.c_str());
        return;
    }
    S().play_sound(EmuFolders::GetResourcePath(built_in).c_str());
}

std::string plural(const char* text, const char* disambiguation, int count) {
    (void)disambiguation;
    return Host::TranslatePluralToString(Host::TranslateView("Achievements", text), count);
}

// Builds the totals line of both mastery pop-ups from the cached summary, so callers refresh it
// first. With 20 achievements and 200 points unlocked the English text is "20 achievements, 200
// points".
void mastery_text(std::string* out) {
    const rc_client_user_game_summary_t& g = S().game_summary;
    *out = fmt::format("{0}, {1}", plural("%n achievements", "Mastery popup", g.num_unlocked_achievements),
                       plural("%n points", "Mastery popup", g.points_unlocked));
}

// Refreshes the totals even when pop-ups are off, since other code shows them too. The sound has
// its own settings, so it can play without a pop-up.
void HandleUnlockEvent(const rc_client_event_t* event) {
    ModuleState& s = S();
    const rc_client_achievement_t* cheevo = event->achievement;
    LogInfo("Achievements: Achievement %s (%u) for game %u unlocked", cheevo->title, cheevo->id, s.game_id);
    UpdateGameSummary();
    if (EmuConfig.Achievements.Notifications) {
        std::string title = cheevo->category == RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL
                                ? format_tr("{} (Unofficial)", cheevo->title)
                                : std::string(cheevo->title);
        // The id in the key keeps two achievements unlocked in the same frame apart. The badge is
        // chosen by the achievement's current state.
        queue_notification(fmt::format("achievement_unlock_{}", cheevo->id),
                           static_cast<float>(EmuConfig.Achievements.NotificationsDuration), std::move(title),
                           cheevo->description, GetAchievementBadgePath(cheevo, cheevo->state));
    }
    PlayNotificationSound(EmuConfig.Achievements.UnlockSound, EmuConfig.Achievements.UnlockSoundName,
                          "sounds/achievements/unlock.wav");
}

// Mastery of the whole game: the summary is refreshed before the settings check, and the pop-up
// stays 20 seconds whatever NotificationsDuration says. No sound is requested here.
void HandleGameCompleteEvent() {
    ModuleState& s = S();
    LogInfo("Achievements: Game %u complete", s.game_id);
    UpdateGameSummary();
    if (!EmuConfig.Achievements.Notifications) return;
    std::string text;
    mastery_text(&text);
    queue_notification("achievement_mastery", 20.0f, format_tr("Mastered {}", s.game_title), std::move(text),
                       s.game_icon);
}

void HandleSubsetCompleteEvent(const rc_client_event_t* event) {
    LogInfo("Achievements: Subset '%s' (%u) complete", event->subset->title, event->subset->id);
    UpdateGameSummary();
    if (!EmuConfig.Achievements.Notifications) return;
    std::string text;
    mastery_text(&text);
    queue_notification("achievement_subset_mastery", 20.0f, format_tr("Mastered {}", event->subset->title),
                       std::move(text), GetSubsetBadgePath(event->subset));
}

// Serves both the start and the failure of an attempt, which differ only in their texts. Start,
// failure, submission and scoreboard pop-ups of one leaderboard share the key "leaderboard_" plus
// its id, so keep the key the same in all of them.
void HandleLeaderboardAttemptEvent(const rc_client_event_t* event, bool started) {
    const rc_client_leaderboard_t* lb = event->leaderboard;
    LogDev(started ? "Achievements: Leaderboard %u (%s) started" : "Achievements: Leaderboard %u (%s) failed", lb->id,
           lb->title);
    if (!EmuConfig.Achievements.LeaderboardNotifications) return;
    queue_notification(fmt::format("leaderboard_{}", lb->id), 3.0f, lb->title,
                       tr(started ? "Leaderboard attempt started." : "Leaderboard attempt failed."), S().game_icon);
}

void HandleLeaderboardSubmittedEvent(const rc_client_event_t* event) {
    const rc_client_leaderboard_t* lb = event->leaderboard;
    LogInfo("Achievements: Leaderboard %u (%s) submitted", lb->id, lb->title);
    if (EmuConfig.Achievements.LeaderboardNotifications) {
        static const char* kFormats[] = {"Your Time: {}{}", "Your Score: {}{}", "Your Value: {}{}"};
        const char* suffix = EmuConfig.Achievements.SpectatorMode ? "" : " (Submitting)";
        // The table is indexed by the leaderboard's format: 0 is time, 1 score and 2 value, and
        // anything higher is clamped to 2 so the index stays inside the array. Format 1 with
        // tracker value "1200" gives "Your Score: 1200 (Submitting)"; the suffix is left out in
        // spectator mode. A null tracker value would be invalid for fmt, so "Unknown" replaces it.
        std::string text = format_tr(kFormats[std::min<u8>(lb->format, 2)],
                                     lb->tracker_value ? lb->tracker_value : "Unknown", tr(suffix));
        queue_notification(fmt::format("leaderboard_{}", lb->id),
                           static_cast<float>(EmuConfig.Achievements.LeaderboardsDuration), lb->title,
                           std::move(text), S().game_icon);
    }
    PlayNotificationSound(EmuConfig.Achievements.LBSubmitSound, EmuConfig.Achievements.LBSubmitSoundName,
                          "sounds/achievements/lbsubmit.wav");
}

// Runs when the server has answered a submission with the new rank. The text is built in two
// steps, because the value line depends on the format and the position line does not: "Your Score:
// 1200 (Best: 1500)" followed by "Leaderboard Position: 4 of 90".
void HandleLeaderboardScoreboardEvent(const rc_client_event_t* event) {
    const rc_client_leaderboard_scoreboard_t* board = event->leaderboard_scoreboard;
    LogInfo("Achievements: Leaderboard %u scoreboard rank %u of %u", board->leaderboard_id, board->new_rank,
            board->num_entries);
    if (!EmuConfig.Achievements.LeaderboardNotifications) return;
    static const char* kFormats[] = {"Your Time: {0} (Best: {1})", "Your Score: {0} (Best: {1})",
                                     "Your Value: {0} (Best: {1})"};
    // The event may come without its leaderboard. The value format is then used, and the title
    // below is left blank, while the id still comes from the scoreboard.
    const u8 format = event->leaderboard ? event->leaderboard->format : u8{RC_CLIENT_LEADERBOARD_FORMAT_VALUE};
    const std::string value = format_tr(kFormats[std::min<u8>(format, 2)], board->submitted_score, board->best_score);
    std::string text = format_tr("{0}\nLeaderboard Position: {1} of {2}", value, board->new_rank, board->num_entries);
    queue_notification(fmt::format("leaderboard_{}", board->leaderboard_id),
                       static_cast<float>(EmuConfig.Achievements.LeaderboardsDuration),
                       event->leaderboard ? event->leaderboard->title : "", std::move(text), S().game_icon);
}

// Keeps at most one entry per achievement, matched by pointer. Hiding leaves the entry in the
// list, so showing it again revives that entry and restarts its timer instead of adding a second
// one. The stored pointer is rc_client's own and is good only while the game stays loaded there.
void HandleChallengeIndicatorShowEvent(const rc_client_event_t* event) {
    ModuleState& s = S();
    auto it = std::find_if(s.active_challenge_indicators.begin(), s.active_challenge_indicators.end(),
                           [&](const ChallengeIndicator& i) { return i.achievement == event->achievement; });
    if (it != s.active_challenge_indicators.end()) {
        it->show_timer.Reset();
        it->active = true;
        return;
    }
    ChallengeIndicator indicator;
    indicator.achievement = event->achievement;
    // The badge of the unlocked state is used although the achievement is still being attempted.
    indicator.badge_path = GetAchievementBadgePath(event->achievement, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED);
    s.active_challenge_indicators.push_back(std::move(indicator));
    LogDev("Achievements: Show challenge indicator for %u (%s)", event->achievement->id, event->achievement->title);
}

void HandleChallengeIndicatorHideEvent(const rc_client_event_t* event) {
    ModuleState& s = S();
    auto it = std::find_if(s.active_challenge_indicators.begin(), s.active_challenge_indicators.end(),
                           [&](const ChallengeIndicator& i) { return i.achievement == event->achievement; });
    if (it == s.active_challenge_indicators.end()) return;
    LogDev("Achievements: Hide challenge indicator for %u (%s)", event->achievement->id, event->achievement->title);
    // The entry is only marked inactive and its timer restarted, so the time since hiding can be
    // measured from here. Erasing it at this point would leave nothing to draw a closing animation
    // from.
    it->show_timer.Reset();
    it->active = false;
}

// There is a single progress indicator, so a new achievement takes over the one on display. A
// newly made object starts with a fresh timer and only a reused one needs the reset.
void HandleProgressIndicatorShowEvent(const rc_client_event_t* event) {
    ModuleState& s = S();
    const rc_client_achievement_t* cheevo = event->achievement;
    LogDev("Achievements: Showing progress indicator: %u (%s): %s", cheevo->id, cheevo->title,
           cheevo->measured_progress);
    if (!s.active_progress_indicator)
        s.active_progress_indicator = std::make_unique<AchievementProgressIndicator>();
    else
        s.active_progress_indicator->show_timer.Reset();
    s.active_progress_indicator->achievement = cheevo;
    s.active_progress_indicator->badge_path = GetAchievementBadgePath(cheevo, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED);
    s.active_progress_indicator->active = true;
}

void HandleProgressIndicatorHideEvent() {
    ModuleState& s = S();
    if (!s.active_progress_indicator) return;
    LogDev("Achievements: Hiding progress indicator");
    s.active_progress_indicator->show_timer.Reset();
    s.active_progress_indicator->active = false;
}

// Changes the indicator without touching its timer, so an update does not restart the animation.
// An update with no indicator present is ignored.
void HandleProgressIndicatorUpdateEvent(const rc_client_event_t* event) {
    ModuleState& s = S();
    if (!s.active_progress_indicator) return;
    LogDev("Achievements: Updating progress indicator: %u (%s): %s", event->achievement->id, event->achievement->title,
           event->achievement->measured_progress);
    s.active_progress_indicator->achievement = event->achievement;
    s.active_progress_indicator->active = true;
}

void HandleLeaderboardTrackerShowEvent(const rc_client_event_t* event) {
    const rc_client_leaderboard_tracker_t* tracker = event->leaderboard_tracker;
    LogDev("Achievements: Showing leaderboard tracker: %u: %s", tracker->id, tracker->display);
    LeaderboardTrackerIndicator indicator;
    indicator.tracker_id = tracker->id;
    indicator.text = tracker->display;
    S().active_leaderboard_trackers.push_back(std::move(indicator));
}

// Returns a pointer into the vector, or null for an unknown id. Use it at once: adding or removing
// a tracker may move the elements and leave it dangling.
LeaderboardTrackerIndicator* find_tracker(u32 id) {
    for (auto& t : S().active_leaderboard_trackers)
        if (t.tracker_id == id) return &t;
    return nullptr;
}

// As with the challenge indicators, hiding marks the tracker inactive and restarts its timer but
// leaves it in the list. An unknown id is ignored.
void HandleLeaderboardTrackerHideEvent(const rc_client_event_t* event) {
    LeaderboardTrackerIndicator* t = find_tracker(event->leaderboard_tracker->id);
    if (!t) return;
    LogDev("Achievements: Hiding leaderboard tracker: %u", event->leaderboard_tracker->id);
    t->active = false;
    t->show_timer.Reset();
}

void HandleLeaderboardTrackerUpdateEvent(const rc_client_event_t* event) {
    LeaderboardTrackerIndicator* t = find_tracker(event->leaderboard_tracker->id);
    if (!t) return;
    LogDev("Achievements: Updating leaderboard tracker: %u: %s", event->leaderboard_tracker->id,
           event->leaderboard_tracker->display);
    t->text = event->leaderboard_tracker->display;
}

// rc_client raises this when hardcore mode is switched on with a game loaded, and it holds back
// achievement processing until rc_client_reset is called. The totals are then read again, because
// the unlocks that count differ between the two modes.
void HandleResetEvent() {
    LogInfo("Resetting runtime due to reset event");
    rc_client_reset(S().client);
    if (HasActiveGame()) UpdateGameSummary();
}

void HandleServerErrorEvent(const rc_client_event_t* event) {
    const rc_client_server_error_t* e = event->server_error;
    std::string message = format_tr("Server error in {0}:\n{1}", e->api ? e->api : "UNKNOWN",
                                    e->error_message ? e->error_message : "UNKNOWN");
    LogError("Achievements: %s", message.c_str());
    ImGuiManager::QueueOSDMessageString(std::string(), message, 15.0f);
}

// Disconnect and reconnect pop-ups skip the Notifications setting, so the user learns of pending
// unlocks even with other pop-ups off. rc_client keeps retrying by itself and nothing has to be
// resubmitted here.
void HandleServerDisconnectedEvent() {
    LogWarning("Achievements: Server disconnected.");
    queue_notification("achievements_disconnect", 15.0f, tr("Achievements Disconnected"),
                       tr("An unlock request could not be completed. We will keep retrying to submit this request."),
                       S().game_icon);
}

void HandleServerReconnectedEvent() {
    LogWarning("Achievements: Server reconnected.");
    queue_notification("achievements_reconnect", 5.0f, tr("Achievements Reconnected"),
                       tr("All pending unlock requests have completed."), S().game_icon);
}

} // namespace

// Runs inside whichever rc_client call raised the event, on that caller's thread. The event is
// valid only during the call, so handlers must copy what they need later. An unknown type is
// logged and otherwise ignored.
void ClientEventHandler(const rc_client_event_t* event, rc_client_t*) {
    switch (event->type) {
    case RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED: HandleUnlockEvent(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_STARTED: HandleLeaderboardAttemptEvent(event, true); break;
    case RC_CLIENT_EVENT_LEADERBOARD_FAILED: HandleLeaderboardAttemptEvent(event, false); break;
    case RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED: HandleLeaderboardSubmittedEvent(event); break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW: HandleChallengeIndicatorShowEvent(event); break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE: HandleChallengeIndicatorHideEvent(event); break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW: HandleProgressIndicatorShowEvent(event); break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE: HandleProgressIndicatorHideEvent(); break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE: HandleProgressIndicatorUpdateEvent(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW: HandleLeaderboardTrackerShowEvent(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE: HandleLeaderboardTrackerHideEvent(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE: HandleLeaderboardTrackerUpdateEvent(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_SCOREBOARD: HandleLeaderboardScoreboardEvent(event); break;
    case RC_CLIENT_EVENT_RESET: HandleResetEvent(); break;
    case RC_CLIENT_EVENT_GAME_COMPLETED: HandleGameCompleteEvent(); break;
    case RC_CLIENT_EVENT_SERVER_ERROR: HandleServerErrorEvent(event); break;
    case RC_CLIENT_EVENT_DISCONNECTED: HandleServerDisconnectedEvent(); break;
    case RC_CLIENT_EVENT_RECONNECTED: HandleServerReconnectedEvent(); break;
    case RC_CLIENT_EVENT_SUBSET_COMPLETED: HandleSubsetCompleteEvent(event); break;
    default: LogError("Unhandled event: %u", event->type); break;
    }
}

// Overwrites the cached totals with the client's current ones. Call it after anything that changes
// unlocks or the mode, and before the texts that read game_summary.
void UpdateGameSummary() {
    rc_client_get_user_game_summary(S().client, &S().game_summary);
}

// Announces the game and the user's progress, after a load or a change of hardcore mode. The info
// sound follows its own settings and may play with the pop-up off.
void DisplayAchievementSummary() {
    ModuleState& s = S();
    if (EmuConfig.Achievements.Notifications) {
        std::string title = IsHardcoreModeActive() ? format_tr("{} (Hardcore Mode)", s.game_title) : s.game_title;
        std::string text;
        const rc_client_user_game_summary_t& g = s.game_summary;
        if (g.num_core_achievements > 0) {
            // Two passes: plural fills %n with the total and picks the word form, then fmt::format
            // fills the remaining {} with the user's count. With 3 of 20 achievements and 15 of
            // 200 points the English text is "You have unlocked 3 of 20 achievements, and earned
            // 15 of 200 points."
            text = fmt::format(
                "{0}, {1}.",
                fmt::format(fmt::runtime(plural("You have unlocked {} of %n achievements", "Achievement popup",
                                                static_cast<int>(g.num_core_achievements))),
                            g.num_unlocked_achievements),
                fmt::format(fmt::runtime(plural("and earned {} of %n points", "Achievement popup",
                                                static_cast<int>(g.points_core))),
                            g.points_unlocked));
        } else {
            text = tr("This game has no achievements.");
        }
        queue_notification("achievement_summary", 5.0f, std::move(title), std::move(text), s.game_icon);
    }
    PlayNotificationSound(EmuConfig.Achievements.InfoSound, EmuConfig.Achievements.InfoSoundName,
                          "sounds/achievements/message.wav");
}

void FrameUpdate() {
    ModuleState& s = S();
    // An external integration replaces the built-in client, so none of the steps below apply to
    // it.
    if (s.external_integration) {
        AchievementsIntegration::FrameUpdate();
        return;
    }
    if (!s.client) return;
    auto lock = LockClient();
    // Completions of finished requests run inside this call with the lock held. They may call
    // functions that lock again, such as DisableHardcoreMode, which works only because the mutex
    // is recursive.
    s.http->PollRequests();
    if (VMManager::HasElfStarted()) {
        // rc_client_do_frame reads guest memory to test the achievement conditions, so the memory
        // has to be lent first. Before the game's executable has started, only the client's
        // periodic work is done, in the other branch.
        LendGuestMemory(s.client);
        rc_client_do_frame(s.client);
    } else {
        rc_client_idle(s.client);
    }
    // The order matters: a game without rich presence returns before the timer is touched. With
    // it, the message is built at most once a second.
    if (!s.has_rich_presence || !s.rich_presence_poll_time.ResetIfSecondsPassed(1.0)) return;
    // rc_client cuts the message to fit, so at most 255 characters and the terminator are kept.
    char buffer[256];
    rc_client_get_rich_presence_message(s.client, buffer, sizeof(buffer));
    if (s.rich_presence_string == buffer) return;
    s.rich_presence_string = buffer;
    LogInfo("Rich presence updated: %s", buffer);
    // The new string is stored before the lock is given up, and the VM manager is then called
    // without it, so its work does not hold up threads waiting for the client. Unlocking a
    // recursive mutex drops one level only: a caller that already held the lock would still hold
    // it.
    lock.unlock();
    VMManager::UpdateRichPresence(false);
    lock.lock();
}

} // namespace Achievements
