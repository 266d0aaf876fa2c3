#pragma once
// The save slots of a game as the save-state page lists them (slots 1-10 with their backups, each with the
// state's screenshot and save time), the page itself, the resume question shown when a chosen game has a
// resume state, and the reports of failed state loads and saves.

#include "common/Types.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"

#include <optional>
#include <string>

namespace GameList {
struct Entry;
}

namespace FullscreenUI {

void FillEmptySaveSlotEntry(SaveStateListEntry* entry, s32 slot);
// False (and an empty slot) when the slot has no file.
bool FillSaveSlotEntry(SaveStateListEntry* entry, const std::string& serial, u32 crc, s32 slot, bool backup);
// Rebuilds the page's list for a game; the number of entries.
u32 BuildSaveSlotList(const std::string& serial, u32 crc);
bool OpenSaveSlotPage(bool loading);
bool OpenLoadSlotPageForGame(const std::string& path);
bool OfferResumeState(const GameList::Entry& entry);

// GS thread, each frame while the page or the question is open.
void DrawResumeStateDialog();
void DrawSaveStatePage(bool loading);
// The page's "Delete Save" on an entry; true when the page closed.
bool DeleteSaveStateEntry(size_t index, bool loading);

// Any thread: posted to the GS thread.
void ReportStateLoadError(std::string message, std::optional<s32> slot, bool backup);
void ReportStateSaveError(std::string message, std::optional<s32> slot);
// The dialog titles of those reports.
std::string StateLoadErrorTitle(std::optional<s32> slot, bool backup);
std::string StateSaveErrorTitle(std::optional<s32> slot);

} // namespace FullscreenUI
