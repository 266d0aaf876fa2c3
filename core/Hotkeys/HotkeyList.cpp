/*
 * Defines the general hotkeys and the actions behind them, from display and pause to speed, save
 * states and volume. A handler receives a number, zero for a release and positive for a press;
 * apart from the turbo hold, handlers act on the release, so one press gives one action.
 * FindHotkey searches the table here before the graphics hotkeys. Loading a numbered slot,
 * reloading patches and swapping cards go through post to the CPU thread, while the other handlers
 * call their target directly. One static HotkeyState remembers the limiter mode to restore after a
 * turbo hold and the time of the last pause.
 */
#include "core/Hotkeys/HotkeyList.h"

#include "core/Hotkeys/Hotkeys.h"
#include "core/SIO/MemcardSwap/MemcardSwap.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/Recording/InputRecordingControls.h"
#include "core/VMManager/VMHotkeyNeighbours.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Error.h"
#include "common/Host.h"
#include "common/HostSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Hotkeys {
namespace {

constexpr const char* kContext = "Hotkeys";
constexpr const char* kClockIcon = "\uF017";
constexpr const char* kWarningIcon = "\uF071";
constexpr double kPauseCooldownSeconds = 3.0;

struct HotkeyState {
    // Meaningful only while mode_saved is true.
    LimiterModeType saved_mode = LimiterModeType::Nominal;
    bool mode_saved = false;
    // In ticks of VMManager::Internal::Now; 0 means that no pause has been recorded yet.
    u64 last_pause = 0;
};

HotkeyState& state() {
    static HotkeyState s;
    return s;
}

std::string trf(const char* text, const auto&... args) {
    // The translated text is known only at run time, so its placeholders escape the compile-time
    // check and must match the arguments passed.
    return fmt::format(fmt::runtime(Host::TranslateView(kContext, text)), args...);
}

// Work for the CPU thread: this library has none, which the user is told instead of nothing happening.
void post(const std::string& what, std::function<void()> work) {
    // The work is moved away here and cannot be tried again afterwards; on refusal only its name,
    // in what, is left to show.
    if (Host::RunOnCPUThread(std::move(work), false)) return;
    ImGuiManager::QueueOSDMessage("CPUThreadUnavailable", kWarningIcon,
                                  trf("{} is not available here.", what), 5.0f);
}

bool released(s32 value) {
    return value == 0;
}
bool released_with_vm(s32 value) {
    return value == 0 && VMManager::IsVMValid();
}

void toggle_fullscreen(s32 v) {
    if (released(v)) HostHooks::SetFullscreen(!HostHooks::IsFullscreen());
}
void open_pause_menu(s32 v) {
    // The order of the tests matters: CheckPauseCooldown records the time when it agrees, so it
    // must not run on a press or without a VM.
    if (released_with_vm(v) && CheckPauseCooldown()) VMFullscreenUI::OpenPauseMenu();
}
void open_achievements(s32 v) {
    if (released(v) && CheckPauseCooldown()) VMFullscreenUI::OpenAchievementsWindow();
}
void open_leaderboards(s32 v) {
    if (released(v) && CheckPauseCooldown()) VMFullscreenUI::OpenLeaderboardsWindow();
}
void toggle_pause(s32 v) {
    // Resuming is never refused, because the cooldown check lets a paused VM through without
    // recording anything.
    if (released_with_vm(v) && CheckPauseCooldown())
        VMManager::SetPaused(VMManager::GetState() != VMState::Paused);
}
void frame_advance(s32 v) {
    if (released_with_vm(v)) VMManager::FrameAdvance(1);
}

// Sets `mode`, or nominal when it is already set.
void toggle_limiter(s32 v, LimiterModeType mode) {
    if (!released_with_vm(v)) return;
    // The mode before the toggle is not remembered: turbo pressed during slow motion gives turbo,
    // and pressed again gives nominal.
    VMManager::SetLimiterMode(VMManager::GetLimiterMode() == mode ? LimiterModeType::Nominal : mode);
}
void toggle_frame_limit(s32 v) {
    toggle_limiter(v, LimiterModeType::Unlimited);
}
void toggle_turbo(s32 v) {
    toggle_limiter(v, LimiterModeType::Turbo);
}
void toggle_slow_motion(s32 v) {
    toggle_limiter(v, LimiterModeType::Slomo);
}

void hold_turbo(s32 v) {
    // Negative values are ignored, so they neither start nor end a hold.
    if (!VMManager::IsVMValid() || v < 0) return;
    HotkeyState& s = state();
    // The mode is saved before it is changed, and only when none is saved yet, or turbo itself
    // could be stored as the mode to return to.
    if (v > 0 && !s.mode_saved) {
        s.saved_mode = VMManager::GetLimiterMode();
        s.mode_saved = true;
        // Holding the key while turbo is already on does the reverse and drops to nominal for the
        // duration.
        VMManager::SetLimiterMode(s.saved_mode != LimiterModeType::Turbo ? LimiterModeType::Turbo
                                                                         : LimiterModeType::Nominal);
        return;
    }
    // Putting the mode back also frees the saved slot for the next press. With nothing saved, as
    // after ResetHoldTurbo, a release changes nothing.
    if (s.mode_saved) {
        VMManager::SetLimiterMode(s.saved_mode);
        s.mode_saved = false;
    }
}

void increase_speed(s32 v) {
    if (released_with_vm(v)) AdjustTargetSpeed(0.1f);
}
void decrease_speed(s32 v) {
    if (released_with_vm(v)) AdjustTargetSpeed(-0.1f);
}
void shutdown_vm(s32 v) {
    if (released_with_vm(v)) HostHooks::RequestShutdown(true, true, EmuConfig.SaveStateOnShutdown);
}
void reset_vm(s32 v) {
    if (released_with_vm(v)) VMManager::RequestReset();
}
void reload_patches(s32 v) {
    if (!released_with_vm(v)) return;
    post("Reload Patches", [] {
        ImGuiManager::QueueOSDMessageString("ReloadPatchHotkey",
                                            Host::TranslateStdString(kContext, "Reloading Patches..."), 2.0f);
        VMManager::ReloadPatches(true, false, true, true);
    });
}
void swap_cards(s32 v) {
    if (released_with_vm(v)) post("Swap Memory Cards", [] { FileMcd::SwapCards(); });
}
void input_rec_toggle(s32 v) {
    if (released_with_vm(v)) InputRecordingControls::toggleMode();
}
void previous_slot(s32 v) {
    if (released_with_vm(v)) SaveStateSelectorUI::SelectPreviousSlot(EmuConfig.UseSavestateSelector);
}
void next_slot(s32 v) {
    if (released_with_vm(v)) SaveStateSelectorUI::SelectNextSlot(EmuConfig.UseSavestateSelector);
}
void save_selected(s32 v) {
    if (released_with_vm(v)) SaveStateSelectorUI::SaveCurrentSlot();
}
void load_selected(s32 v) {
    if (released_with_vm(v)) SaveStateSelectorUI::LoadCurrentSlot();
}
void load_selected_backup(s32 v) {
    if (released_with_vm(v)) SaveStateSelectorUI::LoadCurrentBackupSlot();
}
void save_and_select_next(s32 v) {
    if (!released_with_vm(v)) return;
    // The state goes to the slot selected now, and the selection moves afterwards: with slot 3
    // selected, 3 is written. The handler below reverses the two calls and so writes to the slot
    // it moves to.
    SaveStateSelectorUI::SaveCurrentSlot();
    SaveStateSelectorUI::SelectNextSlot(false);
}
void select_next_and_save(s32 v) {
    if (!released_with_vm(v)) return;
    SaveStateSelectorUI::SelectNextSlot(false);
    SaveStateSelectorUI::SaveCurrentSlot();
}
// A handler receives only the key's value, so the slot number is compiled in, giving each slot a
// function of its own.
template <s32 N>
void save_slot(s32 v) {
    if (released(v)) HotkeySaveStateSlot(N);
}
template <s32 N>
void load_slot(s32 v) {
    if (released(v)) HotkeyLoadStateSlot(N);
}
void mute(s32 v) {
    if (released_with_vm(v)) ToggleMute();
}
void increase_volume(s32 v) {
    if (released_with_vm(v)) StepVolume(5);
}
void decrease_volume(s32 v) {
    if (released_with_vm(v)) StepVolume(-5);
}
void toggle_mouse_lock(s32 v) {
    // The stored setting decides the direction: the host is asked for the opposite of it, and a
    // missing entry counts as unlocked.
    if (released(v)) HostHooks::SetMouseLock(!Host::GetBoolSettingValue("VizIroz", "EnableMouseLock", false));
}

} // namespace

// Makes the save and load entries of one slot; 3 yields SaveStateToSlot3 and LoadStateFromSlot3.
// The argument must be a plain number, because # turns it into text exactly as written, and a
// constant's name would end up in the hotkey's name.
#define QOR_SLOT_HOTKEYS(n)                                                                                  \
    {"SaveStateToSlot" #n, "Save States", "Save State To Slot " #n, save_slot<n>}, {                         \
        "LoadStateFromSlot" #n, "Save States", "Load State From Slot " #n, load_slot<n>                      \
    }

// The first string is the key that FindHotkey compares, so changing it breaks lookups by the old
// name. The entry of null pointers ends the table, and new hotkeys must stand before it.
const HotkeyInfo g_common_hotkeys[] = {
    {"ToggleFullscreen", "Navigation", "Toggle Fullscreen", toggle_fullscreen},
    {"OpenPauseMenu", "Navigation", "Open Pause Menu", open_pause_menu},
    {"OpenAchievementsList", "Navigation", "Open Achievements List", open_achievements},
    {"OpenLeaderboardsList", "Navigation", "Open Leaderboards List", open_leaderboards},
    {"TogglePause", "Speed", "Toggle Pause", toggle_pause},
    {"FrameAdvance", "Speed", "Frame Advance", frame_advance},
    {"ToggleFrameLimit", "Speed", "Toggle Frame Limit", toggle_frame_limit},
    {"ToggleTurbo", "Speed", "Toggle Turbo / Fast Forward", toggle_turbo},
    {"HoldTurbo", "Speed", "Turbo / Fast Forward (Hold)", hold_turbo},
    {"ToggleSlowMotion", "Speed", "Toggle Slow Motion", toggle_slow_motion},
    {"IncreaseSpeed", "Speed", "Increase Target Speed", increase_speed},
    {"DecreaseSpeed", "Speed", "Decrease Target Speed", decrease_speed},
    {"ShutdownVM", "System", "Shut Down Virtual Machine", shutdown_vm},
    {"ResetVM", "System", "Reset Virtual Machine", reset_vm},
    {"ReloadPatches", "System", "Reload Patches", reload_patches},
    {"SwapMemCards", "System", "Swap Memory Cards", swap_cards},
    {"InputRecToggleMode", "System", "Toggle Input Recording Mode", input_rec_toggle},
    {"PreviousSaveStateSlot", "Save States", "Select Previous Save Slot", previous_slot},
    {"NextSaveStateSlot", "Save States", "Select Next Save Slot", next_slot},
    {"SaveStateToSlot", "Save States", "Save State To Selected Slot", save_selected},
    {"LoadStateFromSlot", "Save States", "Load State From Selected Slot", load_selected},
    {"LoadBackupStateFromSlot", "Save States", "Load Backup State From Selected Slot", load_selected_backup},
    {"SaveStateAndSelectNextSlot", "Save States", "Save State and Select Next Slot", save_and_select_next},
    {"SelectNextSlotAndSaveState", "Save States", "Select Next Slot and Save State", select_next_and_save},
    QOR_SLOT_HOTKEYS(1),
    QOR_SLOT_HOTKEYS(2),
    QOR_SLOT_HOTKEYS(3),
    QOR_SLOT_HOTKEYS(4),
    QOR_SLOT_HOTKEYS(5),
    QOR_SLOT_HOTKEYS(6),
    QOR_SLOT_HOTKEYS(7),
    QOR_SLOT_HOTKEYS(8),
    QOR_SLOT_HOTKEYS(9),
    QOR_SLOT_HOTKEYS(10),
    {"Mute", "Audio", "Toggle Mute", mute},
    {"IncreaseVolume", "Audio", "Increase Volume", increase_volume},
    {"DecreaseVolume", "Audio", "Decrease Volume", decrease_volume},
    {"ToggleMouseLock", "System", "Toggle Mouse Lock", toggle_mouse_lock},
    {nullptr, nullptr, nullptr, nullptr},
};

#undef QOR_SLOT_HOTKEYS

const HotkeyInfo* FindHotkey(const char* name) {
    // The comparison is exact and case-sensitive, and name must not be null. A name found here
    // hides the same name among the graphics hotkeys.
    for (const HotkeyInfo* h = g_common_hotkeys; h->name; ++h)
        if (std::strcmp(h->name, name) == 0) return h;
    return GSHotkeys::FindHotkey(name);
}

void ResetHoldTurbo() {
    // Forgets a hold in progress without restoring its mode. Needed when the VM goes away during a
    // hold: hold_turbo ignores the release then, and the stale mode would otherwise still count as
    // saved in the next session.
    state().mode_saved = false;
}

void HotkeySaveStateSlot(s32 slot) {
    // The slot is captured by value, so the error report does not depend on this call's frame.
    VMManager::SaveStateToSlot(slot, true, [slot](const std::string& message) {
        VMFullscreenUI::ReportStateSaveError(message, slot);
    });
}

void HotkeyLoadStateSlot(s32 slot) {
    post(fmt::format("Load State From Slot {}", slot), [slot] {
        // The lookup is part of the posted work, so it uses the disc present when the load runs,
        // not when the key was released. An empty slot gets a message of its own instead of a load
        // error.
        if (!VMManager::HasSaveStateInSlot(VMManager::GetDiscSerial(), VMManager::GetDiscCRC(), slot)) {
            ImGuiManager::QueueOSDMessage("LoadStateFromSlot", kWarningIcon,
                                          trf("No save state found in slot {}.", slot), 5.0f);
            return;
        }
        Error error;
        if (!VMManager::LoadStateFromSlot(slot, false, &error))
            VMFullscreenUI::ReportStateLoadError(error.GetDescription(), slot, false);
    });
}

bool CheckPauseCooldown() {
    // The cooldown applies only to hardcore mode with the VM not yet paused; otherwise nothing is
    // recorded either.
    if (!VMAchievements::IsHardcoreModeActive() || VMManager::GetState() == VMState::Paused) return true;
    HotkeyState& s = state();
    const u64 now = VMManager::Internal::Now();
    const double since =
        static_cast<double>(now - s.last_pause) / static_cast<double>(VMManager::Internal::TickFrequency());
    if (s.last_pause != 0 && since < kPauseCooldownSeconds) {
        // Rounded up so that the message never promises 0 seconds: 1.2 seconds after the last
        // pause, 1.8 remain and 2 is shown.
        const int remaining = static_cast<int>(std::ceil(kPauseCooldownSeconds - since));
        ImGuiManager::QueueOSDMessage(
            "PauseCooldown", kClockIcon,
            Host::TranslatePluralToString(
                Host::TranslateView(kContext, "You cannot pause until another %n second(s) have passed."),
                remaining),
            2.5f);
        return false;
    }
    ImGuiManager::RemoveKeyedOSDMessage("PauseCooldown");
    // Only a granted request restarts the wait, so pressing the key during the cooldown does not
    // prolong it. The pause, menu, achievements and leaderboards hotkeys share this one time.
    s.last_pause = now;
    return true;
}

void AdjustTargetSpeed(float step) {
    // Hardcore mode allows no target below full speed. A step of -0.1 from 1.05 would give 0.95
    // and is raised to 1.0; outside that mode the floor is 0.1. There is no upper limit.
    const float minimum = VMAchievements::IsHardcoreModeActive() ? 1.0f : 0.1f;
    // A reference, so the new speed is written straight into the running configuration.
    float& scalar = EmuConfig.Framerate.NominalScalar;
    scalar = std::max(scalar + step, minimum);
    // The scalar belongs to the nominal mode, so another mode is left for it. When nominal is
    // already set, the mode does not change and the new speed has to be applied explicitly.
    if (VMManager::GetLimiterMode() != LimiterModeType::Nominal)
        VMManager::SetLimiterMode(LimiterModeType::Nominal);
    else
        VMManager::UpdateTargetSpeed();
    ImGuiManager::QueueOSDMessage("SpeedChanged", kClockIcon,
                                  trf("Target speed set to {:.0f}%.", std::round(scalar * 100.0f)), 2.5f);
}

} // namespace Hotkeys
