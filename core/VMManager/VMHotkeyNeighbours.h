#pragma once
// Stand-ins for what the common hotkeys reach that is not built yet, under their units' names: the host's
// full-screen, mouse-lock and shutdown requests (which have no effect in this system), the save-state
// selector's slot choice.
// Each records its call (VMNeighbours::Calls).

#include "common/Types.h"

#include <string>

namespace HostHooks {
bool IsFullscreen();
void SetFullscreen(bool fullscreen);
void SetMouseLock(bool locked);
void RequestShutdown(bool allow_confirm, bool allow_save_state, bool save_state);
} // namespace HostHooks

// The selected slot of the save-state selector, 1-10.
namespace SaveStateSelectorUI {
// What the selector above the VM manager installs; without it the calls are only recorded.
struct Handlers {
    void (*select_previous)(bool open_selector);
    void (*select_next)(bool open_selector);
    void (*save)();
    void (*load)();
    void (*load_backup)();
    s32 (*current_slot)();
};
void SetHandlers(const Handlers* handlers);
s32 GetCurrentSlot();
void SelectPreviousSlot(bool open_selector);
void SelectNextSlot(bool open_selector);
void SaveCurrentSlot();
void LoadCurrentSlot();
void LoadCurrentBackupSlot();
} // namespace SaveStateSelectorUI


