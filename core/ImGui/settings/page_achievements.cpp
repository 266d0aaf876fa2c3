// The Achievements page: the service account (login, logout, the profile), what the service knows of the
// running game, and the "Achievements" settings with the popups' sounds.
#include "core/ImGui/settings/achievements_account.h"
#include "core/ImGui/settings/settings_icons.h"
#include "core/ImGui/settings/achievements_login.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_pages.h"

#include "core/Achievements/Achievements.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"
#include "core/ImGui/fullscreen_state/FullscreenUIHostServices.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/VMManager/VMManager.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "common/Timer.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <ctime>

namespace FullscreenUI {
namespace {

constexpr const char* kSection = "Achievements";
constexpr const char* kServiceAddress = "https://retroachievements.org";
// Laid out row by row: position p is row p / 3, column p % 3, so 2 is Top Right and 8 is Bottom
// Right, the two values the page passes for popups and overlays. Reordering the names would change
// what the numbers mean.
constexpr std::array<const char*, 9> kPositions = {"Top Left",    "Top Center",    "Top Right",
                                                   "Center Left", "Center",        "Center Right",
                                                   "Bottom Left", "Bottom Center", "Bottom Right"};

// Falls back to the default only when the store reports no value for the key; a value that is
// stored but empty is not replaced.
std::string read_string(SettingsInterface* bsi, const char* key, const char* default_value) {
    std::string value;
    if (!bsi->GetStringValue(kSection, key, &value)) value = default_value;
    return value;
}

// The value of a key as the page last saw it: absent, or its bool.
std::pair<bool, bool> read_bool(SettingsInterface* bsi, const char* key) {
    bool value = false;
    // The first element tells a missing key from a stored false: {false, false} against {true,
    // false}. Comparing two such pairs therefore also notices a key being added or removed.
    const bool has = bsi->GetBoolValue(kSection, key, &value);
    return {has, has && value};
}

// The token is kept in the secrets layer, which has a lock of its own, and not in the edited
// store. Only its presence is tested, so the value is never read here; with no secrets layer the
// account counts as logged out.
bool has_token() {
    auto lock = Host::LockSecretsSettings();
    SettingsInterface* secrets = Host::GetSecretsSettingsLayer();
    return secrets && secrets->ContainsValue(kSection, "Token");
}

// The address without its trailing slashes, since AchievementsProfileAddress puts its own slash
// after it. An empty Host setting gives the built-in address.
std::string service_address() {
    std::string host = Host::GetBaseStringSettingValue(kSection, "Host");
    if (host.empty()) host = kServiceAddress;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

// The token decides which rows appear, not the user name: without one there is the status row and
// Login, with one the profile row and Logout.
void draw_account(SettingsInterface* bsi) {
    ImGuiFullscreen::MenuHeading(Tr("Account").c_str(), true);
    const std::string user = read_string(bsi, "Username", "");
    if (!has_token()) {
        ImGuiFullscreen::MenuButton(IconText("\uF05E", "Not Logged In").c_str(), nullptr, false, 50.0f,
                                    ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont());
        if (ImGuiFullscreen::MenuButton(IconText("\uF2F6", "Login").c_str(), Tr("Logs in to the achievements service.").c_str(),
                                        true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
            OpenAchievementsLoginWindow();
        return;
    }
    // A token can be present without a stored name; the row then shows a placeholder, and pressing
    // it opens nothing because the test below looks at user and not at title.
    const std::string title = user.empty() ? Tr("Unknown") : user;
    std::string badge;
    {
        // The client is locked just long enough to copy the path into badge; the texture lookup
        // and the drawing run without the lock.
        auto lock = Achievements::LockClient();
        badge = Achievements::GetLoggedInUserBadgePath();
    }
    // The format text comes from Tr() at run time, so fmt::runtime is needed in place of the
    // compile-time check. A missing timestamp is read as "0" and shown as the start of the epoch.
    const std::string summary = fmt::format(fmt::runtime(Tr("Login token generated on {}")),
                                            TimeToPrintableString(static_cast<std::time_t>(
                                                ParseLoginTimestamp(read_string(bsi, "LoginTimestamp", "0")))));
    // No badge path, or a texture that cannot be had, leads to the plain row with a user glyph
    // instead of the picture.
    ImGuiFullscreen::FullscreenTexture* texture = badge.empty() ? nullptr : ImGuiFullscreen::GetCachedTexture(badge);
    bool activated;
    if (texture) {
        // Rounded up to whole pixels, so a scaled side of 53.3 becomes 54 and the square picture
        // keeps equal sides.
        const float side = std::ceil(ImGuiFullscreen::LayoutScale(40.0f));
        activated = ImGuiFullscreen::MenuImageButton(title.c_str(), summary.c_str(), texture->GetID(), ImVec2(side, side),
                                                     true, 50.0f, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                                                     ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont());
    } else {
        activated = ImGuiFullscreen::MenuButton(fmt::format("\uF007 {}", title).c_str(), summary.c_str(), true, 50.0f,
                                                ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont());
    }
    if (activated && !user.empty()) ExitFullscreenAndOpenURL(AchievementsProfileAddress(service_address(), user));
    if (ImGuiFullscreen::MenuButton(IconText("\uF2F5", "Logout").c_str(), Tr("Logs out of the achievements service.").c_str(),
                                    true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        RunAchievementsTask([] { Achievements::Logout(); });
}

// Rows of information only: they are passed as disabled and their return values are ignored.
void draw_game_info() {
    ImGuiFullscreen::MenuHeading(Tr("Game Info").c_str(), true);
    if (!Achievements::HasActiveGame()) {
        ImGuiFullscreen::MenuButton(IconText("\uF071", "Game not loaded or no achievements available.").c_str(), nullptr,
                                    false, 26.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont());
        return;
    }
    // Held to the end of the function, because the title and the rich presence text belong to the
    // client and presence below is a reference, not a copy.
    auto lock = Achievements::LockClient();
    // The rows are disabled and would be drawn in the dimmed text colour, so that colour is
    // replaced by the normal one for them. The pop at the end must match this push, or the rest of
    // the interface would keep the changed colour.
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    // The numbered fields let a translated text put the title before the id without any change to
    // the argument order.
    const std::string game = fmt::format(fmt::runtime(IconText("\uF11B", "Game: {0} ({1})")), Achievements::GetGameId(),
                                         Achievements::GetGameTitle());
    ImGuiFullscreen::MenuButton(game.c_str(), nullptr, false, 26.0f, ImGuiFullscreen::LargeFont(),
                                ImGuiFullscreen::MediumFont());
    const std::string& presence = Achievements::GetRichPresenceString();
    const std::string presence_row = presence.empty()
                                         ? IconText("\uF05E", "Rich presence inactive or unsupported.")
                                         : fmt::format("\uF075 {}", presence);
    ImGuiFullscreen::MenuButton(presence_row.c_str(), nullptr, false, 26.0f, ImGuiFullscreen::LargeFont(),
                                ImGuiFullscreen::MediumFont());
    ImGui::PopStyleColor();
}

// Asks only when the running game has something that hardcore mode affects. Both tests are made
// under one client lock, so the game cannot change between them for code that honours the lock.
void ask_reset_for_hardcore() {
    auto lock = Achievements::LockClient();
    if (Achievements::HasActiveGame() && Achievements::HasAchievementsOrLeaderboards()) OpenHardcoreResetQuestion();
}

// Stores the chosen path through ApplyEdit, which is given the remembered target, since the file
// is picked after the frame that drew the row has ended.
void write_sound(const EditTarget& target, const std::string& key, const std::string& path) {
    ApplyEdit(target, [&](SettingsInterface& si) { si.SetStringValue(kSection, key.c_str(), path.c_str()); });
}

// Plays the sound that the target's store names, or the default one. A path that is empty or
// cannot be played gives a toast with the reason.
void preview_sound(const EditTarget& target, const std::string& key, const std::string& default_path) {
    std::string path = default_path;
    // The settings of the game may have been closed while the dialog was open; the preview is then
    // dropped without a toast.
    if (target.game && !S().game_settings_interface) return;
    {
        // The lock covers only the read of the path; playing the sound and showing the toast come
        // after it is released.
        auto lock = Host::LockSettings();
        if (SettingsInterface* si = GetEditedSettingsStore(target.game)) si->GetStringValue(kSection, key.c_str(), &path);
    }
    if (!path.empty() && PlaySoundAsync(path.c_str())) return;
    ImGuiFullscreen::ShowToast(
        "\uF071", fmt::format(fmt::runtime(Tr("Failed to preview sound:\n{}")), path.empty() ? Tr("No file selected.") : path),
        10.0f);
}

// Deletes the key instead of writing the default path, so the row falls back to the default by
// itself and follows it if the resources folder moves.
void reset_sound(const EditTarget& target, const std::string& key) {
    bool had = false;
    if (!target.game || S().game_settings_interface) {
        auto lock = Host::LockSettings();
        SettingsInterface* si = GetEditedSettingsStore(target.game);
        // Looks for the key first, so that an edit is made only when there is something to delete
        // and the toast can tell the two cases apart. The edit itself is made after this lock is
        // released.
        had = si && si->ContainsValue(kSection, key.c_str());
    }
    // had now carries the result of the edit, so the first toast appears only if ApplyEdit
    // reported success.
    if (had) had = ApplyEdit(target, [&](SettingsInterface& si) { si.DeleteValue(kSection, key.c_str()); });
    if (had)
        ImGuiFullscreen::ShowToast("\uF00C", Tr("Sound reset to default."), 10.0f);
    else
        ImGuiFullscreen::ShowToast("\uF05A", Tr("Sound is already using default."), 10.0f);
}

// Draws one sound row and, when it is pressed, a dialog with three actions. The row shows the
// stored path, or the full default path under the resources folder if nothing is stored.
void draw_sound_row(SettingsInterface* bsi, const std::string& title, const char* key, const char* default_relative,
                    const std::string& selector_title) {
    const std::string default_path = Path::CombinePath(EmuFolders::Resources, default_relative);
    std::string value;
    const bool stored = bsi->GetStringValue(kSection, key, &value);
    if (!ImGuiFullscreen::MenuButton(title.c_str(), stored ? value.c_str() : default_path.c_str(), true, 50.0f,
                                     ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        return;
    // The callback below tells the actions apart by position: 0 selects a file, 1 previews, 2
    // resets. Reordering these entries means changing the tests there too.
    ImGuiFullscreen::ChoiceDialogOptions options = {
        {IconText(Icons::kFolderOpen, "Select File"), false},
        {IconText("\uF04B", "Preview"), false},
        {IconText("\uF0E2", "Reset to Default"), false},
    };
    // The callback runs after this function has returned, so it captures copies of the strings and
    // an EditTarget in place of the bsi pointer, which may no longer be valid when the user
    // chooses.
    ImGuiFullscreen::OpenChoiceDialog(
        title, false, std::move(options),
        [target_held = RememberEditTarget(bsi), key_held = std::string(key), selector_held = selector_title,
         default_held = default_path](s32 index, const std::string&, bool) {
            // Closing destroys this callback: what it needs is copied first.
            const EditTarget target = target_held;
            const std::string key = key_held, selector = selector_held, default_path = default_held;
            ImGuiFullscreen::CloseChoiceDialog();
            // A dismissed dialog gives an index that matches none of the branches, so nothing
            // happens beyond the close above.
            if (index == 0) {
                ImGuiFullscreen::OpenFileSelector(
                    selector, false,
                    [target, key](const std::string& path) {
                        // An empty path means that no file was picked: the stored sound stays, and
                        // the selector is closed either way. The close comes last, after the
                        // captured target and key have been used.
                        if (!path.empty()) write_sound(target, key, path);
                        ImGuiFullscreen::CloseFileSelector();
                    },
                    GetAudioFileFilters(), std::string());
            } else if (index == 1) {
                preview_sound(target, key, default_path);
            } else if (index == 2) {
                reset_sound(target, key);
            }
        });
}

} // namespace

// Reads the leading decimal digits and stops at the first other character: "1700000000x" gives
// 1700000000, while "" and "x1" give 0. A number too large for 64 bits also gives 0 instead of
// wrapping round.
u64 ParseLoginTimestamp(std::string_view text) {
    u64 value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const u64 digit = static_cast<u64>(text[i] - '0');
        // Tests before multiplying, because the product itself could wrap. With value
        // 1844674407370955161, a next digit of 5 gives a limit of exactly that value and passes,
        // reaching UINT64_MAX; a 6 lowers the limit by one and returns 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// The user name is encoded so that a space or a slash in it cannot alter the path. The service
// part is used as it is and should carry no trailing slash: service S and user Ann give
// "S/user/Ann".
std::string AchievementsProfileAddress(std::string_view service, std::string_view user) {
    return fmt::format("{}/user/{}", service, Path::EncodeURL(user));
}

// Draws the whole page anew each frame for the store being edited, shared or a game's. Rows that
// depend on achievements being enabled take e as their enabled flag, so they stay visible but
// cannot be used while it is off.
void DrawAchievementsSettingsPage() {
    // With the external integration active none of the settings are drawn, only the notice. This
    // path opens and closes its own button list, as each Begin needs its End.
    if (Achievements::IsExternalIntegrationActive()) {
        ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
        ImGuiFullscreen::SelectableMenuButton(
            IconText("\uF06A", "The external achievements integration is being used instead of the built-in "
                               "achievements implementation.")
                .c_str(),
            false, false, 26.0f, ImGuiFullscreen::LargeFont());
        ImGuiFullscreen::EndMenuButtonList();
        return;
    }
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    // The account and the running game do not belong to one game's settings, so a game's page
    // starts directly with the settings.
    if (!game) {
        draw_account(bsi);
        draw_game_info();
    }

    ImGuiFullscreen::MenuHeading(Tr("Settings").c_str(), true);
    // The toggle may edit the store while it is being drawn, so the key is read on both sides of
    // the call. A difference can then only come from this frame's press, not from a change made
    // elsewhere between frames.
    const auto enabled_before = read_bool(bsi, "Enabled");
    DrawToggleSetting(bsi, IconText("\uF091", "Enable Achievements").c_str(),
                      Tr("When enabled and logged in, ZAMRIX will scan for achievements on startup.").c_str(), kSection,
                      "Enabled", false);
    const auto enabled_after = read_bool(bsi, "Enabled");
    // Taken from the second read, so the rows below follow a press on this toggle within the same
    // frame.
    const bool e = enabled_after.second;
    const auto hardcore_before = read_bool(bsi, "ChallengeMode");
    DrawToggleSetting(bsi, IconText("\uF3ED", "Enable Hardcore Mode").c_str(),
                      Tr("\"Challenge\" mode for achievements, including leaderboard tracking. Disables save state, "
                         "cheats, and slowdown functions.")
                          .c_str(),
                      kSection, "ChallengeMode", false, e);
    const auto hardcore_after = read_bool(bsi, "ChallengeMode");
    DrawToggleSetting(bsi, IconText("\uF06E", "Enable Spectator Mode").c_str(),
                      Tr("When enabled, ZAMRIX will assume all achievements are locked and not send any unlock "
                         "notifications to the server.")
                          .c_str(),
                      kSection, "SpectatorMode", false, e);
    DrawToggleSetting(bsi, IconText("\uF01E", "Enable Encore Mode").c_str(),
                      Tr("When enabled, each session will behave as if no achievements have been unlocked.").c_str(),
                      kSection, "EncoreMode", false, e);
    DrawToggleSetting(bsi, IconText("\uF0C3", "Test Unofficial Achievements").c_str(),
                      Tr("When enabled, ZAMRIX will list achievements from unofficial sets. These achievements are not "
                         "tracked by the achievements service.")
                          .c_str(),
                      kSection, "UnofficialTestMode", false, e);
    // Asks when either toggle was changed and both now end up on: switching hardcore on with
    // achievements enabled, or enabling achievements with hardcore already on. Switching either
    // off asks nothing, and neither does a change without a running VM, which has nothing to
    // reset.
    if ((enabled_before != enabled_after || hardcore_before != hardcore_after) && e && hardcore_after.second &&
        VMManager::IsVMValid())
        ask_reset_for_hardcore();

    DrawToggleSetting(bsi, IconText("\uF0A1", "Show Achievement Notifications").c_str(),
                      Tr("Displays popup messages on events such as achievement unlocks and leaderboard submissions.")
                          .c_str(),
                      kSection, "Notifications", true, e);
    DrawToggleSetting(bsi, IconText("\uF0CB", "Show Leaderboard Notifications").c_str(),
                      Tr("Displays popup messages when starting, submitting, or failing a leaderboard challenge.").c_str(),
                      kSection, "LeaderboardNotifications", true, e);
    DrawToggleSetting(bsi, IconText("\uF028", "Enable Sound Effects").c_str(),
                      Tr("Plays sound effects for events such as achievement unlocks and leaderboard submissions.").c_str(),
                      kSection, "SoundEffects", true, e);
    // The effective value is used here because a game's store may hold no value of its own. The
    // last argument is true, like the default of the matching toggle above; the two must agree, or
    // the rows below would contradict the toggle shown.
    const bool n = e && GetEffectiveBoolSetting(bsi, kSection, "Notifications", true);
    const bool l = e && GetEffectiveBoolSetting(bsi, kSection, "LeaderboardNotifications", true);

    ImGuiFullscreen::MenuHeading(Tr("Notifications").c_str(), true);
    // The position serves both kinds of popup, so it is offered when either is on. Each duration
    // row then follows its own kind: with only leaderboard popups on, the unlock duration is drawn
    // but disabled.
    if (n || l) {
        DrawIntListSetting(bsi, IconText("\uF0B2", "Notification Position").c_str(),
                           Tr("Determines where achievement/leaderboard notification popups are positioned on the screen.")
                               .c_str(),
                           kSection, "NotificationPosition", 2, kPositions.data(), kPositions.size(), true, 0, e);
        // The numbers are the default and the limits in seconds: 5 within 3 to 30 here, and 10
        // within the same range for leaderboards.
        DrawIntRangeSetting(bsi, IconText("\uF017", "Unlock Notification Duration").c_str(),
                            Tr("Determines the display duration for achievement unlock popups.").c_str(), kSection,
                            "NotificationsDuration", 5, 3, 30, Tr("%d seconds").c_str(), n);
        DrawIntRangeSetting(bsi, IconText("\uF017", "Leaderboard Notification Duration").c_str(),
                            Tr("Determines the display duration for leaderboard popups.").c_str(), kSection,
                            "LeaderboardsDuration", 10, 3, 30, Tr("%d seconds").c_str(), l);
    }

    ImGuiFullscreen::MenuHeading(Tr("Overlay Settings").c_str(), true);
    DrawToggleSetting(bsi, IconText("\uF26C", "Enable In-Game Overlays").c_str(),
                      Tr("Shows icons in the screen when a challenge/primed achievement is active.").c_str(), kSection,
                      "Overlays", true, e);
    DrawToggleSetting(bsi, IconText("\uF0CB", "Enable In-Game Leaderboard Overlays").c_str(),
                      Tr("Shows icons in the screen when leaderboard tracking is active.").c_str(), kSection,
                      "LBOverlays", true, e);
    DrawIntListSetting(bsi, IconText("\uF0B2", "Overlay Position").c_str(),
                       Tr("Determines where achievement/leaderboard overlays are positioned on the screen.").c_str(),
                       kSection, "OverlayPosition", 8, kPositions.data(), kPositions.size(), true, 0, e);

    // Sound files are chosen for the shared settings only, so a game's page has no rows for them.
    // Each row names its key and a default file relative to the resources folder.
    if (!game) {
        ImGuiFullscreen::MenuHeading(Tr("Sound Effects").c_str(), true);
        draw_sound_row(bsi, IconText("\uF0F3", "Notification Sound"), "InfoSoundName", "sounds/achievements/message.wav",
                       IconText(Icons::kFolderOpen, "Select Notification Sound"));
        draw_sound_row(bsi, IconText("\uF091", "Achievement Unlock Sound"), "UnlockSoundName",
                       "sounds/achievements/unlock.wav", IconText(Icons::kFolderOpen, "Select Achievement Unlock Sound"));
        draw_sound_row(bsi, IconText("\uF0CB", "Leaderboard Submit Sound"), "LBSubmitSoundName",
                       "sounds/achievements/lbsubmit.wav", IconText(Icons::kFolderOpen, "Select Leaderboard Submit Sound"));
    }
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
