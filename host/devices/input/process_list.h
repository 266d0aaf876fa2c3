#pragma once
// Whether a process with this executable name (compared without case) is running; false when unknown.
namespace qor_host {
bool process_running(const char* executable);
// The executable name of the game-launcher client whose running the input start-up reports, on this platform.
extern const char* const kLauncherClientExecutable;
} // namespace qor_host
