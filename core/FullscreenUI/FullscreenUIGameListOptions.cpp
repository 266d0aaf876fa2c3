// The options menu of a game-list entry: properties, resume, its states, the three boots and its play time.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"
#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/SaveStateSlots/SaveStateSlots.h"

namespace FullscreenUI {
namespace {

// The values are row positions in the dialog, so they must follow the order in which the options
// are listed. The next position has no name because its meaning varies: 6 is Reset Play Time when
// there is play time, otherwise Close Menu.
enum Option : s32 { Settings = 0, Resume, LoadState, DefaultBoot, FastBoot, FullBoot };

} // namespace

void HandleGameListOptions(const GameList::Entry* entry) {
    if (!entry) return;
    // Play time is looked up by serial, so an entry without one counts as 0 and gets no reset row.
    const s64 play_time = entry->serial.empty() ? 0 : GameList::GetPlayedTimeForSerial(entry->serial);
    const bool has_resume = VMManager::HasSaveStateInSlot(entry->serial, entry->crc, -1);
    ImGuiFullscreen::ChoiceDialogOptions options = {
        {IconText("\uF013", "Game Settings"), false}, {IconText("\uF04B", "Resume Game"), false},
        {IconText("\uF0E2", "Load State"), false},    {IconText("\uF51F", "Default Boot"), false},
        {IconText("\uF050", "Fast Boot"), false},     {IconText("\uF04A", "Full Boot"), false},
    };
    if (play_time > 0) options.emplace_back(IconText("\uF1DA", "Reset Play Time"), false);
    options.emplace_back(IconText("\uF2D3", "Close Menu"), false);
    // The callback runs once the user has chosen, when the entry pointer may no longer be valid,
    // so it holds copies of the path, serial and title.
    ImGuiFullscreen::OpenChoiceDialog(
        GetEntryDisplayTitle(*entry, S().prefer_english_titles), false, std::move(options),
        [path = entry->path, serial = entry->serial, title = entry->title, has_resume, play_time](s32 index,
                                                                                                   const std::string&, bool) {
            switch (index) {
            case Settings: GoToGameSettings(path); break;
            // Without a resume state in slot -1 this becomes the same call as Default Boot.
            case Resume: DoStartPath(path, has_resume ? std::optional<s32>(-1) : std::nullopt); break;
            case LoadState: OpenLoadSlotPageForGame(path); break;
            case DefaultBoot: DoStartPath(path); break;
            case FastBoot: DoStartPath(path, std::nullopt, true); break;
            case FullBoot: DoStartPath(path, std::nullopt, false); break;
            // The test tells the two meanings of row 6 apart. The menu is closed before the
            // confirmation opens, and the return skips the shared close at the end, which would
            // otherwise run with the new dialog open.
            case 6:
                if (play_time > 0) {
                    ImGuiFullscreen::CloseChoiceDialog();
                    ImGuiFullscreen::OpenConfirmMessageDialog(
                        IconText("\uF1DA", "Confirm Reset"),
                        fmt::format(fmt::runtime(Tr("Are you sure you want to reset the play time for '{}' ({})?\n\nYour "
                                                    "current play time is {}.\n\nThis action cannot be undone.")),
                                    title.empty() ? Tr("empty title") : title, serial.empty() ? Tr("no serial") : serial,
                                    GameList::FormatTimespan(play_time, true)),
                        [serial](bool yes) {
                            // Play time above 0 was found by serial, so the serial is not empty
                            // here.
                            if (yes) GameList::ClearPlayedTimeForSerial(serial);
                        },
                        false, fmt::format("\uF00C {}", Tr("Yes")), fmt::format("\uF00D {}", Tr("No")));
                    return;
                }
                break;
            default: break;
            }
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

} // namespace FullscreenUI
