// The Patches and Cheats pages of a game's settings: their switches, then one switch per patch or cheat
// found for the game, stored as the names in the "Enable" list of the page's section.
#include "core/ImGui/settings/settings_icons.h"
#include "core/ImGui/settings/settings_pages.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/widgets/FullscreenGameSettings.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace FullscreenUI {
namespace {

constexpr const char* kIconMagic = "\uF0D0";
constexpr const char* kIconList = Icons::kChoice;

// Keeps a missing key apart from a stored false, which AllCrcsToggle needs to notice a game
// gaining or losing its own value.
std::optional<bool> StoredBool(SettingsInterface* bsi, const char* key) {
    bool value = false;
    if (!bsi->GetBoolValue("VizIroz", key, &value)) return std::nullopt;
    return value;
}

// A switch whose change rebuilds both lists of the open game (when it came from a game-list entry).
void AllCrcsToggle(SettingsInterface* bsi, const std::string& title, const std::string& summary,
                   const char* key) {
    // The change is found by comparing the stored value before and after the row is drawn. Going
    // from missing to true, or from missing to false, counts as a change; false to false returns
    // early and spares the rebuild on ordinary frames.
    const std::optional<bool> before = StoredBool(bsi, key);
    DrawToggleSetting(bsi, title.c_str(), summary.c_str(), "VizIroz", key, false, true, true);
    if (StoredBool(bsi, key) == before) return;
    // Without a game-list entry the setting is still stored, but there is no serial or CRC to
    // rebuild the lists from.
    const GameList::Entry* entry = S().game_settings_entry.get();
    if (!entry) return;
    // An ELF is looked up with an empty serial, by its CRC alone.
    PopulatePatchLists(entry->type == GameList::EntryType::ELF ? std::string_view()
                                                               : std::string_view(entry->serial),
                       entry->crc);
}

// Draws a line of text as a menu row; the result is ignored, so pressing it does nothing.
void Note(const std::string& text) {
    ImGuiFullscreen::SelectableMenuButton(text.c_str(), false, false, 26.0f, ImGuiFullscreen::MediumFont());
}

} // namespace

// One body serves both pages: the flag picks the list, the cache of enabled names and the section,
// and these three must belong to the same kind.
void DrawPatchesOrCheatsSettingsPage(bool cheats) {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    State& s = S();
    // Refers to the vector in the shared state, not to its elements, so a rebuild by AllCrcsToggle
    // further down is already seen by the loop in the same frame. That rebuild must stay outside
    // the loop, where it would invalidate the iteration.
    const std::vector<Patch::PatchListing>& list = cheats ? s.game_cheat_list : s.game_patch_list;
    std::vector<std::string>& enabled_names =
        cheats ? s.enabled_game_cheat_cache : s.enabled_game_patch_cache;
    const char* section = cheats ? "Cheats" : "Patches";
    // Read before the "Enable Cheats" row, so that a change shows from the next frame.
    const bool entries_enabled = !cheats || GetEffectiveBoolSetting(bsi, "VizIroz", "EnableCheats", false);

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::MenuHeading(Tr("Settings").c_str(), true);
    if (cheats) {
        DrawToggleSetting(bsi, IconText(kIconMagic, "Enable Cheats").c_str(),
                          Tr("Enables loading cheats from patch files.").c_str(), "VizIroz", "EnableCheats",
                          false, true, true);
        AllCrcsToggle(bsi, IconText(kIconList, "Show Cheats For All CRCs"),
                      Tr("Toggles scanning cheat files for all CRCs of the game. With this enabled available "
                         "cheats for "
                         "the game serial with different CRCs will also be loaded."),
                      "ShowCheatsForAllCRCs");
    } else {
        AllCrcsToggle(
            bsi, IconText(kIconList, "Show Patches For All CRCs"),
            Tr("Toggles scanning patch files for all CRCs of the game. With this enabled available patches "
               "for the game serial with different CRCs will also be loaded."),
            "ShowPatchesForAllCRCs");
    }

    if (list.empty()) {
        Note(cheats ? Tr("No cheats are available for this game.")
                    : Tr("No patches are available for this game."));
    } else {
        ImGuiFullscreen::MenuHeading(cheats ? Tr("Cheat Codes").c_str() : Tr("Game Patches").c_str(), true);
        for (const Patch::PatchListing& entry : list) {
            // A switch is on when its name is in the cache. The name is the only key, so entries
            // with equal names share one state.
            const auto it = std::find(enabled_names.begin(), enabled_names.end(), entry.name);
            bool on = it != enabled_names.end();
            // True only in the frame in which the user flips the switch, with the new state in on;
            // otherwise there is nothing to store.
            if (!ImGuiFullscreen::ToggleButton(entry.name.c_str(), entry.description.c_str(), &on,
                                               entries_enabled, 50.0f, ImGuiFullscreen::LargeFont(),
                                               ImGuiFullscreen::MediumFont()))
                continue;
            // The store and the cache change together. The cache is what the next frame reads, so
            // updating the store alone would make the switch jump back.
            if (on) {
                bsi->AddToStringList(section, "Enable", entry.name.c_str());
                enabled_names.push_back(entry.name);
            } else {
                bsi->RemoveFromStringList(section, "Enable", entry.name.c_str());
                // The switch was on before this press, so the name is in the cache and the search
                // cannot return end().
                enabled_names.erase(std::find(enabled_names.begin(), enabled_names.end(), entry.name));
            }
            // The lists are edited directly in the store, so the change has to be announced here.
            MarkSettingsChanged(bsi);
        }
    }

    // Counted for cheats only; on the patches page the zero hides the line.
    const u32 unlabelled = cheats ? s.game_cheat_unlabelled_count : 0;
    if (unlabelled > 0) {
        const std::string text = entries_enabled
                                     ? Tr("{} unlabelled patch codes will automatically activate.")
                                     : Tr("{} unlabelled patch codes found but not enabled.");
        // The text is translated at run time, so fmt cannot check it while compiling and needs
        // fmt::runtime. A count of 3 gives "3 unlabelled patch codes will automatically activate."
        Note(fmt::format(fmt::runtime(text), unlabelled));
    }
    // Also warns when the list is empty but unlabelled codes were found.
    if (!list.empty() || unlabelled > 0) {
        Note(cheats ? Tr("Activating cheats can cause unpredictable behavior, crashing, soft-locks, or "
                         "broken saved "
                         "games.")
                    : Tr("Activating game patches can cause unpredictable behavior, crashing, soft-locks, or "
                         "broken "
                         "saved games."));
        Note(Tr("Use patches at your own risk: unsupported configurations may break games."));
    }
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
