/*
 * Answers the core's host calls for a library without a user interface of its own. Reports go to
 * the log, window questions are answered from the stored render window, and work for the CPU
 * thread goes to an installed queue or is refused. Many remaining hooks do nothing or return an
 * empty result, while the translation hooks work on the source text itself.
 */
#include "gsbridge/host_hooks.h"

#include "gsbridge/bridge_log.h"
#include "common/Console.h"
#include "common/Host.h"
#include "common/HostCPUThreadQueue.h"
#include "core/Input/InputManager.h"

#include <cstring>
#include <fmt/format.h>

namespace Host {

void ReportErrorAsync(std::string_view title, std::string_view message) {
    // An empty message is dropped even when a title was given.
    if (message.empty() || GetMaxLogLevel() <= LogLevel::None) return;
    if (title.empty()) LogFmt(LogLevel::Error, LogColour::StrongRed, "ReportErrorAsync: {}", message);
    else LogFmt(LogLevel::Error, LogColour::StrongRed, "ReportErrorAsync: {}: {}", title, message);
}

void ReportInfoAsync(std::string_view title, std::string_view message) {
    if (message.empty() || GetMaxLogLevel() < LogLevel::Info) return;
    if (title.empty()) LogFmt(LogLevel::Info, static_cast<LogColour>(10), "ReportInfoAsync: {}", message);
    else LogFmt(LogLevel::Info, static_cast<LogColour>(10), "ReportInfoAsync: {}: {}", title, message);
}

bool RunOnCPUThread(std::function<void()> function, bool block) {
    // A host that boots the core installs a queue and drains it on its CPU thread.
    if (PostToInstalledCPUThreadQueue(std::move(function), block)) return true;
    bridge_log_limited("Host::RunOnCPUThread: the graphics library has no CPU thread; the request is dropped");
    return false;
}

void SaveBaseSettings() {}
void RescanGameDirectories(bool) {}
bool CopyToClipboard(std::string_view) { return false; }
bool IsFullscreenActive() { return false; }
void SetFullscreenActive(bool) {}
void OpenExternalURL(std::string_view) {}
void RequestQuit() {}
void RequestDesktopMode() {}

// The library's host has no keyboard: keyboard bindings neither parse nor print here.
std::optional<u32> ConvertKeyStringToCode(std::string_view) { return std::nullopt; }
std::optional<std::string> ConvertKeyCodeToString(u32) { return std::nullopt; }
const char* ConvertKeyCodeToIcon(u32) { return nullptr; }
void NotifyDeviceConnected(std::string_view, std::string_view) {}
void NotifyDeviceDisconnected(InputBindingKey, std::string_view) {}
void SetMouseMode(bool, bool) {}

std::optional<RenderWindowInfo> GetRenderWindowInfo() { return bridge_render_window(); }

std::string ReadClipboardText() { return {}; }

s32 TranslateText(std::string_view, std::string_view message, char* buffer, size_t size) {
    if (message.empty()) return 0;
    // The text is returned untranslated and without a terminating zero, so the caller must use the
    // returned length. A message that does not fit is refused whole with -1, not cut.
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}

std::string TranslatePluralToString(std::string_view message, int count) {
    const std::string n = fmt::format("{}", count);
    std::string out(message);
    // With count 12, "%n of %n" becomes "12 of 12". The search resumes after the inserted digits,
    // so replaced text is not scanned again.
    for (size_t p = out.find("%n"); p != std::string::npos; p = out.find("%n", p + n.size())) out.replace(p, 2, n);
    return out;
}

} // namespace Host
