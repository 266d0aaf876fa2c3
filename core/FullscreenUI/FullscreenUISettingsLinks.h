#pragma once
// What the pages reach of the settings pages: the settings window, a game's own settings, opening an
// address, and the store a setting row edits. The settings pages put theirs in place; until then the
// settings window is the stand-in page, the game settings open it too, and addresses are not opened.

#include <string>
#include <string_view>

class SettingsInterface;

namespace FullscreenUI {

struct SettingsLinks {
    void (*switch_to_settings)() = nullptr;
    void (*open_game_settings_for_path)(const std::string& path) = nullptr;
    void (*open_game_settings_for_running_game)() = nullptr;
    void (*open_url)(std::string_view url) = nullptr;
};
void SetSettingsLinks(const SettingsLinks& links);

void GoToSettings();
void GoToGameSettings(const std::string& path);
void GoToRunningGameSettings();
void OpenURL(std::string_view url);

// The caller holds the settings lock. The per-game store when asked for it (null once it was closed: an
// edit aimed at it is dropped, never sent to the global settings), else the base layer.
SettingsInterface* GetEditedStore(bool game_settings);
// The frame's end saves and applies the store that changed.
void MarkStoreChanged(SettingsInterface* store);

} // namespace FullscreenUI
