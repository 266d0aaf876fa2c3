// The tests are the host around the emulator core: its two host hooks.
#include "common/Host.h"
#include "common/HostCPUThreadQueue.h"
#include "core/Input/InputBindingKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace core_test {
// A test that provokes an error report takes it here; without one a report fails the test.
void (*g_report_error)(std::string_view title, std::string_view message) = nullptr;
} // namespace core_test

namespace Host {
void ReportErrorAsync(std::string_view title, std::string_view message) {
    if (core_test::g_report_error)
        core_test::g_report_error(title, message);
    else
        ADD_FAILURE() << message;
}
s32 TranslateText(std::string_view, std::string_view message, char* buffer, size_t size) {
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}
// No keyboard names, as in the graphics library's own host.
std::optional<u32> ConvertKeyStringToCode(std::string_view) { return std::nullopt; }
std::optional<std::string> ConvertKeyCodeToString(u32) { return std::nullopt; }
const char* ConvertKeyCodeToIcon(u32) { return nullptr; }
void NotifyDeviceConnected(std::string_view, std::string_view) {}
void NotifyDeviceDisconnected(InputBindingKey, std::string_view) {}
void SetMouseMode(bool, bool) {}
void ReportInfoAsync(std::string_view, std::string_view) {}
// Work for the CPU thread goes to the queue a test installed and drains; without one it runs at once unless
// a test asks for the library's refusal.
bool g_cpu_thread_refuses = false;
bool RunOnCPUThread(std::function<void()> function, bool block) {
    if (g_cpu_thread_refuses) return false;
    if (GetCPUThreadQueue()) return PostToInstalledCPUThreadQueue(std::move(function), block);
    function();
    return true;
}
// The window requests of the host, as a test sets them up: the clipboard refuses unless a test lets it take
// the text, and the window mode and the last opened address are only remembered.
bool g_clipboard_works = false;
std::string g_clipboard;
bool g_fullscreen = false;
std::string g_opened_url;
void SaveBaseSettings() {}
void RescanGameDirectories(bool) {}
bool CopyToClipboard(std::string_view text) {
    if (!g_clipboard_works) return false;
    g_clipboard = text;
    return true;
}
bool IsFullscreenActive() { return g_fullscreen; }
void SetFullscreenActive(bool enabled) { g_fullscreen = enabled; }
void OpenExternalURL(std::string_view url) { g_opened_url = url; }
void RequestQuit() {}
void RequestDesktopMode() {}
std::string TranslatePluralToString(std::string_view message, int count) {
    std::string out(message);
    const std::string n = std::to_string(count);
    for (size_t p = out.find("%n"); p != std::string::npos; p = out.find("%n", p + n.size())) out.replace(p, 2, n);
    return out;
}
} // namespace Host

#ifdef QOR_GS_RESOURCES
#include "common/EmuFolders.h"
namespace {
// The Vulkan device of a hardware renderer opened without a window reads its shaders from the library's
// resources folder.
class GSResources final : public ::testing::Environment {
public:
    void SetUp() override { EmuFolders::Resources = QOR_GS_RESOURCES; }
};
const auto* const g_gs_resources = ::testing::AddGlobalTestEnvironment(new GSResources);
} // namespace
#endif
