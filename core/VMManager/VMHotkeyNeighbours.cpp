#include "core/VMManager/VMHotkeyNeighbours.h"

#include "core/VMManager/VMNeighbours.h"

#include "common/Host.h"

namespace {
s32 g_selected_slot = 1;

void record(const std::string& call) {
    VMNeighbours::Record(call);
}

// Where the selector hands work to the CPU thread, refused in the library.
void post(const char* what) {
    record(what);
    Host::RunOnCPUThread([what] { record(std::string(what) + " ran"); }, false);
}
} // namespace

void FullscreenUI::OpenPauseMenu() {
    record("FullscreenUI::OpenPauseMenu");
}
void FullscreenUI::OpenAchievementsWindow() {
    record("FullscreenUI::OpenAchievementsWindow");
}
void FullscreenUI::OpenLeaderboardsWindow() {
    record("FullscreenUI::OpenLeaderboardsWindow");
}
void FullscreenUI::ReportStateSaveError(const std::string& message, s32 slot) {
    record("FullscreenUI::ReportStateSaveError(" + std::to_string(slot) + "): " + message);
}
void FullscreenUI::ReportStateLoadError(const std::string& message, s32 slot, bool backup) {
    record("FullscreenUI::ReportStateLoadError(" + std::to_string(slot) + (backup ? ", backup): " : "): ") +
           message);
}

bool HostHooks::IsFullscreen() {
    return false;
}
void HostHooks::SetFullscreen(bool fullscreen) {
    record(fullscreen ? "Host::SetFullscreen(true)" : "Host::SetFullscreen(false)");
}
void HostHooks::SetMouseLock(bool locked) {
    record(locked ? "Host::SetMouseLock(true)" : "Host::SetMouseLock(false)");
}
void HostHooks::RequestShutdown(bool allow_confirm, bool allow_save_state, bool save_state) {
    record(std::string("Host::RequestShutdown(") + (allow_confirm ? "1" : "0") +
           (allow_save_state ? "1" : "0") + (save_state ? "1" : "0") + ")");
}

s32 SaveStateSelectorUI::GetCurrentSlot() {
    return g_selected_slot;
}
void SaveStateSelectorUI::SelectPreviousSlot(bool) {
    g_selected_slot = g_selected_slot == 1 ? 10 : g_selected_slot - 1;
}
void SaveStateSelectorUI::SelectNextSlot(bool) {
    g_selected_slot = g_selected_slot == 10 ? 1 : g_selected_slot + 1;
}
void SaveStateSelectorUI::SaveCurrentSlot() {
    post("SaveStateSelectorUI::SaveCurrentSlot");
}
void SaveStateSelectorUI::LoadCurrentSlot() {
    post("SaveStateSelectorUI::LoadCurrentSlot");
}
void SaveStateSelectorUI::LoadCurrentBackupSlot() {
    post("SaveStateSelectorUI::LoadCurrentBackupSlot");
}
