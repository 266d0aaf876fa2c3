// The memory card page: the card folder and filter, a swap of the two slots' cards, each slot's switch,
// card choice and eject, and the three dialogs that create a new card (name, type, compression).
#include "core/ImGui/settings/page_memory_card.h"
#include "core/ImGui/settings/settings_icons.h"
#include "core/ImGui/settings/settings_pages.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/settings/page_toasts.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/SIO/Memcard/FileMcd.h"

#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace FullscreenUI {
namespace {

// Draws the memory card page and carries out its edits. DrawMemoryCardSettingsPage fetches the
// edited store and draws the general rows, then DrawSlot for each of two slots; card names go into
// the store under keys numbered from 1. Creating a card passes through up to three dialogs, each
// carrying the earlier answers in its callback, until DoCreateMemoryCard checks the name and makes
// the card. Creation does not put the new card into a slot: that is a separate choice on the
// slot's row.
constexpr const char* kIconCard = Icons::kMemoryCard;
constexpr const char* kIconPlus = "\uF067";
constexpr const char* kIconFolder = Icons::kFolders;
constexpr const char* kIconFilter = "\uF0B0";
constexpr const char* kIconSwap = "\uF0EC";
constexpr const char* kIconPlug = Icons::kPlug;
constexpr const char* kIconFile = Icons::kFile;
constexpr const char* kIconEject = "\uF052";
constexpr const char* kIconOk = Icons::kSuccess;
constexpr const char* kIconWarning = Icons::kWarning;

// Indexed by the capacity code of a file card.
constexpr const char* kCapacityNames[] = {"Unknown",    "PS2 (8MB)",  "PS2 (16MB)",
                                          "PS2 (32MB)", "PS2 (64MB)", "PS1"};

// Slots count from 0 in code and from 1 in the settings: Slot{}_Enable with slot 0 gives
// Slot1_Enable. fmt::runtime is needed because the format arrives as a parameter.
std::string KeyOf(const char* format, u32 slot) {
    return fmt::format(fmt::runtime(format), slot + 1);
}

// The slot's card as stored, or the base layer's (with the slot's default name) when the store lacks it.
std::string CardForSwap(SettingsInterface& bsi, u32 slot) {
    const std::string key = KeyOf("Slot{}_Filename", slot);
    std::string name;
    // An empty stored name is returned as it is, not replaced by the default, so that SwapCards
    // can tell an ejected slot.
    if (bsi.GetStringValue("MemoryCards", key.c_str(), &name)) return name;
    return Host::GetBaseStringSettingValue("MemoryCards", key.c_str(), FileMcd::GetDefaultName(slot).c_str());
}

// Both names are read before either is written, so no name is lost. For a game, a name taken from
// the base layer is written as the game's own, so after a swap the game has a choice for both
// slots.
void SwapCards(SettingsInterface* bsi) {
    const std::string first = CardForSwap(*bsi, 0), second = CardForSwap(*bsi, 1);
    if (first.empty() || second.empty()) {
        ShowSettingsToast(kIconWarning, Tr("Both slots must have a card selected to swap."));
        return;
    }
    EditNow(bsi, [&](SettingsInterface& si) {
        si.SetStringValue("MemoryCards", "Slot1_Filename", second.c_str());
        si.SetStringValue("MemoryCards", "Slot2_Filename", first.c_str());
    });
    ShowSettingsToast(kIconSwap, Tr("Swapped Slot 1 and Slot 2 memory cards."));
}

// Builds the options and, beside them, names, the list of what each option would store. The global
// option has no entry in names, so the callback shifts the index by one for a game.
void OpenCardChoice(SettingsInterface* bsi, bool game, const std::string& key, const std::string& title,
                    const std::optional<std::string>& value) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    std::vector<std::string> names;
    if (game) options.emplace_back(Tr("Use Global Setting"), !value.has_value());
    if (value && !value->empty()) {
        options.emplace_back(FormatTr("{} (Current)", *value), true);
        names.push_back(*value);
    }
    for (const CardListEntry& card : FileMcd::ListAvailableCards(game)) {
        if (card.type == CardType::Folder) {
            options.emplace_back(FormatTr("{} (Folder)", card.name), false);
        } else {
            // Keeps the index inside the table: code 3 reads PS2 (32MB), while 6 or more is held
            // at 5.
            const u32 code = std::min<u32>(static_cast<u32>(card.fileType), std::size(kCapacityNames) - 1);
            options.emplace_back(fmt::format("{} ({})", card.name, Tr(kCapacityNames[code])), false);
        }
        names.push_back(card.name);
    }
    // The answer comes after this function has returned, so the callback owns a remembered edit
    // target, the key and the names instead of holding bsi or references to locals.
    ImGuiFullscreen::OpenChoiceDialog(title, false, std::move(options),
                                      [target = RememberEditTarget(bsi), game, names = std::move(names),
                                       key](s32 index, const std::string&, bool) {
                                          if (index < 0) return;
                                          ApplyEdit(target, [&](SettingsInterface& si) {
                                              // Deleting the key, not writing an empty one, lets
                                              // the global choice apply again.
                                              if (game && index == 0) {
                                                  si.DeleteValue("MemoryCards", key.c_str());
                                                  return;
                                              }
                                              // For a game with current card A and listed cards B
                                              // and C, the options are global, A, B, C and names
                                              // is A, B, C: index 2 gives at 1, which is B.
                                              // Without a game, index and position are equal.
                                              const size_t at = static_cast<size_t>(index) - (game ? 1 : 0);
                                              if (at < names.size())
                                                  si.SetStringValue("MemoryCards", key.c_str(),
                                                                    names[at].c_str());
                                          });
                                          ImGuiFullscreen::CloseChoiceDialog();
                                      });
}

void DrawSlot(SettingsInterface* bsi, bool game, u32 slot) {
    const std::string heading = FormatTr("Slot {}", std::to_string(slot + 1));
    ImGuiFullscreen::MenuHeading(heading.c_str(), true);

    const std::string enable_key = KeyOf("Slot{}_Enable", slot);
    const std::string name_key = KeyOf("Slot{}_Filename", slot);
    // The part after ## is not shown but enters the ImGui ID, so the equal labels of the two slots
    // do not collide.
    DrawToggleSetting(
        bsi, fmt::format("{}##card_enabled_{}", IconText(kIconPlug, "Memory Card Enabled"), slot).c_str(),
        Tr("If not set, this card will be considered unplugged.").c_str(), "MemoryCards", enable_key.c_str(),
        true, true, true);
    // Read after the switch, so turning it off greys the rows below in the same frame.
    const bool enabled = GetEffectiveBoolSetting(bsi, "MemoryCards", enable_key.c_str(), true);

    // Three states: a name, an empty text for an ejected slot, and no value for a game that
    // follows the global setting. Outside a game a missing key counts as the slot's default name.
    std::optional<std::string> value;
    std::string stored;
    if (bsi->GetStringValue("MemoryCards", name_key.c_str(), &stored))
        value = std::move(stored);
    else if (!game)
        value = FileMcd::GetDefaultName(slot);
    const std::string shown = value ? *value : Tr("Use Global Setting");
    if (ImGuiFullscreen::MenuButtonWithValue(
            fmt::format("{}##card_name_{}", IconText(kIconFile, "Card Name"), slot).c_str(),
            Tr("The selected memory card image will be used for this slot.").c_str(), shown.c_str(), enabled,
            50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        OpenCardChoice(bsi, game, name_key, heading, value);

    // Writes an empty name and keeps the key: with the key deleted, the slot would fall back to
    // its default name or to the global card.
    if (ImGuiFullscreen::MenuButton(
            fmt::format("{}##eject_card_{}", IconText(kIconEject, "Eject Card"), slot).c_str(),
            Tr("Removes the current card from the slot.").c_str(), enabled, 50.0f,
            ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        EditNow(bsi, [&](SettingsInterface& si) { si.SetStringValue("MemoryCards", name_key.c_str(), ""); });
}

// Last step of creation, reached for file cards. Yes is the first option, so index == 0 serves as
// the compress flag.
void OpenCompressionChoice(std::string name, s32 kind, s32 capacity) {
    ImGuiFullscreen::ChoiceDialogOptions options = {
        {Tr("Yes - Enable file system compression"), true},
        {Tr("No - Disable file system compression"), false},
    };
    ImGuiFullscreen::OpenChoiceDialog(
        IconText(kIconCard, "Use File System Compression?"), false, std::move(options),
        [name = std::move(name), kind, capacity](s32 index, const std::string&, bool) {
            if (index < 0) return;
            DoCreateMemoryCard(name, kind, capacity, index == 0);
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

// The captured name is const inside the callback, so the next step gets a copy and does not depend
// on this callback living on.
void OpenTypeChoice(std::string name) {
    ImGuiFullscreen::ChoiceDialogOptions options = {
        {Tr("PS2 (8MB)"), true},   {Tr("PS2 (16MB)"), false},  {Tr("PS2 (32MB)"), false},
        {Tr("PS2 (64MB)"), false}, {Tr("PS1 (128KB)"), false}, {Tr("Folder"), false},
    };
    ImGuiFullscreen::OpenChoiceDialog(
        IconText(kIconCard, "Memory Card Type"), false, std::move(options),
        [name = std::move(name)](s32 index, const std::string&, bool) {
            if (index < 0) return;
            // The first five rows are file cards, and index + 1 is their capacity code: index 2,
            // PS2 (32MB), gives 3, and index 4, PS1, gives 5. The row order must therefore follow
            // kCapacityNames from position 1.
            if (index <= 4) {
                // Opening the next dialog replaces this one.
                OpenCompressionChoice(name, static_cast<s32>(CardType::File), index + 1);
            } else if (index == 5) {
                // A folder card skips the compression question, so it is made right here with
                // capacity 0.
                DoCreateMemoryCard(name, static_cast<s32>(CardType::Folder), 0, false);
                ImGuiFullscreen::CloseChoiceDialog();
            }
        });
}

} // namespace

void OpenMemoryCardCreateDialog() {
    ImGuiFullscreen::OpenInputStringDialog(
        IconText(kIconPlus, "Create Memory Card"), Tr("Enter the name for the new memory card."),
        std::string(), IconText(kIconOk, "Create"),
        [](std::string text) {
            if (text.empty()) return;
            // Dots go because the extension is added later: card.ps2 becomes cardps2, and finally
            // cardps2.ps2 if a PS2 size is picked. A name of dots alone ends up empty, hence the
            // second check.
            text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
            if (text.empty()) {
                ShowSettingsToast(kIconWarning, Tr("Memory card name cannot be empty."));
                return;
            }
            OpenTypeChoice(std::move(text));
        },
        std::string(), ImGuiFullscreen::InputFilterType::None);
}

// Each check reports its failure in a toast and returns before a card is made: first a valid name,
// then no card of that name. kind and capacity are plain integers cast to the enums, so the caller
// must pass values that match them.
void DoCreateMemoryCard(std::string name, s32 kind, s32 capacity, bool compress) {
    const CardFileType file_type = static_cast<CardFileType>(capacity);
    // The PS1 capacity gives the extension mcr, anything else ps2, including a folder with
    // capacity 0.
    const std::string file_name =
        fmt::format("{}.{}", name, file_type == CardFileType::Ps1_128KB ? "mcr" : "ps2");
    if (!Path::IsValidFileName(file_name, false)) {
        ShowSettingsToast(
            kIconWarning,
            FormatTr("Failed to create the Memory Card, because the name '{}' contains one or more "
                     "invalid characters.",
                     name));
        return;
    }
    // Looks up the name with its extension, so A.mcr does not block a new A.ps2.
    if (FileMcd::GetCardInfo(file_name)) {
        ShowSettingsToast(
            kIconWarning,
            FormatTr(
                "Failed to create the Memory Card, because another card with the name '{}' already exists.",
                name));
        return;
    }
    const CardType type = static_cast<CardType>(kind);
    if (!FileMcd::CreateNewCard(file_name, type, file_type)) {
        ShowSettingsToast(kIconWarning,
                          Tr("Failed to create the Memory Card, the log may contain more information."));
        return;
    }
    // This file system has no compression attribute; the request is made all the same and its answer ignored.
    if (type == CardType::File && compress)
        FileSystem::SetPathCompression(Path::CombinePath(EmuFolders::MemoryCards, file_name).c_str(), true);
    ShowSettingsToast(kIconOk, FormatTr("Memory Card '{}' created.", name));
}

void DrawMemoryCardSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    // Leaving before BeginMenuButtonList keeps the begin and end calls paired when there is no
    // store to edit.
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::MenuHeading(Tr("Settings and Operations").c_str(), true);
    if (ImGuiFullscreen::MenuButton(IconText(kIconPlus, "Create Memory Card").c_str(),
                                    Tr("Creates a new memory card file or folder.").c_str(), true, 50.0f,
                                    ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        OpenMemoryCardCreateDialog();
    DrawFolderSetting(bsi, IconText(kIconFolder, "Memory Card Directory").c_str(), "Folders", "MemoryCards",
                      EmuFolders::MemoryCards);
    DrawToggleSetting(
        bsi, IconText(kIconFilter, "Folder Memory Card Filter").c_str(),
        Tr("Simulates a larger memory card by filtering saves only to the current game.").c_str(), "VizIroz",
        "McdFolderAutoManage", true, true, true);
    if (ImGuiFullscreen::MenuButton(IconText(kIconSwap, "Swap Memory Cards").c_str(),
                                    Tr("Swaps the selected memory cards in Slot 1 and Slot 2.").c_str(), true,
                                    50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        SwapCards(bsi);
    // Drawn after the swap button, so a swap pressed in this frame has been handed over before the
    // slots read their names.
    for (u32 slot = 0; slot < 2; ++slot)
        DrawSlot(bsi, game, slot);
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
