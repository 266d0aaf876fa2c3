// What the window shows, as one line per change: the tool prints "shown VIEW" once a view has been drawn
// in full, with its images, and presented, so that a caller waits for that line instead of for a time.
#pragma once

#include <functional>
#include <string>

namespace qor_fsui {

// GS thread: the interface's current view ("Landing", "GameList/grid", "Landing+About", "None").
std::string CurrentView();

// GS thread: runs the work at the end of the next frame drawn, after that frame has read its keys.
void RunAfterNextFrame(std::function<void()> work);

// Chains the report after the overlay's last drawing of each frame; installed after the core's hooks.
void InstallFrameReport();
void RemoveFrameReport();

} // namespace qor_fsui
