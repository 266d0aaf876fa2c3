/*
 * Records host and save-slot requests by name, and forwards the slot requests to a selector when
 * one is installed. Each SaveStateSelectorUI call loads the handler table once and uses it if
 * present; otherwise the slot kept here is read or moved, or the request is posted to the CPU
 * thread.
 */
#include "core/VMManager/VMHotkeyNeighbours.h"

#include "core/VMManager/VMNeighbours.h"

#include "common/Host.h"

#include <atomic>

namespace {
// Stays within 1 to 10 and is used while no selector is installed.
s32 g_selected_slot = 1;
std::atomic<const SaveStateSelectorUI::Handlers*> g_selector{nullptr};

void record(const std::string& call) {
    VMNeighbours::Record(call);
}

// Where the selector hands work to the CPU thread, refused in the library.
void post(const char* what) {
    record(what);
    // The lambda keeps the bare pointer and may run later, so what must be a string literal, as it
    // is in every call here.
    Host::RunOnCPUThread([what] { record(std::string(what) + " ran"); }, false);
}
} // namespace


bool HostHooks::IsFullscreen() {
    // Constant, whatever SetFullscreen was last asked for.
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

void SaveStateSelectorUI::SetHandlers(const Handlers* handlers) {
    // Stores the pointer, not a copy: the table must outlive its use, with every entry set, since
    // entries are not checked. Null returns to the local slot.
    g_selector.store(handlers);
}
s32 SaveStateSelectorUI::GetCurrentSlot() {
    if (const Handlers* h = g_selector.load()) return h->current_slot();
    return g_selected_slot;
}
void SaveStateSelectorUI::SelectPreviousSlot(bool open_selector) {
    if (const Handlers* h = g_selector.load()) return h->select_previous(open_selector);
    // Wraps around: 1 goes to 10, and 5 goes to 4.
    g_selected_slot = g_selected_slot == 1 ? 10 : g_selected_slot - 1;
}
void SaveStateSelectorUI::SelectNextSlot(bool open_selector) {
    if (const Handlers* h = g_selector.load()) return h->select_next(open_selector);
    g_selected_slot = g_selected_slot == 10 ? 1 : g_selected_slot + 1;
}
void SaveStateSelectorUI::SaveCurrentSlot() {
    if (const Handlers* h = g_selector.load()) return h->save();
    post("SaveStateSelectorUI::SaveCurrentSlot");
}
void SaveStateSelectorUI::LoadCurrentSlot() {
    if (const Handlers* h = g_selector.load()) return h->load();
    post("SaveStateSelectorUI::LoadCurrentSlot");
}
void SaveStateSelectorUI::LoadCurrentBackupSlot() {
    if (const Handlers* h = g_selector.load()) return h->load_backup();
    post("SaveStateSelectorUI::LoadCurrentBackupSlot");
}
