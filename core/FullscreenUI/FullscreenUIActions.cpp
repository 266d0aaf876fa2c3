/*
 * Turns interface choices into virtual machine operations, passing through up to three stages: a
 * dialog or file selector, a posted task, and the closing of the pause menu. The boot paths meet
 * in DoVMInitialize, while requested shutdowns, resets and disc changes first go through
 * ConfirmWhenMemoryCardBusy. Several tasks test for a valid machine when they run, since it may
 * have come or gone after they were posted. Requests to leave or to change the host window go
 * through the callbacks kept by SetHostRequests, and an empty callback makes the request do
 * nothing.
 */
#include "core/FullscreenUI/FullscreenUIActions.h"

#include "core/FullscreenUI/FullscreenUIPauseMenu.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "GS/GS/GS.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Error.h"
#include "common/Path.h"
#include "core/Achievements/Achievements.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/MTGS/MTGS.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/VMManager/VMDisc.h"
#include "core/VMManager/VMHotkeyNeighbours.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/OpticalDrive.h"

namespace FullscreenUI {
namespace {

constexpr const char* kIconWarning = "\uF071";
constexpr const char* kIconDisc = "\uF51F";
constexpr const char* kIconYes = "\uF00C";
constexpr const char* kIconNo = "\uF00D";

HostRequests& host_requests() {
    static HostRequests requests;
    return requests;
}

} // namespace

// Resumes only a machine that was running when the menu opened; one paused beforehand stays
// paused. Without a valid machine the menu state is left untouched.
void ClosePauseMenuStep() {
    State& s = S();
    if (!s.initialized || !VMManager::IsVMValid()) return;
    if (VMManager::GetState() == VMState::Paused && !s.was_paused_on_menu_open)
        PostToCPUThread([] { VMManager::SetPaused(false); });
    s.current_window = FullscreenWindow::None;
    s.current_pause_submenu = 0;
    s.pause_menu_was_open = false;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

namespace {

// Takes the parameters by value and moves them into the task, which may run after the caller's own
// copies are gone.
void boot(VMBootParameters params, bool switch_to_landing) {
    PostToCPUThread([params = std::move(params), switch_to_landing] { DoVMInitialize(params, switch_to_landing); });
}

} // namespace

void SetHostRequests(const HostRequests& requests) { host_requests() = requests; }

void RescanGameDirectories(bool invalidate_cache) {
    if (host_requests().rescan_game_directories) host_requests().rescan_game_directories(invalidate_cache);
}

void DoStartPath(const std::string& path, std::optional<s32> state_index, std::optional<bool> fast_boot) {
    VMBootParameters params;
    params.filename = path;
    params.state_index = state_index;
    params.fast_boot = fast_boot;
    boot(std::move(params), false);
}

void DoStartFile() {
    ImGuiFullscreen::OpenFileSelector(
        IconText(kIconDisc, "Select Disc Image"), false,
        [](const std::string& path) {
            // An empty path starts nothing, but the selector still closes.
            if (!path.empty()) DoStartPath(path);
            ImGuiFullscreen::CloseFileSelector();
        },
        GetOpenFileFilters(), std::string());
}

// True says that the task was accepted, not that a BIOS boot followed: the task does nothing if a
// machine already exists by the time it runs.
bool DoStartBIOS() {
    return PostToCPUThread([] {
        if (VMManager::IsVMValid()) return;
        DoVMInitialize(VMBootParameters(), true);
    });
}

void DoStartDisc(const std::string& drive) {
    PostToCPUThread([drive] {
        if (VMManager::IsVMValid()) return;
        VMBootParameters params;
        params.filename = drive;
        params.source_type = 1;
        DoVMInitialize(params, true);
    });
}

// No drive gives a toast, one drive boots straight away, and several open a choice dialog whose
// chosen text is the drive name passed on.
void DoStartDisc() {
    std::vector<std::string> drives = ListOpticalDrives();
    if (drives.empty()) {
        ImGuiFullscreen::ShowToast(kIconDisc,
                                   Tr("Could not find any CD/DVD-ROM devices. Please ensure you have a drive connected "
                                      "and sufficient permissions to access it."),
                                   10.0f);
        return;
    }
    if (drives.size() == 1) {
        DoStartDisc(drives.front());
        return;
    }
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (std::string& d : drives) options.emplace_back(std::move(d), false);
    ImGuiFullscreen::OpenChoiceDialog(IconText(kIconDisc, "Select Disc Drive"), false, std::move(options),
                                      [](s32, const std::string& drive, bool) {
                                          DoStartDisc(drive);
                                          ImGuiFullscreen::CloseChoiceDialog();
                                      });
}

// With an idle card the action runs with true before this returns; otherwise the dialog calls it
// later with the answer. Actions must therefore own what they capture and handle false as well.
void ConfirmWhenMemoryCardBusy(std::function<void(bool)> action) {
    if (!FileMcd::IsBusy()) {
        action(true);
        return;
    }
    ImGuiFullscreen::OpenConfirmMessageDialog(
        IconText(kIconWarning, "WARNING: Memory Card Busy"),
        Tr("Your memory card is still saving data.\n\nWARNING: Shutting down now can IRREVERSIBLY CORRUPT YOUR MEMORY "
           "CARD.\n\nYou are strongly advised to select 'No' and let the save finish.\n\nDo you want to shutdown anyway "
           "and IRREVERSIBLY CORRUPT YOUR MEMORY CARD?"),
        std::move(action), false, fmt::format("{} {}", kIconYes, Tr("Yes")), fmt::format("{} {}", kIconNo, Tr("No")));
}

void RequestShutdown(bool save_state) {
    ConfirmWhenMemoryCardBusy([save_state](bool confirmed) {
        // The shutdown is posted ahead of any resume that ClosePauseMenuStep posts. The menu
        // closes on either answer.
        if (confirmed) PostToCPUThread([save_state] { DoShutdown(save_state); });
        ClosePauseMenuStep();
    });
}

void DoShutdown(bool save_state) { HostHooks::RequestShutdown(false, save_state, save_state); }

void RequestReset() {
    ConfirmWhenMemoryCardBusy([](bool confirmed) {
        if (confirmed) PostToCPUThread(DoReset);
        ClosePauseMenuStep();
    });
}

void DoReset() {
    if (VMManager::IsVMValid()) VMManager::Reset();
}

// Only a refusal closes the pause menu here. After a yes it stays until the file selector's
// callback closes it.
void RequestChangeDisc() {
    ConfirmWhenMemoryCardBusy([](bool confirmed) {
        if (confirmed)
            DoChangeDiscFromFile();
        else
            ClosePauseMenuStep();
    });
}

void ChangeDiscToFile(const std::string& path) {
    if (path.empty()) return;
    // Checked before posting, so a wrong file is refused with a toast at once and the CPU thread
    // sees no task for it.
    if (VMManager::IsDiscFileName(path)) {
        PostToCPUThread([path] { VMManager::ChangeDisc(0, path); });
        return;
    }
    ImGuiFullscreen::ShowToast(kIconDisc,
                               fmt::format(fmt::runtime(Tr("{} is not a valid disc image.")), Path::GetPathFileName(path)),
                               10.0f);
}

void DoChangeDiscFromFile() {
    ImGuiFullscreen::OpenFileSelector(
        IconText(kIconDisc, "Select Disc Image"), false,
        [](const std::string& path) {
            // Accepts the empty path too, so a selector left without a choice still runs the three
            // closing steps below.
            ChangeDiscToFile(path);
            ImGuiFullscreen::CloseFileSelector();
            ReturnToPreviousWindow();
            ClosePauseMenuStep();
        },
        GetDiscImageFilters(), std::string(Path::GetPathDirectory(S().current_game_path)));
}

void DoLoadState(std::string path, std::optional<s32> slot, bool backup) {
    // Copied here rather than read in the task, because the selector's state can change before the
    // task runs.
    std::string game_path = S().save_state_selector_game_path;
    PostToCPUThread([path = std::move(path), slot, backup, game_path = std::move(game_path)] {
        // A running machine loads the state in place; with none, a new one boots with both the
        // game and the state.
        if (VMManager::IsVMValid()) {
            Error error;
            if (!VMManager::LoadState(path, &error)) {
                // Returns before the disc comparison, so a failed load does not change the disc.
                ReportStateLoadError(error.GetDescription(), slot, backup);
                return;
            }
            // Compared after the load, and only a different, non-empty path swaps the disc: a
            // state chosen for game B while disc A is in the drive ends with a change to B.
            if (!game_path.empty() && game_path != CdvdGetSourcePath(CdvdGetCurrentSourceType()))
                VMManager::ChangeDisc(0, game_path);
            return;
        }
        VMBootParameters params;
        params.filename = game_path;
        params.save_state = path;
        DoVMInitialize(params, false);
    });
}

void DoSaveState(s32 slot) {
    PostToCPUThread([slot] {
        VMManager::SaveStateToSlot(slot, true,
                                   [slot](const std::string& message) { ReportStateSaveError(message, slot); });
    });
}

// Any mode other than Unlimited becomes Unlimited, and the next toggle gives Nominal; an earlier
// mode other than Nominal is not restored.
void DoToggleFrameLimit() {
    PostToCPUThread([] {
        if (!VMManager::IsVMValid()) return;
        VMManager::SetLimiterMode(VMManager::GetLimiterMode() == LimiterModeType::Unlimited ? LimiterModeType::Nominal
                                                                                            : LimiterModeType::Unlimited);
    });
}

void DoToggleSoftwareRenderer() {
    PostToCPUThread([] {
        if (VMManager::IsVMValid()) MTGS::ToggleSoftwareRendering();
    });
}

// True means the checks passed and the request was posted. The window still fails to appear if the
// interface cannot be initialized on the GS thread.
bool OpenAchievementsWindow() {
    if (!VMManager::IsVMValid() || !Achievements::IsActive()) return false;
    PostToGSThread([] {
        if (ImGuiManager::InitializeFullscreenUI()) ShowAchievementsWindow();
    });
    return true;
}

bool OpenLeaderboardsWindow() {
    if (!VMManager::IsVMValid() || !Achievements::IsActive()) return false;
    PostToGSThread([] {
        if (ImGuiManager::InitializeFullscreenUI()) ShowLeaderboardsWindow();
    });
    return true;
}

void DoRequestExit() {
    PostToCPUThread([] {
        if (host_requests().request_quit) host_requests().request_quit();
    });
}

void DoDesktopMode() {
    PostToCPUThread([] {
        if (host_requests().request_desktop_mode) host_requests().request_desktop_mode();
    });
}

void DoToggleFullscreen() {
    PostToCPUThread([] {
        const HostRequests& h = host_requests();
        // The current mode is read when the task runs, so two queued toggles cancel out if the
        // host applies each at once. Without is_fullscreen the host counts as windowed and is
        // asked for full screen.
        if (h.set_fullscreen) h.set_fullscreen(!(h.is_fullscreen && h.is_fullscreen()));
    });
}

} // namespace FullscreenUI
