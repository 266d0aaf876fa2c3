// A game's summary page: the details of its list entry, each copied to the clipboard when pressed, the disc
// of an ELF, the input profile, and the copy of the global settings into the game's or their removal.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/fullscreen_state/FullscreenUIHostServices.h"
#include "core/ImGui/widgets/FullscreenGameSettings.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/SIO/Pad/PadConfig.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace FullscreenUI {
namespace {

// Looks the text up in the one translation context used by this page's labels and messages.
const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

// Draws one pressable row and returns true when it is pressed, so callers draw the row and react
// to it in a single if. The value is the row's second line of text.
bool detail_row(const char* icon, const char* label, const std::string& value) {
    return ImGuiFullscreen::MenuButton(IconText(icon, label).c_str(), value.c_str(), true, 50.0f,
                                       ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont());
}

// Only opens the selector and returns; the write happens later, in the callback. The callback
// captures nothing and asks S() again, so it works on the state of that moment and not on that of
// the frame that opened it.
void choose_disc_path() {
    ImGuiFullscreen::OpenFileSelector(IconText(Icons::kDisc, "Select Disc Path"), false, [](const std::string& path) {
        if (!path.empty()) {
            State& s = S();
            {
                // This lock is limited to the write and the save and is released at the end of the
                // block, before the game list's lock is taken below, so this callback never holds
                // both itself.
                auto lock = Host::LockSettings();
                // Tested here because the callback runs later than the page that opened the
                // selector; with no game store open at that time nothing is written.
                if (s.game_settings_interface) {
                    s.game_settings_interface->SetStringValue("VizIroz", "DiscPath", path.c_str());
                    s.game_settings_interface->Save();
                }
            }
            // The page shows its own copy of the list entry. After the save the entry is looked up
            // again by path and copied over it, under the list's lock because the pointer found
            // belongs to the list. If the path is not found, the old copy stays.
            if (s.game_settings_entry && !s.game_settings_entry->path.empty()) {
                auto lock = GameList::GetLock();
                if (const GameList::Entry* e = GameList::GetEntryForPath(s.game_settings_entry->path.c_str()))
                    *s.game_settings_entry = *e;
            }
        }
        // Reached for an empty path as well, so leaving the selector without a file still closes
        // it and resets the focus.
        ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::PopupClosed);
        ImGuiFullscreen::CloseFileSelector();
    }, GetDiscImageFilters(), std::string());
}

// Builds two parallel lists: values holds the names as stored, options the labels as shown, and
// the index picked in one is used in the other. With profiles A and B, values is Shared, A, B, and
// picking index 2 stores "B". If the current name is in neither place, no option is marked.
void choose_input_profile(SettingsInterface* bsi, const std::string& current) {
    std::vector<std::string> values{"Shared"};
    for (std::string& name : Pad::GetInputProfileNames()) values.push_back(std::move(name));
    ImGuiFullscreen::ChoiceDialogOptions options;
    options.emplace_back(tr("Shared"), current == "Shared");
    // Starts at 1 because index 0, Shared, was added above with a translated label, while its
    // stored name stays untranslated.
    for (size_t i = 1; i < values.size(); ++i) options.emplace_back(values[i], values[i] == current);
    // The callback outlives this call, so it owns the list of names and keeps a remembered edit
    // target instead of the bare store pointer.
    ImGuiFullscreen::OpenChoiceDialog(
        tr("Input Profile"), false, std::move(options),
        [target = RememberEditTarget(bsi), values = std::move(values)](s32 index, const std::string&, bool) {
            // A dismissed dialog closes too, as every choice of the pages does.
            if (index >= 0 && static_cast<size_t>(index) < values.size())
                ApplyEdit(target, [&](SettingsInterface& si) {
                    si.SetStringValue("VizIroz", "InputProfileName", values[index].c_str());
                });
            // Outside the range check, so an index of -1 closes the dialog without writing
            // anything.
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

} // namespace

void DrawSummarySettingsPage() {
    using ImGuiFullscreen::MenuHeading;
    // Without a store the page draws nothing. The return comes before the button list is begun,
    // which keeps the begin and end calls paired.
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    const State& s = S();

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    MenuHeading(tr("Details"), true);
    // The detail rows, the disc row and the input profile row need a list entry; without one a
    // single warning row takes their place.
    if (const GameList::Entry* e = s.game_settings_entry.get()) {
        // The English title is used only when it is preferred and not empty, so a game without one
        // still shows its normal title.
        const std::string title = (s.prefer_english_titles && !e->title_en.empty()) ? e->title_en : e->title;
        // Eight upper-case hex digits padded with zeros: 0x1A2B becomes 00001A2B. The same string
        // is shown and copied.
        const std::string crc = fmt::format("{:08X}", e->crc);
        const std::string type = GameList::EntryTypeToString(e->type, true);
        const std::string region = GameList::RegionToString(e->region, true);
        const std::string rating = GameList::CompatibilityRatingToString(e->compatibility_rating, true);
        if (detail_row(Icons::kTag, "Title", title)) CopyTextToClipboard(tr("Game title copied to clipboard."), title);
        if (detail_row(Icons::kTag, "Serial", e->serial))
            CopyTextToClipboard(tr("Game serial copied to clipboard."), e->serial);
        if (detail_row(Icons::kTag, "CRC", crc)) CopyTextToClipboard(tr("Game CRC copied to clipboard."), crc);
        if (detail_row(Icons::kTag, "Type", type)) CopyTextToClipboard(tr("Game type copied to clipboard."), type);
        if (detail_row(Icons::kGlobe, "Region", region)) CopyTextToClipboard(tr("Game region copied to clipboard."), region);
        if (detail_row(Icons::kSuccess, "Compatibility Rating", rating))
            CopyTextToClipboard(tr("Game compatibility copied to clipboard."), rating);
        if (detail_row(Icons::kFolders, "Path", e->path)) CopyTextToClipboard(tr("Game path copied to clipboard."), e->path);
        if (e->type == GameList::EntryType::ELF) {
            SmallString256 disc;
            // The result is not tested: when the key is absent the string stays empty, and the row
            // below then shows "No Disc".
            bsi->GetStringValue("VizIroz", "DiscPath", &disc);
            if (detail_row(Icons::kDisc, "Disc Path", disc.empty() ? std::string(tr("No Disc")) : std::string(disc.view())))
                choose_disc_path();
        }
        // A missing key reads as "Shared", the same untranslated name that the dialog stores for
        // its first option, so that option is marked when the dialog opens.
        SmallString256 profile;
        if (!bsi->GetStringValue("VizIroz", "InputProfileName", &profile)) profile.assign("Shared");
        // By Dear ImGui's convention the part after ## counts for the widget's ID and is not
        // displayed, which keeps the ID apart from other rows with the same label.
        const std::string label = fmt::format("{}##input_profile", IconText(Icons::kController, "Input Profile"));
        if (ImGuiFullscreen::MenuButtonWithValue(label.c_str(), tr("The selected input profile will be used for this game."),
                                                 profile.c_str(), true, 50.0f, ImGuiFullscreen::LargeFont(),
                                                 ImGuiFullscreen::MediumFont()))
            choose_input_profile(bsi, std::string(profile.view()));
    } else {
        // The result is ignored, so pressing this row does nothing.
        ImGuiFullscreen::MenuButton(
            IconText(Icons::kWarning, "Cannot show details for games which were not scanned in the game list.").c_str(), "",
            true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont());
    }

    // These two rows stand outside the entry check and are offered for a game that is not in the
    // list too.
    MenuHeading(tr("Options"), true);
    if (ImGuiFullscreen::MenuButton(IconText(Icons::kCopy, "Copy Settings").c_str(),
                                    tr("Copies the current global settings to this game."), true, 50.0f,
                                    ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        CopyGlobalSettingsToGame();
    if (ImGuiFullscreen::MenuButton(IconText(Icons::kTrash, "Clear Settings").c_str(),
                                    tr("Clears all settings set for this game."), true, 50.0f,
                                    ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        ClearGameSettings();
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
