// The host hooks of the emulator core in this tool: texts untranslated, errors and notices on stderr, key
// names as SDL names them, work for the CPU thread on the fake VM's queue, settings saved to the data folder.
#include "tools/fsui/fsui_host.h"

#include "common/Host.h"
#include "common/HostCPUThreadQueue.h"
#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "core/GameList/GameList.h"
#include "core/Input/InputBindingKey.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace qor_fsui {
namespace {

// Null until main installs its services, so each hook that uses them tests the pointer first.
// Returned by reference so that InstallHostServices can assign it.
HostServices*& services() {
    static HostServices* s = nullptr;
    return s;
}

void print_notice(const char* kind, std::string_view title, std::string_view message) {
    std::fprintf(stderr, "qor-fsui: %s: %.*s: %.*s\n", kind, static_cast<int>(title.size()), title.data(),
                 static_cast<int>(message.size()), message.data());
}

} // namespace

// Keeps the pointer and copies nothing: the struct must outlive its installation, and main passes
// null before its own goes away.
void InstallHostServices(HostServices* s) { services() = s; }

} // namespace qor_fsui

namespace Host {

void ReportErrorAsync(std::string_view title, std::string_view message) { qor_fsui::print_notice("error", title, message); }
void ReportInfoAsync(std::string_view title, std::string_view message) { qor_fsui::print_notice("info", title, message); }

// Returns the number of bytes copied, with no terminator added, or -1 when the buffer is too
// small. A message that fits exactly is accepted.
s32 TranslateText(std::string_view, std::string_view message, char* buffer, size_t size) {
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}

std::string TranslatePluralToString(std::string_view message, int count) {
    std::string out(message);
    const std::string n = std::to_string(count);
    // The search resumes after the inserted number: with 12, "%n of %n" becomes "12 of %n", then
    // "12 of 12".
    for (size_t p = out.find("%n"); p != std::string::npos; p = out.find("%n", p + n.size())) out.replace(p, 2, n);
    return out;
}

// The code is an SDL keycode, the same value main puts into a keyboard binding from a key event,
// so a binding parsed by name matches the key pressed.
std::optional<u32> ConvertKeyStringToCode(std::string_view name) {
    const SDL_Keycode code = SDL_GetKeyFromName(std::string(name).c_str());
    if (code == SDLK_UNKNOWN) return std::nullopt;
    return static_cast<u32>(code);
}

std::optional<std::string> ConvertKeyCodeToString(u32 code) {
    // SDL gives an empty string, not null, for a key without a name; both count as no name.
    const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(code));
    if (!name || !*name) return std::nullopt;
    return std::string(name);
}

const char* ConvertKeyCodeToIcon(u32) { return nullptr; }
void NotifyDeviceConnected(std::string_view identifier, std::string_view name) {
    qor_fsui::print_notice("device", identifier, name);
}
void NotifyDeviceDisconnected(InputBindingKey, std::string_view identifier) {
    qor_fsui::print_notice("device gone", identifier, "");
}
void SetMouseMode(bool, bool) {}

// The queue is the one FakeVM installs in Start and takes away in Stop.
bool RunOnCPUThread(std::function<void()> function, bool block) {
    return PostToInstalledCPUThreadQueue(std::move(function), block);
}

void SaveBaseSettings() {
    if (qor_fsui::HostServices* s = qor_fsui::services()) s->save_settings();
}

// The flag is ignored. Main's service only posts the scan to the CPU thread, so this returns
// without waiting for it.
void RescanGameDirectories(bool) {
    if (qor_fsui::HostServices* s = qor_fsui::services()) s->rescan_games();
}

// SDL reports success as 0.
bool CopyToClipboard(std::string_view text) { return SDL_SetClipboardText(std::string(text).c_str()) == 0; }

bool IsFullscreenActive() {
    qor_fsui::HostServices* s = qor_fsui::services();
    return s && s->is_fullscreen();
}

void SetFullscreenActive(bool enabled) {
    if (qor_fsui::HostServices* s = qor_fsui::services()) s->set_fullscreen(enabled);
}

// Prints the address for the caller to read and opens no browser.
void OpenExternalURL(std::string_view url) { std::printf("url %.*s\n", static_cast<int>(url.size()), url.data()); }

void RequestQuit() {
    if (qor_fsui::HostServices* s = qor_fsui::services()) s->quit();
}

// There is no desktop interface to go back to, so this quits the tool.
void RequestDesktopMode() { RequestQuit(); }

} // namespace Host
