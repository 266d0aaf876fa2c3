#pragma once
// The pages shown when no game runs: the landing page's four tiles, the start page, the exit page, and the
// frame of the game list (title bar, view switch, shortcuts and footer around the grid or the list), with
// its settings page.

#include <string>

namespace FullscreenUI {

void DrawLandingWindow();
void DrawStartGameWindow();
void DrawExitWindow();
void DrawGameListWindow();
void DrawGameListSettingsWindow();
// A folder chosen for the game list: scanned with its subfolders (the settings page's file selector).
void AddGameListSearchDirectory(const std::string& path);
// The game list's title bar (back, title, and with view buttons the grid/list switch) and its height; the
// back button leads to the landing page from the list, to the list from its settings.
void DrawGameListTitleBar(const char* title, bool view_buttons);
float GameListTitleBarHeight();
// The landing tile "Game List": the game list in its default view.
void OpenGameListWindow();

} // namespace FullscreenUI
