#pragma once
// The page lists of the settings window and the steps between their pages, apart from the drawing.

#include "core/ImGui/settings/settings_pages.h"

#include <span>

namespace FullscreenUI {

// The pages of one mode in button order: 13 global pages; per game 8, or 9 with the advanced flag (the
// game fixes last).
std::span<const SettingsPage> SettingsPageList(bool game_settings, bool show_advanced);
// The icon of a page's button.
const char* SettingsPageIcon(SettingsPage page);
// The untranslated title of a page; empty outside the table.
const char* SettingsPageTitle(SettingsPage page);
// The page's position in the list, 0 when the list lacks it.
size_t SettingsPagePosition(std::span<const SettingsPage> list, SettingsPage page);
// One step from a position, wrapping at both ends (step -1 or +1).
size_t StepSettingsPosition(size_t position, size_t count, int step);

} // namespace FullscreenUI
