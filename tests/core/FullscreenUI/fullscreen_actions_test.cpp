// The interface's actions as the CPU thread receives them: every one is a task on the installed queue, with
// copies of its arguments, which the test runs as the CPU thread would; the boot they lead to is recorded.
#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUIGameList.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"

#include "common/EmuFolders.h"
#include "common/HostCPUThreadQueue.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include "tests/core/FullscreenUI/fullscreen_ui_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace Host {
// While this is true and no queue is installed, work meant for the CPU thread is turned down,
// which DoStartBIOS reports by returning false.
extern bool g_cpu_thread_refuses;
}

namespace {

namespace fs = std::filesystem;
using namespace FullscreenUI;

// The list outlives each test because record_boot is a plain function and can't reach the fixture,
// so SetUp has to clear it.
std::vector<VMBootParameters>& boots() {
    static std::vector<VMBootParameters> b;
    return b;
}

// Stands in for the real boot through S().boot. It keeps a copy of the parameters and drops both
// callbacks, so no machine starts and no completion is reported.
void record_boot(const VMBootParameters& params, VMManager::BootConfirmation, VMManager::BootCompletion) {
    boots().push_back(params);
}

class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        fullscreen_ui_test::base_settings();
        // The test's own thread plays the CPU thread. A task waits until the test calls
        // RunPending, which lets a test look at the state between the request and its execution.
        Host::InstallCPUThreadQueue(&queue);
        queue.SetDrainingThread();
        boots().clear();
        S().boot = record_boot;
        // The resume-state lookup then sees only the files a test writes into its own temporary
        // folder.
        EmuFolders::Savestates = (dir / "sstates").string();
        fs::create_directories(EmuFolders::Savestates);
        CloseSaveStateSelector();
    }
    void TearDown() override {
        // The queue is a fixture member and dies after TearDown, so the global pointer to it must
        // be cleared here.
        Host::InstallCPUThreadQueue(nullptr);
        S().boot = nullptr;
        CloseSaveStateSelector();
        // Emptied after the selector closes and while the overlay still exists, since members are
        // destroyed only once TearDown has returned.
        S().texture_release_queue.clear();
    }
    imgui_test::OverlayContext overlay;
    Host::CPUThreadQueue queue;
    qor_test::TempDir tmp{"fsui-actions"};
    // Initialised from tmp, so it must stay declared after it.
    fs::path dir = tmp.path();
};

TEST_F(Actions, AStartIsATaskThatBootsThePath) {
    DoStartPath("/games/a.iso", -1, true);
    ASSERT_EQ(queue.PendingCount(), 1u);
    // Queueing alone must not boot; the record fills only once the task has run.
    EXPECT_TRUE(boots().empty());
    queue.RunPending();
    ASSERT_EQ(boots().size(), 1u);
    EXPECT_EQ(boots()[0].filename, "/games/a.iso");
    EXPECT_EQ(boots()[0].state_index, -1);
    EXPECT_EQ(boots()[0].fast_boot, true);
    EXPECT_FALSE(boots()[0].source_type.has_value());
}

TEST_F(Actions, AGridPressBootsOrOffersTheResumeState) {
    GameList::Entry entry;
    entry.path = (dir / "game.iso").string();
    // Serial and CRC together name the state file: 0x0BADF00D becomes the eight digits 0BADF00D,
    // leading zero included, as in the file written below.
    entry.serial = "SLUS-20946";
    entry.crc = 0x0BADF00D;
    StartGameListEntry(entry);
    queue.RunPending();
    ASSERT_EQ(boots().size(), 1u);
    EXPECT_EQ(boots()[0].filename, entry.path);
    EXPECT_FALSE(boots()[0].state_index.has_value());
    EXPECT_FALSE(S().save_state_selector_open);

    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // second press looks for it.
    std::ofstream(fs::path(EmuFolders::Savestates) / "SLUS-20946 (0BADF00D).resume.qstate") << "state";
    StartGameListEntry(entry);
    // With a resume state present the press queues no boot. It opens the selector in resuming
    // mode, which keeps the game's path for the later choice.
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_TRUE(S().save_state_selector_open);
    EXPECT_TRUE(S().save_state_selector_resuming);
    EXPECT_EQ(S().save_state_selector_game_path, entry.path);
}

TEST_F(Actions, ADiscChangeTakesOnlyDiscImages) {
    // The refusal happens before anything is queued, and the toast shows the bare file name rather
    // than the full path.
    ChangeDiscToFile((dir / "game.cue").string());
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "game.cue is not a valid disc image.");
    EXPECT_EQ(ImGuiFullscreen::GetToast().duration, 10.0f);
    // The extension is matched without regard to case. The file doesn't exist, so the request is
    // queued on its name alone.
    ChangeDiscToFile((dir / "game.ISO").string());
    EXPECT_EQ(queue.PendingCount(), 1u);
    // Empties the queue, so the count of 0 after the empty path below can't be confused with the
    // task above.
    queue.RunPending();
    ChangeDiscToFile("");
    EXPECT_EQ(queue.PendingCount(), 0u);
}

TEST_F(Actions, WorkNoCPUThreadTookShowsNoResult) {
    // The graphics library's own answer: no CPU thread takes the work.
    Host::InstallCPUThreadQueue(nullptr);
    Host::g_cpu_thread_refuses = true;
    EXPECT_FALSE(DoStartBIOS());
    // The flag is global and would carry over into later tests, so it is reset before anything
    // else is checked.
    Host::g_cpu_thread_refuses = false;
    EXPECT_TRUE(boots().empty());
    Host::InstallCPUThreadQueue(&queue);
    EXPECT_TRUE(DoStartBIOS());
    queue.RunPending();
    ASSERT_EQ(boots().size(), 1u);
    // A BIOS start is a boot with no file name.
    EXPECT_TRUE(boots()[0].filename.empty());
}

TEST_F(Actions, TheFilterLists) {
    EXPECT_EQ(GetOpenFileFilters().size(), 14u);
    EXPECT_EQ(GetOpenFileFilters().back(), "*.dump");
    // Comparing whole vectors pins the order of the patterns as well as their content.
    EXPECT_EQ(GetDiscImageFilters(), (std::vector<std::string>{"*.bin", "*.iso", "*.cue", "*.mdf", "*.chd", "*.cso",
                                                               "*.zso", "*.gz"}));
}

} // namespace
