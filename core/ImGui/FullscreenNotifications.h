#pragma once
// Transient feedback of the full-screen layer: a modal progress dialog that any thread opens, updates and
// closes by name; stacked notification boxes that fade in, slide into place and fade out; and one toast at
// the bottom of the screen.

#include "common/Timer.h"
#include "common/Types.h"

#include <string>
#include <vector>

namespace ImGuiFullscreen {

struct ProgressDialogData {
    std::string message;
    u32 id = 0;
    s32 range_min = 0, range_max = 0, value = 0;
};
// Any thread.
void OpenProgressDialog(const char* name, std::string message, s32 min, s32 max, s32 value);
void UpdateProgressDialog(const char* name, std::string message, s32 min, s32 max, s32 value);
void CloseProgressDialog(const char* name);
std::vector<ProgressDialogData> GetProgressDialogs();
// Bar fraction; without a range a ramp repeating every 2 s of the given time.
float ProgressFraction(s32 min, s32 max, s32 value, double time);

struct Notification {
    std::string key, title, text, image_path;
    Timer::Value start_time = 0, move_time = 0;
    float duration = 0.0f;
    float target_y = -1.0f, last_y = -1.0f;
};
void SetNotificationPosition(float horizontal, float vertical, float direction);
void AddNotification(std::string key, float duration, std::string title, std::string text, std::string image_path);
const std::vector<Notification>& GetNotifications();
void ClearNotifications();
// Alpha 0..255 at this age: in over 0.2 s, out over the last 0.8 s.
u32 NotificationAlpha(float elapsed, float duration);
// The y a box is drawn at this frame, moving its slide state towards target.
float NotificationSlideY(Notification& n, float target, Timer::Value now);

void ShowToast(std::string title, std::string message, float duration);
// The toast shown now (empty texts when none), for inspection.
struct ToastInfo {
    std::string title, message;
    float duration = 0.0f;
};
ToastInfo GetToast();
// Fade of the toast: in over 0.25 s, out over the last second.
float ToastFade(float elapsed, float duration);

// EndLayout's steps: the progress dialog, the notifications, the toast.
void DrawProgressDialogs();
void DrawNotifications();
void DrawToast();

} // namespace ImGuiFullscreen
