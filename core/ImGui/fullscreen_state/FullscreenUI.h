#pragma once
// The full-screen interface drawn over the emulated picture on the GS thread: its life cycle, the frame
// that draws whatever is open, the notices the VM manager sends it from the CPU thread, the pause menu's
// opening and closing, and the navigation layout (which face button confirms).

#include "core/ImGui/fullscreen_state/FullscreenUIState.h"

#include "common/Types.h"

#include <functional>
#include <string>

class SettingsInterface;
struct ZamrixConfig;

namespace FullscreenUI {

// GS thread.
bool Initialize();
void Shutdown(bool clear_state);
bool IsInitialized();
bool HasActiveWindow();
void ReloadScaledResources();
void Render();

// CPU thread: each posts its work to the GS thread.
void OnVMStarted();
void OnVMDestroyed();
void OnVMResumed();
void GameChanged(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc);
void CheckForConfigChanges(const ZamrixConfig& old_config);
void OpenPauseMenu();

// GS thread.
void ClosePauseMenu();
void ReturnToPreviousWindow();
void CloseSaveStateSelector();
void SwitchToLanding();
void ApplyNavigationLayoutSettings(SettingsInterface* layer);
// Refills the game-list folder cache from a store; the caller holds the settings lock.
void RefreshGameListDirectories(SettingsInterface* store);
void SetCurrentGameInfo(std::string path, std::string serial, std::string title, u32 disc_crc, u32 crc);
// Hands a boot to the VM manager; the boot actions call it on the CPU thread.
void DoVMInitialize(const VMBootParameters& params, bool switch_to_landing_on_failure);

// Work for the VM, posted without waiting; false (logged) when the host has no CPU thread to run it, so that
// callers never report a result for work that did not run.
bool PostToCPUThread(std::function<void()> work);
void PostToGSThread(std::function<void()> work);
// The pause posted when a menu opens over a running VM.
bool PauseForMenuOpen();

// Connects the VM manager's full-screen calls and the overlay's frame to this interface.
// The machine installs them with its boot, which the boot actions use.
void InstallHooks(VMManager::AsyncBoot boot);
void RemoveHooks();

} // namespace FullscreenUI
