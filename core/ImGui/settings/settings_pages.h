#pragma once
// The full-screen settings window and its pages. The window draws the current page under the settings
// lock; every page edits the per-game store when one is open, else the base layer, and raises the
// matching settings-changed flag after each write. GS thread.

#include "common/Types.h"

class SettingsInterface;

namespace FullscreenUI {

enum class SettingsPage : u32 {
    Summary = 0,
    Interface = 1,
    BIOS = 2,
    Emulation = 3,
    Graphics = 4,
    OnScreenDisplay = 5,
    Audio = 6,
    MemoryCard = 7,
    NetworkHDD = 8,
    Folders = 9,
    Achievements = 10,
    Controller = 11,
    Hotkey = 12,
    Advanced = 13,
    Patches = 14,
    Cheats = 15,
    GameFixes = 16,
    Count = 17,
};

void DrawSettingsWindow();
// Drawn every frame; draws nothing while the login window is closed.
void DrawAchievementsLoginWindow();
// Fills the interface's page table with the settings window and the login window.
void InstallSettingsPages();

void DrawSummarySettingsPage();
void DrawInterfaceSettingsPage();
void DrawBIOSSettingsPage();
void DrawEmulationSettingsPage();
void DrawGraphicsSettingsPage(SettingsInterface* bsi, bool show_advanced_settings);
void DrawOSDSettingsPage();
void DrawAudioSettingsPage();
void DrawMemoryCardSettingsPage();
void DrawNetworkHDDSettingsPage();
void DrawFoldersSettingsPage();
void DrawAchievementsSettingsPage();
void DrawControllerSettingsPage();
void DrawHotkeySettingsPage();
void DrawAdvancedSettingsPage();
void DrawPatchesOrCheatsSettingsPage(bool cheats);
void DrawGameFixesSettingsPage();

} // namespace FullscreenUI
