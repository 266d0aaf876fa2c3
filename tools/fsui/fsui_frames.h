// What the window shows, as one line per change: the tool prints "shown VIEW" once a view has been drawn
// in full, with its images, and presented, so that a caller waits for that line instead of for a time.
#pragma once

#include <functional>
#include <string>

namespace qor_fsui {

// GS thread: the interface's current view ("Landing", "GameList/grid", "Landing+About", "None").
std::string CurrentView();

// GS thread: runs the work at the end of the first frame that began after the call, the one that reads the
// keys posted before it (a frame begins when the previous one is presented).
void RunAfterNextFrame(std::function<void()> work);

// Chains the report after the overlay's last drawing of each frame; installed after the core's hooks. Its
// removal prints the frames drawn of each view with the process's CPU time per frame ("frames VIEW N, T us
// of CPU each"), the figure the pause menu's cost over the game's picture is read from.
void InstallFrameReport();
void RemoveFrameReport();

} // namespace qor_fsui
