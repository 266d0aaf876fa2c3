#pragma once
// The pause menu over the running game: the game's cover, title, file, serial and CRC, rich presence, the
// clock and play times, and the list of actions at the lower left with its two sub-lists (leaving the game;
// achievements and leaderboards). It also opens the achievements and leaderboards windows.

#include "common/Types.h"

#include <span>

namespace FullscreenUI {

enum class PauseSubMenu : s32 { Main = 0, Exit = 1, Achievements = 2 };

// The main list's items in order.
enum class PauseItem : u8 {
    Resume, ToggleFrameLimit, LoadState, SaveState, GameSettings, Achievements, Screenshot, SwitchRenderer,
    ChangeDisc, Settings, CloseGame, Count
};
struct PauseMenuConditions {
    u32 crc = 0;
    bool hardcore = false;
    bool has_achievements_or_leaderboards = false;
};
bool IsPauseItemEnabled(PauseItem item, const PauseMenuConditions& c);
// The labels of a sub-list, first to last, and the one a focus reset lands on.
std::span<const char* const> PauseMenuLabels(PauseSubMenu menu);
const char* PauseMenuInitialLabel(PauseSubMenu menu);

// Seconds played since the machine booted; the VM manager keeps no session count yet, so this answers 0.
s64 SessionPlayTimeSeconds();

// GS thread.
void DrawPauseMenuWindow();
void ShowAchievementsWindow();
void ShowLeaderboardsWindow();
bool IsAchievementsWindowOpen();
bool IsLeaderboardsWindowOpen();

} // namespace FullscreenUI
