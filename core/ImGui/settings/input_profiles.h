#pragma once
// The controller page's actions on the input configuration as a whole: back to the defaults, an input
// profile loaded into the edited settings, the edited settings saved as a profile. GS thread.

#include <string>

namespace FullscreenUI {

void ResetControllerSettings();
void DoLoadInputProfile();
void DoSaveInputProfile();
// Saves the edited settings' pads, bindings and USB ports (and a game's hotkeys) as the profile `name`.
void DoSaveInputProfile(const std::string& name);

} // namespace FullscreenUI
