#pragma once
// The achievements login window's state beyond the interface's open flag, for the achievements page that
// opens it and for a host or test that types without drawing; and the work the window and the page hand to
// the CPU thread, run on a worker of their own where the host has no CPU thread.

#include <functional>
#include <string_view>

namespace FullscreenUI {

inline constexpr size_t kAchievementsLoginFieldSize = 256;

// GS thread: the window shows from the next frame, empty unless a login succeeded before.
void OpenAchievementsLoginWindow();
bool IsAchievementsLoginRunning();
bool HasAchievementsLoginSucceeded();
// The two fields as typed (each cut to 255 bytes).
void SetAchievementsLoginFields(std::string_view username, std::string_view password);
// The password field's 256 bytes.
const char* GetAchievementsLoginPasswordField();

// GS thread: "Reset System", whose "Yes" resets a running system so that hardcore mode takes effect.
void OpenHardcoreResetQuestion();

// Work for the CPU thread; a worker runs it when the host has no CPU thread to take it.
void RunAchievementsTask(std::function<void()> task);
// Waits for the workers started so far (the interface's end, a test).
void WaitForAchievementsTasks();

} // namespace FullscreenUI
