#pragma once
// Which settings the settings window edits: the global ones or one game's per-game store, with the game's
// patch and cheat lists; the copy of the global settings into a game's store and their removal; the
// game-list folders read back from the settings. GS thread.

#include "common/Types.h"

#include <string>
#include <string_view>

namespace GameList {
struct Entry;
}

namespace FullscreenUI {

void SwitchToSettings();
void OpenGameSettings(std::string_view serial, u32 crc);
void OpenGameSettingsForEntry(const GameList::Entry* entry);
void OpenGameSettingsForPath(const std::string& path);
void OpenGameSettingsForRunningGame();
void PopulatePatchLists(std::string_view serial, u32 crc);
void CopyGlobalSettingsToGame();
void ClearGameSettings();

} // namespace FullscreenUI
