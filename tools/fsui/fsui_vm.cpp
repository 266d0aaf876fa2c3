#include "tools/fsui/fsui_vm.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Error.h"
#include "core/Achievements/Achievements.h"
#include "core/FullscreenUI/FullscreenUIPages.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/ImGuiCoreHooks.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "host/devices/audio/sound_player.h"
#include "tools/fsui/fsui_frames.h"

#include <cstdio>

namespace qor_fsui {
namespace {

// CPU thread: the boot the interface's actions ask for. The game "runs" at once, with what the game list
// knows of the path.
void fake_boot(const VMBootParameters& params, VMManager::BootConfirmation, VMManager::BootCompletion done) {
    std::printf("boot %s\n", params.filename.empty() ? "(bios)" : params.filename.c_str());
    std::fflush(stdout);
    std::string serial;
    u32 crc = 0;
    GameList::GetSerialAndCRCForPath(params.filename.c_str(), &serial, &crc);
    const std::string title = params.filename.empty() ? std::string("BIOS") : GameList::GetTitleForPath(params.filename);
    VMManager::Internal::SetStateDirectly(VMState::Running);
    FullscreenUI::OnVMStarted();
    FullscreenUI::GameChanged(params.filename, serial, title, crc, crc);
    if (done) done(VMBootResult::Booted, Error());
}

} // namespace

FakeVM::~FakeVM() { Stop(); }

bool FakeVM::Start(std::string& error) {
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    Host::InstallCPUThreadQueue(&queue_);
    thread_ = std::thread([this, &started] { Run(&started); });
    error = result.get();
    if (error.empty()) return true;
    Stop();
    return false;
}

void FakeVM::Stop() {
    if (!thread_.joinable()) return;
    queue_.Stop();
    thread_.join();
    Host::InstallCPUThreadQueue(nullptr);
}

void FakeVM::Post(std::function<void()> work) { queue_.Post(std::move(work), false); }

void FakeVM::Run(std::promise<std::string>* started) {
    queue_.SetDrainingThread();
    ImGuiManager::InstallCoreHooks();
    FullscreenUI::InstallHooks(fake_boot);
    FullscreenUI::InstallPages();
    FullscreenUI::InstallSettingsPages();
    // The achievements page's sound previews play through SDL, as the host's own sounds do.
    host_audio::InstallSoundPlayer();
    if (!MTGS::StartThread()) {
        started->set_value("the GS thread did not open (see the log)");
        MTGS::ShutdownThread();
        FullscreenUI::RemoveHooks();
        ImGuiManager::RemoveCoreHooks();
        return;
    }
    bool ok = false;
    MTGS::RunOnGSThread([&ok] {
        InstallFrameReport();
        ok = ImGuiManager::InitializeFullscreenUI() && FullscreenUI::IsInitialized();
    });
    MTGS::WaitGS(false);
    started->set_value(ok ? std::string() : std::string("the full-screen interface did not start (see the log)"));
    if (ok) {
        while (queue_.WaitForWork()) queue_.RunPending();
    }
    // What a VM's end does: the interface hears of it, the achievements client goes, the GS thread closes.
    if (VMManager::GetState() != VMState::None) VMManager::Internal::SetStateDirectly(VMState::None);
    if (Achievements::IsActive()) Achievements::Shutdown(false);
    MTGS::RunOnGSThread(RemoveFrameReport);
    // Closing drops what the thread has not run yet.
    MTGS::WaitGS(false);
    MTGS::ShutdownThread();
    FullscreenUI::RemoveHooks();
    ImGuiManager::RemoveCoreHooks();
}

} // namespace qor_fsui
