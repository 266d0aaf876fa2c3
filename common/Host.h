#pragma once

#include "common/Types.h"

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// User-facing texts go through the translation cache, whose texts stay readable for the life of the
// library, so callers may keep the pointers.
std::pair<const char*, u32> LookupTranslationString(std::string_view context, std::string_view message);

namespace Host {

std::string_view TranslateView(std::string_view context, std::string_view message);
const char* TranslateCStr(std::string_view context, std::string_view message);
std::string TranslateStdString(std::string_view context, std::string_view message);

void ReportErrorAsyncFmt(std::string_view title, const char* format, ...);
std::string GetHTTPUserAgent();

// Provided by the host glue: writes the translation (without NUL) into the buffer and returns its
// length, or a negative number when it does not fit.
s32 TranslateText(std::string_view context, std::string_view message, char* buffer, size_t size);
// Provided by the host glue.
void ReportErrorAsync(std::string_view title, std::string_view message);
// Provided by the host glue: false when the host has no CPU thread to run the work on.
bool RunOnCPUThread(std::function<void()> function, bool block);
// Provided by the host glue: the text with "%n" replaced by the count, in the form for that count.
std::string TranslatePluralToString(std::string_view message, int count);

// Provided by the host glue, for the full-screen interface: the window, clipboard, browser and quit
// requests of the program around the core. The graphics library has none of them: saving and the requests
// do nothing, the clipboard refuses and the window is never full-screen.
void SaveBaseSettings();
void RescanGameDirectories(bool invalidate_cache);
bool CopyToClipboard(std::string_view text);
bool IsFullscreenActive();
void SetFullscreenActive(bool enabled);
void OpenExternalURL(std::string_view url);
void RequestQuit();
void RequestDesktopMode();

} // namespace Host

// Hooks through which the achievements client may consult an external integration; nothing sets them
// here, so each does what an absent integration does.
namespace AchievementsIntegration {

struct Hooks {
    u32 (*LookUpGame)(const char* hash) = nullptr;
    void (*SelectGame)(u32 game_id) = nullptr;
    int (*ConfirmChange)(int shutting_down) = nullptr;
    void (*SetPaused)(bool paused) = nullptr;
    size_t (*CaptureState)(void* buffer, size_t size) = nullptr;
    void (*RestoreState)(const void* data) = nullptr;
    void (*Reset)() = nullptr;
    void (*FrameUpdate)() = nullptr;
    int (*IsHardcoreActive)() = nullptr;
    void (*DisableHardcore)(int value) = nullptr;
};

Hooks& GetHooks();

u32 LookUpGame(const char* hash);
void SelectGame(u32 game_id);
int ConfirmChange(int shutting_down);
void SetPaused(bool paused);
size_t CaptureState(void* buffer, size_t size);
void RestoreState(const void* data);
void Reset();
void FrameUpdate();
int IsHardcoreActive();
void DisableHardcore();

} // namespace AchievementsIntegration
