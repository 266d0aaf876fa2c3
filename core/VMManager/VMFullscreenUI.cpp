// The manager's calls into the full-screen interface: recorded under the interface's names, and passed on
// once the interface has installed itself.
#include "core/VMManager/VMNeighbours.h"

#include <atomic>

namespace {
// Filled by VMSetFullscreenUIHooks and reached through hooks(), which hides it until g_installed
// is set.
VMFullscreenUIHooks g_hooks;
std::atomic<bool> g_installed{false};

// Null means no interface is installed. The acquire load pairs with the release store in the
// setter, so a thread that sees the flag also sees the table copied before it.
const VMFullscreenUIHooks* hooks() { return g_installed.load(std::memory_order_acquire) ? &g_hooks : nullptr; }
} // namespace

// The table is copied, so the caller need not keep its own alive. What the entries refer to must
// outlast their use.
void VMSetFullscreenUIHooks(const VMFullscreenUIHooks& hooks) {
    // Lowered first so that new calls find no table while it is being overwritten.
    g_installed.store(false, std::memory_order_release);
    g_hooks = hooks;
    g_installed.store(true, std::memory_order_release);
}

// The pattern of every call below: record the name first, whether or not an interface exists, then
// call the hook if it is installed and set. Single hooks may be left empty.
void VMFullscreenUI::OnVMStarted() {
    VMNeighbours::Record("FullscreenUI::OnVMStarted");
    if (auto* h = hooks(); h && h->on_vm_started) h->on_vm_started();
}
void VMFullscreenUI::OnVMDestroyed() {
    VMNeighbours::Record("FullscreenUI::OnVMDestroyed");
    if (auto* h = hooks(); h && h->on_vm_destroyed) h->on_vm_destroyed();
}
void VMFullscreenUI::OnVMResumed() {
    VMNeighbours::Record("FullscreenUI::OnVMResumed");
    if (auto* h = hooks(); h && h->on_vm_resumed) h->on_vm_resumed();
}
// The strings arrive by value and are moved on, so they must not be read after the hook call.
void VMFullscreenUI::GameChanged(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc) {
    VMNeighbours::Record("FullscreenUI::GameChanged");
    if (auto* h = hooks(); h && h->game_changed)
        h->game_changed(std::move(path), std::move(serial), std::move(title), disc_crc, crc);
}
void VMFullscreenUI::CheckForConfigChanges(const ZamrixConfig& old) {
    VMNeighbours::Record("FullscreenUI::CheckForConfigChanges");
    if (auto* h = hooks(); h && h->check_for_config_changes) h->check_for_config_changes(old);
}
void VMFullscreenUI::OpenPauseMenu() {
    VMNeighbours::Record("FullscreenUI::OpenPauseMenu");
    if (auto* h = hooks(); h && h->open_pause_menu) h->open_pause_menu();
}
void VMFullscreenUI::OpenAchievementsWindow() {
    VMNeighbours::Record("FullscreenUI::OpenAchievementsWindow");
    if (auto* h = hooks(); h && h->open_achievements_window) h->open_achievements_window();
}
void VMFullscreenUI::OpenLeaderboardsWindow() {
    VMNeighbours::Record("FullscreenUI::OpenLeaderboardsWindow");
    if (auto* h = hooks(); h && h->open_leaderboards_window) h->open_leaderboards_window();
}
// The record carries slot and message, as in "(3): text", so a failed save can be told apart even
// without an interface.
void VMFullscreenUI::ReportStateSaveError(const std::string& message, s32 slot) {
    VMNeighbours::Record("FullscreenUI::ReportStateSaveError(" + std::to_string(slot) + "): " + message);
    if (auto* h = hooks(); h && h->report_state_save_error) h->report_state_save_error(message, slot);
}
void VMFullscreenUI::ReportStateLoadError(const std::string& message, s32 slot, bool backup) {
    // A backup load is marked in the record: slot 3 gives "(3, backup): " instead of "(3): ".
    VMNeighbours::Record("FullscreenUI::ReportStateLoadError(" + std::to_string(slot) +
                         (backup ? ", backup): " : "): ") + message);
    if (auto* h = hooks(); h && h->report_state_load_error) h->report_state_load_error(message, slot, backup);
}
